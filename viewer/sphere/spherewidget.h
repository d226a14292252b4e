#pragma once
// Stand-in for the sphere view until the real one lands: a GL widget that clears to
// the sphere's background, keeps what it is given and runs the expand handshake.
// It never draws a trace and never sends a fit result.

#include <QOpenGLWidget>

class SphereWidget : public QOpenGLWidget
{
    Q_OBJECT
public:
    explicit SphereWidget(QWidget *parent = nullptr);

    // The next resizeGL emits SigResize once.
    void setExpandPending();
    void addStokesPoint(const float &s2, const float &s3, const float &s1, const float &dop);
    void setErMode(bool on);
    void setErMeasuring(bool on);
    void setFitSettings(float tolR, float tolP, bool stop, bool ellipse, bool dop);

    int pointCount() const { return points; }
    bool erMode() const { return erOn; }
    bool erMeasuring() const { return measuring; }

Q_SIGNALS:
    void SigResize();
    void signalCircleFitterResult(bool result, float cx, float cy, float cz, float r, int tolPoint,
                                  int usedPonit);

public Q_SLOTS:
    void SlotClearData();
    void SlotSetPitchYaw(float pitch, float yaw);
    void SlotZoomHome();
    void SlotOpenView();
    void SlotSaveView();
    void slotUpdateTraceSettings(int length, int lineSize, int dotSize);

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    bool expandPending = false;
    int points = 0;
    bool erOn = false;
    bool measuring = false;
    float tolR = 0, tolP = 0;
    bool fitStop = false, fitEllipse = false, fitDop = false;
    float pitch = 0, yaw = 0, distance = 3.5f;
    float savedPitch = 0, savedYaw = 0, savedDistance = 3.0f;
    int traceLength = 200, traceLineSize = 4, traceDotSize = 4;
};
