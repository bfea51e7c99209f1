/*
 * Installs one application-wide event filter with two jobs. It switches labels left to guess their
 * text format to plain text when they are polished. It also takes over tool-tip events whose text
 * Qt would read as markup and shows that text escaped. ShownAsWritten does the escaping, and
 * InstallPlainTextLabels installs the filter at most once per application object.
 */
#include "controls/PlainText.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QPointer>
#include <QToolTip>

namespace {

// Labels are polished before they first show, whatever made them (Qt's own dialogs too).
class TPlainTextLabels : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::Polish) {
            // Only AutoText labels change: labels set to RichText or MarkdownText stay as they
            // are.
            if (auto* label = qobject_cast<QLabel*>(Watched); label && label->textFormat() == Qt::AutoText)
                label->setTextFormat(Qt::PlainText);
        } else if (Event->type() == QEvent::ToolTip && Watched->isWidgetType()) {
            // Returning true stops Qt's own tool tip from showing the same text as markup.
            return ShowToolTip(static_cast<QWidget*>(Watched), static_cast<QHelpEvent*>(Event));
        }
        return false;
    }

private:
    // A tip that would read as markup is shown escaped; any other takes the usual way.
    static bool ShowToolTip(QWidget* Widget, const QHelpEvent* Event)
    {
        QString tip = Widget->toolTip();
        QRect area;
        if (tip.isEmpty())
            if (auto* view = qobject_cast<QAbstractItemView*>(Widget->parentWidget()); view && view->viewport() == Widget) {
                const QModelIndex index = view->indexAt(Event->pos());
                tip = index.data(Qt::ToolTipRole).toString();
                area = view->visualRect(index);
            }
        if (tip.isEmpty() || !Qt::mightBeRichText(tip))
            return false;
        QToolTip::showText(Event->globalPos(), ShownAsWritten(tip), Widget, area, Widget->toolTipDuration());
        return true;
    }
};

}  // namespace

QString ShownAsWritten(const QString& Text)
{
    if (!Qt::mightBeRichText(Text))
        return Text;
    // Escaping shows "a<b>" with its brackets, and pre-wrap keeps its spaces and line breaks.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + Text.toHtmlEscaped() + QStringLiteral("</p>");
}

void InstallPlainTextLabels()
{
    static QPointer<TPlainTextLabels> filter;
    // The QPointer goes null when qApp is destroyed, so a later application gets a new filter.
    // Without an application nothing is installed.
    if (filter || !qApp)
        return;
    filter = new TPlainTextLabels(qApp);
    qApp->installEventFilter(filter);
}
