#pragma once
// Stand-in for the view-direction pop-up: an empty frameless window of its size
// with its signals.

#include <QWidget>

class DirCtrlWidget : public QWidget
{
    Q_OBJECT
public:
    explicit DirCtrlWidget(QWidget *parent = nullptr);

Q_SIGNALS:
    void signalSetPitchYaw(float pitch, float yaw);
    void signalZoomHome();
    void signalOpenView();
    void signalSaveView();
};
