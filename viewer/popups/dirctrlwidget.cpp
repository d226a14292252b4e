// The view-direction pop-up. Each preset puts the camera on its label's axis at the
// current distance: R +S3, L -S3, H +S1, V -S1, 45 degrees +S2, 135 degrees -S2.
#include "dirctrlwidget.h"

#include "ui_dirctrlwidget.h"

DirCtrlWidget::DirCtrlWidget(QWidget *parent)
    : PopupWindow(parent)
    , ui(new Ui::DirCtrlWidget)
{
    ui->setupUi(this);
}

DirCtrlWidget::~DirCtrlWidget()
{
    delete ui;
}

void DirCtrlWidget::retranslate()
{
    ui->retranslateUi(this);
}

void DirCtrlWidget::on_pbDirR_clicked() { Q_EMIT signalSetPitchYaw(-90, 0); }
void DirCtrlWidget::on_pbDirH_clicked() { Q_EMIT signalSetPitchYaw(0, 0); }
void DirCtrlWidget::on_pbDirL_clicked() { Q_EMIT signalSetPitchYaw(90, 0); }
void DirCtrlWidget::on_pbDir135Degree_clicked() { Q_EMIT signalSetPitchYaw(0, 270); }
void DirCtrlWidget::on_pbDir45Degree_clicked() { Q_EMIT signalSetPitchYaw(0, 90); }
void DirCtrlWidget::on_pbDirV_clicked() { Q_EMIT signalSetPitchYaw(0, 180); }
void DirCtrlWidget::on_pbZoomHome_clicked() { Q_EMIT signalZoomHome(); }
void DirCtrlWidget::on_pbSaveView_clicked() { Q_EMIT signalSaveView(); }
void DirCtrlWidget::on_pbOpenView_clicked() { Q_EMIT signalOpenView(); }
