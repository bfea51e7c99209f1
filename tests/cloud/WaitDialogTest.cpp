/*
 * Checks the shared wait dialog: its fixed layout and busy marquee, that nested show and hide
 * calls are counted so only the last hide closes it and re-enables the main window, that a queued
 * modal show can be dismissed from the event loop, and that the hourglass cursor is pushed once
 * however often it is set.
 */
#include "cloud/ui/WaitDialog.h"
#include "controls/VistaProBar.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(WaitDialog, LayoutAndNestedShowing)
{
    QMainWindow main;
    main.resize(800, 600);
    // The main window is registered first because showing the dialog disables it, and the later
    // checks read its enabled state.
    SetWaitDialogMainWindow(&main);
    ShowWaitDialog();
    TZTAVWaitDialog* d = WaitDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Please wait..."));
    EXPECT_EQ(d->size(), QSize(397, 73));
    EXPECT_EQ(d->Label()->text(), QStringLiteral("Waiting for active sync to complete"));
    EXPECT_EQ(d->Label()->pos(), QPoint(16, 16));
    EXPECT_EQ(d->Bar()->x(), 16);
    // The bar sits 11 pixels below the label's bottom edge and ends 20 pixels short of the
    // 397-pixel width, so its right edge plus one is 377.
    EXPECT_EQ(d->Bar()->y(), d->Label()->geometry().bottom() + 11);
    EXPECT_EQ(d->Bar()->geometry().right() + 1, 397 - 20);
    EXPECT_EQ(d->Bar()->height(), d->Label()->height());
    EXPECT_TRUE(d->Bar()->Marquee());  // busy
    EXPECT_TRUE(d->Bar()->MarqueeTimer()->isActive());
    EXPECT_FALSE(d->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(main.isEnabled());

    // Each show needs its own hide: after two shows, the first hide leaves the dialog up and the
    // window disabled.
    ShowWaitDialog();  // a nested wait
    HideWaitDialog();
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(main.isEnabled());
    HideWaitDialog();
    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(main.isEnabled());
    EXPECT_EQ(d->Tag(), 0);

    // The modal show runs later, from the event loop.
    d->AsyncShowModal();
    EXPECT_FALSE(d->isVisible());
    // The zero-delay timer rejects the dialog once its modal loop runs, so processEvents returns
    // instead of blocking.
    QTimer::singleShot(0, d, [d] { d->reject(); });
    QApplication::processEvents();
    FreeWaitDialog();
    SetWaitDialogMainWindow(nullptr);
    EXPECT_EQ(WaitDialog(), nullptr);
}

TEST(WaitDialog, HourglassIsPushedOncePerWait)
{
    TZTAVRestWaitUI ui;
    // The second call pushes no further override cursor, so a single RestoreCursor empties the
    // cursor stack.
    ui.SetHourglass();
    ui.SetHourglass();
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    ui.RestoreCursor();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
