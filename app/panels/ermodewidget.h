#pragma once
// The extinction-ratio panel: starts and stops a measurement, turns the viewer's
// circle fit into the extinction ratio and shows it beside the live values.

#include "zentrovar.h"

#include <QElapsedTimer>
#include <QString>
#include <QWidget>

#include <atomic>
#include <mutex>
#include <optional>

class QTimer;

namespace Ui {
class ErModeWidget;
}

// The figures of one fitted circle. The centre (cx, cy, cz) is in Stokes order S1, S2,
// S3 on the unit sphere, its angular radius r in degrees.
namespace ermath {

// Azimuth of the centre in degrees, -90..90 (the read-out's quadrant rule and thresholds).
float centreAzimuth(float cx, float cy);
// Ellipticity angle χ of the centre in degrees, -45..45; ±45 for a centre on the S3 axis.
float centreEllipticity(float cx, float cy, float cz);
// -20·log10(tan(r/2)) dB: 0 dB for a great circle, +inf for r = 0.
float extinctionRatio(float r);
// The ratio with the centre's ellipticity added to the half radius.
float ellipticityCompensated(float chi, float r);
// The ratio corrected by the centre's distance |c| from the sphere's centre (the DOP).
float dopCompensated(float er, double centreModulus);

}  // namespace ermath

class ErModeWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ErModeWidget(QWidget *parent = nullptr);
    ~ErModeWidget() override;

    // The configured wavelength at start-up; not announced back.
    void setWaveLength(const double &nm);
    // Called on the sampling thread: keeps a copy under the panel's lock and asks the
    // GUI thread to show the newest one. Must not race with the panel's destruction.
    void showLiveValues(const PolarResult &rec, const QString &powerText);

    // The figures of the last successful fit, after the compensations that were on.
    float extinctionRatio() const { return extinctionRatioDb; }
    float extinctionRatioEllipticityCompensated() const { return erEllipseDb; }
    float extinctionRatioDopCompensated() const { return erDopDb; }
    float centreAzimuth() const { return centreAzimuthDeg; }
    float centreEllipticity() const { return centreEllipticityDeg; }
    float deviation() const { return deviationDeg; }
    bool isMeasuring() const;

Q_SIGNALS:
    void SigExitErMode();
    void signalWaveLengthChanged(float l);
    void signalErMeasureAction(bool act);
    void signalFitSettingsChanged(float tolR, float tolP, bool stop, bool ellipse, bool dop);

public Q_SLOTS:
    void slotUpdateMeasureProgress();
    void on_pbErMeasure_clicked(bool checked);
    void on_dsbWaveLength_editingFinished();
    void on_cbStopWhenRing_clicked(bool checked);
    void on_cbCompensateEllipticity_clicked(bool checked);
    void on_cbCompensateDOP_clicked(bool checked);
    void slotUpdateWaveLength(float l);
    void slotCircleFitterResult(bool result, float cx, float cy, float cz, float r, int tolPoint,
                                int usedPonit);
    void slotUpdateMeasureEnable(bool statu);

protected:
    // Milliseconds since the measurement started; tests replace the clock.
    virtual qint64 measureElapsedMs() const;

private:
    struct FitValues {
        bool result = false;
        float cx = 0, cy = 0, cz = 0;
        float r = 0;
        qint32 tolPoint = 0;
        qint32 usedPonit = 0;
    };

    void computeExtinctionRatio();
    void showFitResult(bool ok);
    void showNoFitResult(const QString &angleText);
    void clearReadouts();
    void stopMeasure();
    void setWaveLengthQuietly(double nm);
    void showLatestLiveValues();

    Ui::ErModeWidget *ui;
    QTimer *measureTimer;
    QElapsedTimer measureClock;
    bool stopFlag = false;
    bool ellipseFlag = false;
    bool dopFlag = false;
    FitValues fit;
    float extinctionRatioDb = 0;
    float erEllipseDb = 0;
    float erDopDb = 0;
    float centreAzimuthDeg = 0;
    float centreEllipticityDeg = 0;
    float deviationDeg = 0;
    // A wavelength set from outside stays unannounced until the user changes the box.
    std::optional<double> quietWaveLength;

    // A standard mutex: its ordering is visible to the thread sanitizer, unlike Qt's
    // contended lock path.
    std::mutex liveLock;
    PolarResult liveRecord{};
    QString livePowerText;
    std::atomic<bool> liveUpdatePending{false};
};
