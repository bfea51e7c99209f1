/*
 * Builds the project's link bar. ParseWebLinks turns each "[Caption=URL]" line of a notes text
 * into a caption and link pair, Interpret replaces the old link buttons with one flat button per
 * pair, and PlaceButtons puts "Close" at the left and the links leftwards from the right edge. A
 * click paints the clicked button yellow and the others white, then hands the button's stored link
 * to Browse, which splits off the login before BrowseURLOrTell opens it. fLastInfo holds the last
 * text Interpret built from, and resizeEvent places the buttons again.
 */
#include "app/services/WebViewFrame.h"

#include "controls/paint/DPIScaling.h"
#include "grid/GridDialogs.h"

#include <QApplication>
#include <QPushButton>

namespace {

// %1 takes the text colour that LinkStyle chooses; the hover colour is the same for every button.
const char* const kLinkStyle =
    "QPushButton { color: %1; background: transparent; border: none; font-family: \"Segoe UI Light\"; }"
    "QPushButton:hover { color: #9cc3ff; }";

QString LinkStyle(bool Chosen)
{
    return QString::fromLatin1(kLinkStyle).arg(Chosen ? QStringLiteral("yellow") : QStringLiteral("white"));
}

}  // namespace

std::vector<TWebLink> ParseWebLinks(const QString& Info)
{
    std::vector<TWebLink> links;
    QString text = Info;
    // "\r\n" is replaced before a lone "\r" so that a Windows line end gives one "\n" and not two;
    // "[A=x]\r\n[B=y]" gives two lines and no empty line between them.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1Char('[')))
            continue;
        line.remove(0, 1);
        if (line.endsWith(QLatin1Char(']')))
            line.chop(1);
        // The split is at the first "=", so the URL may hold more of them: "[Q=a?b=c]" gives "Q"
        // and "a?b=c". A line without "=", such as "[Home]", gives no link.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        links.push_back({line.left(eq), line.mid(eq + 1)});
        // A notes text is typed by people; a bar of buttons has room for few.
        if (links.size() >= 64)
            break;
    }
    return links;
}

void SplitWebLogin(const QString& Link, QString& URL, QString& Login)
{
    const qsizetype bar = Link.indexOf(QLatin1Char('|'));
    URL = bar < 0 ? Link : Link.left(bar);
    Login = bar < 0 ? QString() : Link.mid(bar + 1);
}

TWebViewFrame::TWebViewFrame(QWidget* Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("WebViewFrame"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0x4D, 0x3D, 0x3D));
    setPalette(p);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnWebViewClose"));
    btnClose->setAutoDefault(false);
    connect(btnClose, &QPushButton::clicked, this, [this] {
        hide();
        if (OnClose)
            OnClose();
    });
    // The fixed height is the Close button's height plus 8 scaled pixels, which leaves 4 above the
    // buttons (the top in PlaceButtons) and 4 below them.
    setFixedHeight(btnClose->sizeHint().height() + ScaleDPI(8));
}

void TWebViewFrame::Interpret(const QString& Info)
{
    // Rebuilding for the same text would also lose the yellow mark on the last clicked link.
    if (Info == fLastInfo)
        return;
    fLastInfo = Info;
    // The old buttons are deleted before the list is cleared, so none of them is left behind as a
    // child of the frame.
    qDeleteAll(Buttons);
    Buttons.clear();
    for (const TWebLink& link : ParseWebLinks(Info)) {
        auto* b = new QPushButton(link.Caption, this);
        b->setFlat(true);
        b->setAutoDefault(false);
        b->setCursor(Qt::PointingHandCursor);
        QFont f = btnClose->font();
        f.setFamily(QStringLiteral("Segoe UI Light"));
        b->setFont(f);
        b->setStyleSheet(LinkStyle(false));
        // The property keeps the whole link, login included, because LinkClicked reads it back
        // from the button.
        b->setProperty("link", link.URL);
        // The hint shows where the link goes, never its password.
        QString url, login;
        SplitWebLogin(link.URL, url, login);
        b->setToolTip(url);
        connect(b, &QPushButton::clicked, this, [this, b] { LinkClicked(b); });
        // A child added after its parent is already visible stays hidden until show() is called.
        b->show();
        Buttons << b;
    }
    PlaceButtons();
}

bool TWebViewFrame::Browse(const QString& URL, bool)
{
    // Ctrl or not, the page opens in the browser; a login goes along where the browser takes one.
    QString url, login;
    SplitWebLogin(URL, url, login);
    return BrowseURLOrTell(this, url, false, login);
}

void TWebViewFrame::LinkClicked(QPushButton* Button)
{
    // Every button is restyled, so at most one of them shows yellow.
    for (QPushButton* b : Buttons)
        b->setStyleSheet(LinkStyle(b == Button));
    // The Ctrl state arrives at Browse as Popout.
    Browse(Button->property("link").toString(), QApplication::keyboardModifiers().testFlag(Qt::ControlModifier));
}

void TWebViewFrame::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    PlaceButtons();
}

void TWebViewFrame::PlaceButtons()
{
    const int top = ScaleDPI(4);
    const int h = btnClose->sizeHint().height();
    btnClose->setGeometry(ScaleDPI(5), top, btnClose->sizeHint().width(), h);
    // Right to left: the first line's button right-most, 5 pixels from the edge.
    const int w = ScaleDPI(120);
    // Each link is 120 scaled pixels wide. At scale 1 with a width of 600, the first button covers
    // 475 to 595 and the second 355 to 475.
    int right = width() - 5;
    for (QPushButton* b : Buttons) {
        b->setGeometry(right - w, top, w, h);
        right -= w;
    }
}
