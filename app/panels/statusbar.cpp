// Status bar: formatting and the message time-out.
#include "statusbar.h"

#include "ui_statusbar.h"

#include <QEvent>

namespace {

// The two style sheets for the connection dot differ only in background colour, so the dot keeps
// its rounded shape in either state.
const char *const kDotConnected = "border-radius: 9px;background-color: rgb(50, 177, 108);";
const char *const kDotDisconnected = "border-radius: 9px;background-color: rgb(127, 127, 127);";

QString speedText(float speed)
{
    // The 'g' format with precision 6 gives at most six significant digits and drops trailing
    // zeros, so 100.0f shows as "100" and 12.5f as "12.5".
    return QString::number(double(speed), 'g', 6);
}

}  // namespace

StatusBar::StatusBar(QWidget *parent) : QWidget(parent), ui(new Ui::StatusBar)
{
    ui->setupUi(this);
    ui->labMeasurmentProgress->hide();
    ui->lblRealProgress->hide();
    // With kMessageTicks at 100, ticks of 100 ms clear a message about ten seconds after the last
    // slot_showMessage.
    messageTimer.setInterval(100);
    connect(&messageTimer, &QTimer::timeout, this, &StatusBar::slot_updateMessage);
}

StatusBar::~StatusBar()
{
    delete ui;
}

void StatusBar::setRealSpeed(float speed)
{
    realSpeed = speed;
    showSpeeds();
}

void StatusBar::setTargetSpeed(float speed)
{
    targetSpeed = speed;
    showSpeeds();
}

void StatusBar::showSpeeds()
{
    ui->label_curRotationRate->setText(QString("%1/%2").arg(speedText(realSpeed), speedText(targetSpeed)));
}

void StatusBar::setLevel(int value)
{
    level = value;
    ui->lblCurrentLevel->setText(QString::number(level));
}

void StatusBar::setDeviceId(const QString &id)
{
    ui->lbDevId->setText(id);
}

void StatusBar::slot_showMessage(QString msg)
{
    ui->lbOutInfo->setText(msg);
    // Resetting the count and restarting the timer gives each new message its full time-out, even
    // if an older message was still waiting to be cleared.
    tickCount = 0;
    messageTimer.start();
}

void StatusBar::slot_updateMeasureProgress(int precent)
{
    ui->lblRealProgress->setText(QString("%1%").arg(precent));
}

void StatusBar::slot_showStatBarTips(bool visable)
{
    ui->labMeasurmentProgress->setVisible(visable);
    ui->lblRealProgress->setVisible(visable);
}

void StatusBar::slot_devStatusChanged(bool status)
{
    if (status) {
        slot_showMessage(tr("设备连接成功。"));
        ui->lbFlag->setStyleSheet(kDotConnected);
        return;
    }
    ui->lbFlag->setStyleSheet(kDotDisconnected);
    slot_showMessage(tr("设备连接已断开。"));
    // After a disconnect the real speed reads 0 and the target speed keeps its last value.
    setRealSpeed(0.0f);
}

void StatusBar::slot_updateMessage()
{
    // The count is incremented before the test, so the line clears on tick 101, about 10.1 s after
    // the message.
    if (++tickCount > kMessageTicks) {
        messageTimer.stop();
        ui->lbOutInfo->clear();
    }
}

void StatusBar::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QWidget::changeEvent(event);
}
