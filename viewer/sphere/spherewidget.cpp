// Stand-in sphere view: background colour and the expand handshake only.
#include "spherewidget.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

SphereWidget::SphereWidget(QWidget *parent) : QOpenGLWidget(parent)
{
}

void SphereWidget::setExpandPending()
{
    expandPending = true;
}

void SphereWidget::addStokesPoint(const float &, const float &, const float &, const float &)
{
    ++points;
}

void SphereWidget::setErMode(bool on)
{
    erOn = on;
    points = 0;
}

void SphereWidget::setErMeasuring(bool on)
{
    measuring = on;
}

void SphereWidget::setFitSettings(float r, float p, bool stop, bool ellipse, bool dop)
{
    tolR = r;
    tolP = p;
    fitStop = stop;
    fitEllipse = ellipse;
    fitDop = dop;
}

void SphereWidget::SlotClearData()
{
    points = 0;
}

void SphereWidget::SlotSetPitchYaw(float p, float y)
{
    pitch = p;
    yaw = y;
}

void SphereWidget::SlotZoomHome()
{
    distance = 3.5f;
}

void SphereWidget::SlotOpenView()
{
    distance = savedDistance;
    pitch = savedPitch;
    yaw = savedYaw;
}

void SphereWidget::SlotSaveView()
{
    savedDistance = distance;
    savedPitch = pitch;
    savedYaw = yaw;
}

void SphereWidget::slotUpdateTraceSettings(int length, int lineSize, int dotSize)
{
    traceLength = length;
    traceLineSize = lineSize;
    traceDotSize = dotSize;
}

void SphereWidget::initializeGL()
{
    context()->functions()->glClearColor(39 / 255.0f, 40 / 255.0f, 45 / 255.0f, 0.0f);
}

void SphereWidget::resizeGL(int w, int h)
{
    context()->functions()->glViewport(0, 0, w, h);
    if (expandPending) {
        expandPending = false;
        Q_EMIT SigResize();
    }
}

void SphereWidget::paintGL()
{
    context()->functions()->glClear(GL_COLOR_BUFFER_BIT);
}
