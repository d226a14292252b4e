// The extinction-ratio panel: measurement control, ER formulas and read-outs.
#include "ermodewidget.h"

#include "ui_ermodewidget.h"

#include <QDebug>
#include <QTimer>

#include <cmath>
#include <mutex>

namespace ermath {

namespace {

// Floor for |S1| in doubledAzimuth, so that cy / cx stays finite; kTinyModulus does the same for a
// zero distance from the S3 axis in centreEllipticity.
constexpr float kTiny = 5e-12f;
constexpr double kTinyModulus = 5e-12;
// The float π shifts the azimuth into the left half-plane; the double π converts radians to
// degrees.
constexpr float kPiF = 3.1415927f;
constexpr double kPi = 3.141592653589793;

// Twice the azimuth in radians, -π..π: a centre near the S2 axis gives ±π/2 directly,
// otherwise S1 is kept off zero so that the quotient stays finite.
float doubledAzimuth(float cx, float cy)
{
    // The negated comparison also sends a NaN S1 into this branch.
    if (!(std::fabs(cx) > kTiny)) {
        // With S1 near zero and |S2| above 0.1 the centre lies near the S2 axis: cx = 0, cy = 0.5
        // gives π/2, which is 45°.
        if (cy > 0.1f)
            return kPiF / 2;
        if (cy < -0.1f)
            return -kPiF / 2;
        // |S2| is also at most 0.1 here, so S1 keeps its sign at the floor: cx = 0, cy = 0 gives 0
        // / 5e-12 = 0, an azimuth of 0°.
        cx = cx >= 0 ? kTiny : -kTiny;
    }
    // atan alone covers only the right half-plane, -π/2..π/2.
    float a = static_cast<float>(std::atan(double(cy / cx)));
    // A negative S1 moves the angle by ±π: cx = -1, cy = 1 gives atan(-1) = -π/4, then 3π/4, shown
    // as 67.5°; cy = 0 gives -π, shown as -90°.
    if (cx < 0)
        a = cy > 0 ? a + kPiF : a - kPiF;
    return a;
}

// Half an angle in radians, as degrees.
float halfAngleDegrees(float radians)
{
    // Halves the angle and converts it to degrees: π/2 gives 45°.
    return static_cast<float>(double(radians * 0.5f * 180.0f) / kPi);
}

}  // namespace

float centreAzimuth(float cx, float cy)
{
    return halfAngleDegrees(doubledAzimuth(cx, cy));
}

float centreEllipticity(float cx, float cy, float cz)
{
    // rho is the centre's distance from the S3 axis. At zero it is replaced, so cz / rho goes to
    // ±infinity and atan gives ±π/2, which is ±45°.
    double rho = std::sqrt(double(cx) * cx + double(cy) * cy);
    if (rho == 0.0)
        rho = kTinyModulus;
    // cx = 1, cy = 0, cz = 1 gives rho = 1 and atan(1) = π/4, shown as 22.5°.
    return halfAngleDegrees(static_cast<float>(std::atan(cz / rho)));
}

float extinctionRatio(float r)
{
    // r is halved in radians before tan: r = 10° gives tan(5°) ≈ 0.0875, so about 21.16 dB; r =
    // 90° gives tan(45°) = 1, so 0 dB.
    return static_cast<float>(-20.0 * std::log10(std::tan(r * kPi / 180.0 * 0.5)));
}

float ellipticityCompensated(float chi, float r)
{
    const double halfRadius = r * kPi / 180.0 * 0.5;
    // |χ| is added to the half radius before tan: χ = 5° and r = 10° give tan(10°) ≈ 0.176, so
    // about 15.07 dB.
    return static_cast<float>(-20.0 * std::log10(std::tan(std::fabs(chi * kPi / 180.0) + halfRadius)));
}

float dopCompensated(float er, double centreModulus)
{
    // d is the ratio turned back into a linear power ratio, and e is half the centre's shortfall
    // from the sphere's surface.
    const float d = static_cast<float>(std::pow(10.0, -er / 10.0));
    const float e = static_cast<float>((1.0 - centreModulus) * 0.5);
    // This equals (e + d) / (1 - e). With er = 20 dB (d = 0.01) and |c| = 0.98 (e = 0.01) it is
    // 0.0202, so about 16.95 dB; with |c| = 1 the ratio is returned unchanged.
    const float ratio = ((e / d) + 1.0f) / (1.0f - e) * d;
    return static_cast<float>(-10.0 * std::log10(double(ratio)));
}

}  // namespace ermath

