// The control menu's tool windows: the long-time measurement and the alignment tool,
// created with the menu, shown centred over the main window.
#include "ctrlmenuwidget.h"
#include "ui_ctrlmenuwidget.h"

#include "alignwidget.h"
#include "ltmwidget.h"
#include "stkthread.h"

void CtrlMenuWidget::createToolWindows()
{
    alignTool = new AlignWidget(this, interaction, stkThreadPtr);
    connect(alignTool, &AlignWidget::signal_startAlign, this, &CtrlMenuWidget::slot_changeToAutoLevel);

    ltmWidget = new LtmWidget(this);
    ltmWidget->setRecordSource([this]() -> std::optional<LtmWidget::LatestRecord> {
        if (!stkThreadPtr)
            return std::nullopt;
        LtmWidget::LatestRecord latest;
        latest.record = stkThreadPtr->currentRecord(&latest.count);
        return latest;
    });
    // Queued: its message comes after the status bar's own word on the connection.
    connect(this, &CtrlMenuWidget::signal_connectionStatusChanged, ltmWidget,
            &LtmWidget::slot_connectionStatusChanged, Qt::QueuedConnection);
    connect(ltmWidget, &LtmWidget::signal_showMsg, this, &CtrlMenuWidget::signal_showMessage);
    connect(ltmWidget, &LtmWidget::signalProgressChanged, this, &CtrlMenuWidget::signalProgressChanged);
    connect(ltmWidget, &LtmWidget::signalShowStatBarTips, this, &CtrlMenuWidget::signalShowStatBarTips);

    connect(ui->pbMeasureMenu, &QPushButton::clicked, this, &CtrlMenuWidget::SlotMeasureMenu);
    connect(ui->pbAlignTool, &QPushButton::clicked, this, &CtrlMenuWidget::SlotAlignTool);
}

void CtrlMenuWidget::SlotMeasureMenu()
{
    ltmWidget->showCentredOver(mainWindow ? mainWindow : this);
    Q_EMIT signalShowStatBarTips(false);
}

void CtrlMenuWidget::SlotAlignTool()
{
    alignTool->showCentredOver(mainWindow ? mainWindow : this);
}
