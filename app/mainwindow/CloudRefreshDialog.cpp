/*
 * Builds the cloud refresh progress window as a label above a bar scaled to the screen's DPI.
 * Start resets the text and range, switches the bar to a marquee and shows the window modal to its
 * parent.
 */
#include "app/mainwindow/CloudRefreshDialog.h"

#include "controls/VistaProBar.h"
#include "controls/paint/DPIScaling.h"

#include <QLabel>
#include <QVBoxLayout>

TCloudRefreshDialog::TCloudRefreshDialog(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral("Cloud full refresh in progress"));
    setObjectName(QStringLiteral("CloudRefreshDialog"));
    auto* column = new QVBoxLayout(this);
    fLabel = new QLabel(this);
    fBar = new TVistaProBar(this);
    fBar->setMinimumWidth(ScaleDPI(320));
    fBar->setFixedHeight(ScaleDPI(17));
    column->addWidget(fLabel);
    column->addWidget(fBar);
}

void TCloudRefreshDialog::Start(int Count)
{
    fLabel->setText(QStringLiteral("Starting..."));
    fBar->SetMin(0);
    // A negative count is clamped to 0, so the bar's range never ends below its start.
    fBar->SetMax(std::max(0, Count));
    fBar->SetPosition(0);
    fBar->SetMarquee(true);
    // Window modality blocks input to the parent window, while show() returns at once to the
    // caller.
    setWindowModality(Qt::WindowModal);
    show();
}
