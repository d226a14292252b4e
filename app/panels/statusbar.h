#pragma once
// The status bar: connection dot, a message line that clears itself about ten seconds
// after each message, the long-time measurement's progress, the gain level, the
// rotation speed as real/target and the device id. GUI thread only.

#include <QTimer>
#include <QWidget>

namespace Ui {
class StatusBar;
}

class StatusBar : public QWidget
{
    Q_OBJECT
public:
    // Message-timer ticks of 100 ms after which a message is cleared.
    static constexpr int kMessageTicks = 100;

    explicit StatusBar(QWidget *parent = nullptr);
    ~StatusBar() override;

    void setRealSpeed(float speed);
    void setTargetSpeed(float speed);
    void setLevel(int level);
    void setDeviceId(const QString &id);

public Q_SLOTS:
    void slot_showMessage(QString msg);
    void slot_updateMeasureProgress(int precent);
    void slot_showStatBarTips(bool visable);
    void slot_devStatusChanged(bool status);
    void slot_updateMessage();

protected:
    void changeEvent(QEvent *event) override;

private:
    void showSpeeds();

    Ui::StatusBar *ui;
    QTimer messageTimer;
    int tickCount = 0;
    // The form's own "0/100" until the first values arrive.
    float realSpeed = 0.0f;
    float targetSpeed = 100.0f;
    int level = 0;
};
