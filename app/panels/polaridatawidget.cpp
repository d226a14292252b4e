// Read-out panel: two-stage update and the power format the curves and ER panel reuse.
#include "polaridatawidget.h"

#include "devparamfile.h"
#include "powerunits.h"
#include "ui_polaridatawidget.h"

#include <QEvent>

namespace {

// The setting holding the power coefficient: read at construction with a default of 1.0, written
// when an edit finishes and again at destruction.
const char *const kPowerCoeffKey = "powerCoeff";

QString fixed2(double value)
{
    return QString::number(value, 'f', 2);
}

}  // namespace

PolariDataWidget::PolariDataWidget(QWidget *parent) : QWidget(parent), ui(new Ui::PolariDataWidget)
{
    ui->setupUi(this);
    ui->dsbPowerCoeff->setValue(DevParamFile::instance().read(kPowerCoeffKey, 1.0).toFloat());
}

PolariDataWidget::~PolariDataWidget()
{
    // Saving here also keeps a value whose editingFinished never fired.
    savePowerCoeff();
    delete ui;
}

void PolariDataWidget::setData(const PolarResult &rec)
{
    // The texts are formatted before locking, so the lock covers only the copies.
    const QString dop = fixed2(rec.dop) + "%";
    const QString azimuth = fixed2(rec.azimuth) + "°";
    const QString ellipticity = fixed2(rec.ellipticity) + "°";
    QMutexLocker lock(&mutex);
    // Until the first record arrives, UpdateData leaves the labels as they are.
    received = true;
    record = rec;
    dopText = dop;
    azimuthText = azimuth;
    ellipticityText = ellipticity;
}

void PolariDataWidget::UpdateData()
{
    // The coefficient is read outside the lock; the power shown is coefficient × s0 in nanowatts.
    const double coefficient = powerCoefficient();
    QMutexLocker lock(&mutex);
    if (!received)
        return;  // keep "--.--" rather than show empty texts and zeros
    ui->lbDop->setText(dopText);
    ui->lb_azimuth->setText(azimuthText);
    ui->lb_Ellipticity->setText(ellipticityText);
    ui->lb_S1->setText(fixed2(record.s1));
    ui->lb_S2->setText(fixed2(record.s2));
    ui->lb_S3->setText(fixed2(record.s3));
    ui->lb_Power->setText(formatPower(coefficient * record.s0));
}

QString PolariDataWidget::formatPower(double nW)
{
    // The unit is chosen from the value and the unit shown last; the value is then divided by that
    // unit's nanowatts, so a 1000 nW unit turns 2500 nW into "2.50".
    shownUnit = &powerUnitOf(nW, shownUnit);
    // This runs under UpdateData's lock, which guards powerValueText and shownUnit for powerText
    // and powerUnit.
    powerValueText = fixed2(nW / shownUnit->nanowatts) + " " + QLatin1String(shownUnit->name);
    return powerValueText;
}

QString PolariDataWidget::powerText() const
{
    QMutexLocker lock(&mutex);
    return powerValueText;
}

QString PolariDataWidget::powerUnit() const
{
    QMutexLocker lock(&mutex);
    // uW until the first power is formatted.
    return QLatin1String(shownUnit ? shownUnit->name : "uW");
}

double PolariDataWidget::powerCoefficient() const
{
    return ui->dsbPowerCoeff->value();
}

void PolariDataWidget::savePowerCoeff()
{
    DevParamFile::instance().write({{kPowerCoeffKey, float(ui->dsbPowerCoeff->value())}});
}

void PolariDataWidget::on_dsbPowerCoeff_editingFinished()
{
    savePowerCoeff();
}

void PolariDataWidget::SetWaveLen(float fWaveLen)
{
    Q_UNUSED(fWaveLen);  // the panel shows no wavelength
}

void PolariDataWidget::changeEvent(QEvent *event)
{
    // On a language change the form's texts are reset, and the labels show their designer texts
    // until the next UpdateData.
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QWidget::changeEvent(event);
}