ErModeWidget::ErModeWidget(QWidget *parent)
    : QWidget(parent), ui(new Ui::ErModeWidget), measureTimer(new QTimer(this))
{
    // setupUi must run first; every later line reaches the widgets through ui.
    ui->setupUi(this);
    // The tolerances and the stop flag are never shown; their defaults go out with every start.
    for (QWidget *hidden : {static_cast<QWidget *>(ui->label_12), static_cast<QWidget *>(ui->dsbTolR),
                            static_cast<QWidget *>(ui->label_13), static_cast<QWidget *>(ui->dsbTolP),
                            static_cast<QWidget *>(ui->cbStopWhenRing)})
        hidden->hide();
    // The measure button stays disabled until slotUpdateMeasureEnable(true).
    ui->pbErMeasure->setEnabled(false);
    ui->measureProgress->setRange(0, 100);
    ui->measureProgress->setValue(0);
    clearReadouts();

    // Each 100 ms tick drives slotUpdateMeasureProgress; whether the timer runs is also what
    // isMeasuring reports.
    measureTimer->setInterval(100);
    connect(measureTimer, &QTimer::timeout, this, &ErModeWidget::slotUpdateMeasureProgress);
    // The exit button is forwarded signal to signal, with no handling here.
    connect(ui->pbExit, &QPushButton::clicked, this, &ErModeWidget::SigExitErMode);
}

ErModeWidget::~ErModeWidget()
{
    delete ui;
}

void ErModeWidget::setWaveLength(const double &nm)
{
    setWaveLengthQuietly(nm);
}

void ErModeWidget::slotUpdateWaveLength(float l)
{
    setWaveLengthQuietly(l);
}

// A value that came from the control menu is not sent back to it, not even when the box
// loses the focus afterwards; the user's next edit is.
void ErModeWidget::setWaveLengthQuietly(double nm)
{
    ui->dsbWaveLength->setValue(nm);
    // The value is stored after the box has applied its own range and decimals, so that
    // editingFinished compares like with like.
    quietWaveLength = ui->dsbWaveLength->value();
}

void ErModeWidget::on_dsbWaveLength_editingFinished()
{
    const double nm = ui->dsbWaveLength->value();
    // editingFinished also fires when the box loses the focus. An unchanged quiet value is
    // dropped; any other value clears the marker, so every later edit is announced, even a return
    // to the old value.
    if (quietWaveLength && *quietWaveLength == nm)
        return;
    quietWaveLength.reset();
    Q_EMIT signalWaveLengthChanged(static_cast<float>(nm));
}

void ErModeWidget::on_cbStopWhenRing_clicked(bool checked)
{
    stopFlag = checked;
}

void ErModeWidget::on_cbCompensateEllipticity_clicked(bool checked)
{
    // Both compensation flags are read again in computeExtinctionRatio each time a fit arrives.
    ellipseFlag = checked;
}

void ErModeWidget::on_cbCompensateDOP_clicked(bool checked)
{
    dopFlag = checked;
}

bool ErModeWidget::isMeasuring() const
{
    return measureTimer->isActive();
}

qint64 ErModeWidget::measureElapsedMs() const
{
    return measureClock.elapsed();
}

