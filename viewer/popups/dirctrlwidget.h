// The view-direction pop-up: six buttons turn the camera onto an axis label, three
// zoom home, save the view and restore it. It holds no camera state of its own.
#pragma once

#include "popupwindow.h"

namespace Ui {
class DirCtrlWidget;
}

class DirCtrlWidget : public PopupWindow
{
    Q_OBJECT

public:
    explicit DirCtrlWidget(QWidget *parent = nullptr);
    ~DirCtrlWidget() override;

Q_SIGNALS:
    void signalSetPitchYaw(float pitch, float yaw);
    void signalZoomHome();
    void signalOpenView();
    void signalSaveView();

private Q_SLOTS:
    void on_pbDirR_clicked();
    void on_pbDirH_clicked();
    void on_pbDirL_clicked();
    void on_pbDir135Degree_clicked();
    void on_pbDir45Degree_clicked();
    void on_pbDirV_clicked();
    void on_pbZoomHome_clicked();
    void on_pbSaveView_clicked();
    void on_pbOpenView_clicked();

protected:
    void retranslate() override;

private:
    Ui::DirCtrlWidget *ui;
};
