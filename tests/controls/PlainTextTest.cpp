#include "controls/PlainText.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>

namespace {

const QString kName = QStringLiteral("Small <b>&Co</b>");

// The text a widget that guesses the format shows.
QString Shown(const QString& Text)
{
    if (!Qt::mightBeRichText(Text))
        return Text;
    QTextDocument d;
    d.setHtml(Text);
    return d.toPlainText();
}

}  // namespace

TEST(PlainTextTest, TextsThatReadAsMarkupShowAsWritten)
{
    for (const QString& text : {kName, QStringLiteral("<i>bad & co.ztav"), QStringLiteral("<b>End tag</b> </Task> does not match <Name>"),
                                QStringLiteral("a  <p>  b &amp; c")})
    {
        ASSERT_NE(Shown(text), text) << text.toStdString() << " does not read as markup";
        EXPECT_EQ(Shown(ShownAsWritten(text)), text) << text.toStdString();
    }
    // Nothing that reads as markup: the text itself.
    EXPECT_EQ(ShownAsWritten(QStringLiteral("A & B < C")), QStringLiteral("A & B < C"));
}

// Every label whose format is left to guessing, Qt's own message boxes included, shows plain
// text; a label set up for links keeps them.
TEST(PlainTextTest, LabelsShowPlainTextUnlessSetUpForLinks)
{
    InstallPlainTextLabels();
    InstallPlainTextLabels();  // once is enough; twice does no harm
    QLabel guessed(kName);
    guessed.show();
    EXPECT_EQ(guessed.textFormat(), Qt::PlainText);
    EXPECT_EQ(guessed.text(), kName);
    QLabel link(QStringLiteral("<a href=\"#\">Select...</a>"));
    link.setTextFormat(Qt::RichText);
    link.show();
    EXPECT_EQ(link.textFormat(), Qt::RichText);

    Qt::TextFormat format = Qt::AutoText;
    QString text;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        format = label->textFormat();
        text = label->text();
        box->reject();
    });
    QMessageBox::information(nullptr, QString(), kName);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(text, kName);
}

// A tool tip that would read as markup shows as written; a plain one takes the usual way.
TEST(PlainTextTest, ToolTipsShowAsWritten)
{
    InstallPlainTextLabels();
    QWidget w;
    w.resize(100, 30);
    w.show();
    for (const QString& tip : {kName, QStringLiteral("Plain & simple")}) {
        w.setToolTip(tip);
        QHelpEvent e(QEvent::ToolTip, QPoint(5, 5), w.mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(&w, &e);
        ASSERT_TRUE(QToolTip::isVisible()) << tip.toStdString();
        EXPECT_EQ(Shown(QToolTip::text()), tip);
        QToolTip::hideText();
    }
}
