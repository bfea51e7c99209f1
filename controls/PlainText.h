#pragma once

#include <QString>

// Names, descriptions and file names show as written: Qt reads a text with "<" as markup where
// it guesses the format (labels, message boxes, tool tips).

// A rich text that shows Text as written; Text itself when nothing in it reads as markup.
QString ShownAsWritten(const QString& Text);

// Installed once on the application: every label whose format is left to guessing shows plain
// text (labels with links set Qt::RichText themselves), and tool tips show as written.
void InstallPlainTextLabels();
