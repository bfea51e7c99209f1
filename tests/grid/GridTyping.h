#pragma once

#include "grid/FloatGrid.h"
#include "tests/common/KeyInput.h"

#include <gtest/gtest.h>

#include <QLineEdit>

// Retypes a text cell as a user does: F2 on the cell, Backspace until the editor is empty, Text
// key by key, Enter.
inline void RetypeCell(TFloatGrid* Grid, int Col, int Row, const QString& Text)
{
    Grid->FocusCell(Col, Row);
    SendKey(Grid, Qt::Key_F2);
    ASSERT_TRUE(Grid->EditorMode());
    QLineEdit* editor = Grid->InplaceEditor();
    ASSERT_NE(editor, nullptr);
    editor->end(false);
    for (int i = 0; i < 200 && !editor->text().isEmpty(); ++i)
        SendKey(editor, Qt::Key_Backspace);
    ASSERT_TRUE(editor->text().isEmpty());
    TypeKeys(editor, Text);
    SendKey(editor, Qt::Key_Return);
}