void ErModeWidget::on_pbErMeasure_clicked(bool checked)
{
    // Unchecking the button is the user's stop: stop locally, then tell the viewer.
    if (!checked) {
        stopMeasure();
        Q_EMIT signalErMeasureAction(false);
        return;
    }
    // The fit settings go out before the start signal, including the hidden tolerances and stop
    // flag at their defaults.
    Q_EMIT signalFitSettingsChanged(static_cast<float>(ui->dsbTolR->value()),
                                    static_cast<float>(ui->dsbTolP->value()), stopFlag, ellipseFlag,
                                    dopFlag);
    clearReadouts();
    measureTimer->start();
    // The clock restarts before the first tick, which comes 100 ms after the start.
    measureClock.restart();
    ui->pbErMeasure->setText(tr("停止ER测量"));
    ui->wgSet->setEnabled(false);
    // The button is set checked again here, so it also shows checked when this slot is called
    // directly.
    ui->pbErMeasure->setChecked(true);
    ui->measureProgress->setTextVisible(true);
    Q_EMIT signalErMeasureAction(true);
}

void ErModeWidget::stopMeasure()
{
    // Stopping does not emit anything, and the progress bar keeps its value; each caller emits the
    // stop itself.
    measureTimer->stop();
    ui->pbErMeasure->setText(tr("启动ER测量"));
    ui->wgSet->setEnabled(true);
    ui->pbErMeasure->setChecked(false);
}

void ErModeWidget::slotUpdateMeasureProgress()
{
    const qint64 elapsed = measureElapsedMs();
    const qint64 limit = qint64(ui->sbMeasureTime->value()) * 1000;
    // Division happens only while elapsed < limit, so limit is above zero. A limit of 10 s and
    // 2500 ms elapsed give 25%; a limit of 0 completes on the first tick.
    if (elapsed < limit) {
        ui->measureProgress->setValue(static_cast<int>(elapsed * 100 / limit));
        ui->measureProgress->setFormat(tr("%p%"));
        return;
    }
    ui->measureProgress->setValue(100);
    ui->measureProgress->setFormat(tr("测量完成"));
    stopMeasure();
    Q_EMIT signalErMeasureAction(false);
}

// A lost instrument ends a running measurement; the stop goes out even when idle, so the
// viewer always answers with a fit of what it holds.
void ErModeWidget::slotUpdateMeasureEnable(bool statu)
{
    ui->pbErMeasure->setEnabled(statu);
    if (statu)
        return;
    stopMeasure();
    Q_EMIT signalErMeasureAction(false);
}

void ErModeWidget::slotCircleFitterResult(bool result, float cx, float cy, float cz, float r, int tolPoint,
                                          int usedPonit)
{
    // The fit is stored even when it failed. The ER figures are recomputed only on success, so the
    // getters keep those of the last good fit.
    fit = FitValues{result, cx, cy, cz, r, tolPoint, usedPonit};
    if (result)
        computeExtinctionRatio();
    showFitResult(result);
}

void ErModeWidget::computeExtinctionRatio()
{
    // |c| is the centre's distance from the sphere's centre; it is logged as the DOP and feeds the
    // DOP compensation.
    const double modulus = std::sqrt(double(fit.cx * fit.cx + fit.cy * fit.cy + fit.cz * fit.cz));
    centreAzimuthDeg = ermath::centreAzimuth(fit.cx, fit.cy);
    centreEllipticityDeg = ermath::centreEllipticity(fit.cx, fit.cy, fit.cz);
    extinctionRatioDb = ermath::extinctionRatio(fit.r);
    // The ellipticity compensation replaces the plain ratio. The DOP step then works on whichever
    // ratio is current, so with both flags on it corrects the ellipticity-compensated value.
    // erEllipseDb and erDopDb change only while their flag is on.
    if (ellipseFlag) {
        extinctionRatioDb = ermath::ellipticityCompensated(centreEllipticityDeg, fit.r);
        erEllipseDb = extinctionRatioDb;
    }
    if (dopFlag) {
        extinctionRatioDb = ermath::dopCompensated(extinctionRatioDb, modulus);
        erDopDb = extinctionRatioDb;
    }
    deviationDeg = std::fabs(centreEllipticityDeg);
    qDebug().noquote() << QStringLiteral("S1:%1 S2:%2 S3:%3 dop:%4 消光比:%5 方位角:%6 椭圆度:%7")
                              .arg(fit.cx)
                              .arg(fit.cy)
                              .arg(fit.cz)
                              .arg(modulus)
                              .arg(extinctionRatioDb)
                              .arg(centreAzimuthDeg)
                              .arg(centreEllipticityDeg);
}

