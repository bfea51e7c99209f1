// The check-box drop-down under the mouse: a row toggles only on a press and a release on it, so
// the click that opens the list changes nothing.

#include "controls/CheckComboBox.h"

#include <QAbstractItemView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class CheckComboBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        box.SetItems({"Draft", "Submitted", "Approved"});
        box.SetChecked(0, true);
        box.SetChecked(1, true);
        box.OnChange = [this](QObject*) { ++changes; };
        box.resize(200, 24);
        box.show();
    }
    QPoint RowCentre(int Row) const
    {
        QAbstractItemView* view = box.view();
        return view->visualRect(view->model()->index(Row, 0)).center();
    }
    void OpenWithAClickPress()
    {
        QTest::mousePress(&box, Qt::LeftButton, {}, box.rect().center());
        ASSERT_TRUE(box.view()->isVisible());
    }

    TCheckComboBox box;
    int changes = 0;
};

TEST_F(CheckComboBoxTest, TheOpeningClickChangesNoRow)
{
    // Wherever the list opens, the opening click's release may land on any row.
    for (int row : {0, 1, 2})
    {
        OpenWithAClickPress();
        QTest::mouseRelease(box.view()->viewport(), Qt::LeftButton, {}, RowCentre(row));
        EXPECT_EQ(box.Text(), QStringLiteral("Draft;Submitted")) << row;
        EXPECT_EQ(changes, 0) << row;
        EXPECT_TRUE(box.view()->isVisible()) << row;
        box.hidePopup();
    }
}

TEST_F(CheckComboBoxTest, APressAndAReleaseOnARowToggleIt)
{
    OpenWithAClickPress();
    QAbstractItemView* view = box.view();
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, RowCentre(0));
    const struct
    {
        int Press, Release;
        const char* Text;
    } clicks[] = {
        {0, 0, "Submitted"},
        {2, 2, "Submitted;Approved"},
        {1, 2, "Submitted;Approved"},  // a press on one row and a release on another
        {0, 0, "Draft;Submitted;Approved"},
    };
    int expectedChanges = 0;
    for (const auto& c : clicks)
    {
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, RowCentre(c.Press));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, RowCentre(c.Release));
        if (c.Press == c.Release)
            ++expectedChanges;
        EXPECT_EQ(box.Text(), QString::fromLatin1(c.Text)) << c.Press << "->" << c.Release;
        EXPECT_EQ(changes, expectedChanges);
        EXPECT_TRUE(view->isVisible());
    }
    // Escape closes the list at once, also after a row was toggled.
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_FALSE(view->isVisible());
}

}  // namespace
