#pragma once
// The read-out panel: DOP, azimuth, ellipticity, S1..S3 and the optical power, with the
// power coefficient that scales every power value the application shows. The sampling
// thread hands it the newest result (setData); the GUI thread shows it (UpdateData).

#include "zentrovar.h"

#include <QMutex>
#include <QString>
#include <QWidget>

namespace Ui {
class PolariDataWidget;
}
struct PowerUnit;

class PolariDataWidget : public QWidget
{
    Q_OBJECT
public:
    explicit PolariDataWidget(QWidget *parent = nullptr);
    // Saves the coefficient.
    ~PolariDataWidget() override;

    // Any thread: stores the result and prepares its texts.
    void setData(const PolarResult &rec);
    // Value in nW → "12.34 uW"; stores the unit and the text. The unit shown so far is
    // kept near its threshold (see powerUnitOf). Called under the lock.
    QString formatPower(double nW);
    // Any thread.
    QString powerText() const;
    QString powerUnit() const;
    // GUI thread.
    double powerCoefficient() const;
    void savePowerCoeff();

public Q_SLOTS:
    void UpdateData();
    void SetWaveLen(float fWaveLen);

private Q_SLOTS:
    void on_dsbPowerCoeff_editingFinished();

protected:
    void changeEvent(QEvent *event) override;

private:
    Ui::PolariDataWidget *ui;
    const PowerUnit *shownUnit = nullptr;  // none until the first power is formatted
    QString powerValueText;
    QString dopText;
    QString azimuthText;
    QString ellipticityText;
    PolarResult record{};
    bool received = false;
    mutable QMutex mutex;
};