namespace {

QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

QString degreesText(double value)
{
    return fixed(value, 3) + QStringLiteral(" °");
}

}  // namespace

// The result group with no fit: counts, ratio and centre at zero, the four angles as given.
void ErModeWidget::showNoFitResult(const QString &angleText)
{
    // With no fit, the counts, the ratio and the centre read zero; only the angle text varies.
    ui->labTotalPoints->setText(QStringLiteral("0"));
    ui->labUsedPoints->setText(QStringLiteral("0"));
    ui->labExtinctionRatio->setText(fixed(0, 2) + QStringLiteral(" dB"));
    for (QLabel *centre : {ui->labCenterS1, ui->labCenterS2, ui->labCenterS3})
        centre->setText(fixed(0, 2));
    for (QLabel *angle : {ui->labCenterAzimuth, ui->labCenterEllipticity, ui->labRadius, ui->labDeviation})
        angle->setText(angleText);
}

void ErModeWidget::showFitResult(bool ok)
{
    if (!ok) {
        // A failed fit shows "NaN °" in the four angle labels.
        showNoFitResult(QStringLiteral("NaN °"));
        return;
    }
    ui->labTotalPoints->setText(QString::number(fit.tolPoint));
    ui->labUsedPoints->setText(QString::number(fit.usedPonit));
    ui->labExtinctionRatio->setText(fixed(extinctionRatioDb, 2) + QStringLiteral(" dB"));
    ui->labCenterAzimuth->setText(degreesText(centreAzimuthDeg));
    ui->labCenterEllipticity->setText(degreesText(centreEllipticityDeg));
    ui->labCenterS1->setText(fixed(fit.cx, 2));
    ui->labCenterS2->setText(fixed(fit.cy, 2));
    ui->labCenterS3->setText(fixed(fit.cz, 2));
    ui->labRadius->setText(degreesText(fit.r));
    ui->labDeviation->setText(degreesText(deviationDeg));
}

void ErModeWidget::clearReadouts()
{
    ui->labS1->setText(fixed(0, 2));
    ui->labS2->setText(fixed(0, 2));
    ui->labS3->setText(fixed(0, 2));
    ui->labAzimuth->setText(degreesText(0));
    ui->labEllipticity->setText(degreesText(0));
    ui->labDOP->setText(fixed(0, 3) + QStringLiteral(" %"));
    ui->labPower->setText(fixed(0, 3) + QStringLiteral(" mw"));
    // Unlike a failed fit, a cleared panel shows 0.000 ° in the angle labels.
    showNoFitResult(degreesText(0));
}

void ErModeWidget::showLiveValues(const PolarResult &rec, const QString &powerText)
{
    {
        // The sampling thread only copies under the lock; the labels are touched on the GUI
        // thread.
        std::lock_guard<std::mutex> lock(liveLock);
        liveRecord = rec;
        livePowerText = powerText;
    }
    // One queued update at a time; it shows whatever copy is newest when it runs.
    if (!liveUpdatePending.exchange(true))
        QMetaObject::invokeMethod(this, &ErModeWidget::showLatestLiveValues, Qt::QueuedConnection);
}

void ErModeWidget::showLatestLiveValues()
{
    // The flag is cleared before the copy is read. A sample stored after that read therefore
    // schedules a fresh update, where clearing the flag afterwards could leave it unshown.
    liveUpdatePending.store(false);
    PolarResult rec;
    QString powerText;
    {
        // The copy is taken under the lock and the labels are set after it is released, so the
        // sampling thread never waits on the widgets.
        std::lock_guard<std::mutex> lock(liveLock);
        rec = liveRecord;
        powerText = livePowerText;
    }
    ui->labS1->setText(fixed(rec.s1, 2));
    ui->labS2->setText(fixed(rec.s2, 2));
    ui->labS3->setText(fixed(rec.s3, 2));
    ui->labAzimuth->setText(degreesText(rec.azimuth));
    ui->labEllipticity->setText(degreesText(rec.ellipticity));
    ui->labDOP->setText(fixed(rec.dop, 3) + QStringLiteral(" %"));
    ui->labPower->setText(powerText);
}
