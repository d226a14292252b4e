#pragma once
// The curve page: four plot panels (Stokes; azimuth and ellipticity; DOP; power) that
// show the live measurement over time. The main window's 50 ms refresh hands each
// curve batch to addData, then replots; a title row sets the buffer and axis lengths.

#include "curvebatch.h"

#include <QString>
#include <QWidget>

#include <array>

class QCPGraph;
class QCheckBox;
class QCustomPlot;
class QLabel;
class QPushButton;

namespace Ui {
class CurveWidget;
}

class CurveWidget : public QWidget
{
    Q_OBJECT
public:
    // Pixels of page width per tick of the time axes.
    static constexpr int kPixelsPerTick = 106;
    // Narrowest value range, in the power unit, that the power plot is fitted to.
    static constexpr double kMinPowerSpan = 0.1;

    explicit CurveWidget(QWidget *parent = nullptr);
    ~CurveWidget() override;

    // Appends the batch (at least one point; power in nW, scaled by coefficient and
    // shown in unit). The caller keeps the batch; its vectors are changed in place.
    // It does not replot: the caller's replotAll that follows draws the new points, or
    // the cleared plots when a time jump dropped the batch, once per refresh.
    void addData(CurveBatch *batch, const double &coefficient, const QString &unit);
    void replotAll();

public Q_SLOTS:
    void SlotClearCurve();
    void SlotBuffLenChanged(int nBuffLen);
    void SlotAxisLenChanged(double dAxisLen);
    void SlotShowCurveS1();
    void SlotShowCurveS2();
    void SlotShowCurveS3();
    void SlotShowCurveAzi();
    void SlotShowCurveElli();
    void SlotShowCurveDop();
    void SlotShowCurvePower();
    void SlotShowWgStk(bool bShow);
    void SlotShowWgEllipse(bool bShow);
    void SlotShowWgDop(bool bShow);
    void SlotShowWgPower(bool bShow);
    void SlotStkExpand(bool bExpand);
    void SlotEllipseExpand(bool bExpand);
    void SlotDopExpand(bool bExpand);
    void SlotPowerExpand(bool bExpand);

private Q_SLOTS:
    void on_pushButton_adaptionS1_clicked();
    void on_pushButton_adaptionAzimuth_clicked();
    void on_pushButton_adaptionDop_clicked();
    void on_pushButton_adaptionPower_clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    enum PanelIndex { StkPanel, EllipsePanel, DopPanel, PowerPanel, PanelCount };
    enum CurveIndex { CurveS1, CurveS2, CurveS3, CurveAzi, CurveElli, CurveDop, CurvePower, CurveCount };

    struct Panel {
        QWidget *frame;
        QWidget *container;
        QCustomPlot *plot;
        QPushButton *fold;
    };
    struct Curve {
        PanelIndex panel;
        const char *colour;
        QCheckBox *check;
        QLabel *swatch;
        QVector<double> CurveBatch::*series;
        QCPGraph *graph;
    };

    void setupTimeAxis(QCustomPlot *plot);
    void initPlots();
    void setSwatchColor(Curve &curve);
    void connectControls();
    void showCurve(CurveIndex index);
    void showPanel(PanelIndex index, bool show);
    void expandPanel(PanelIndex index, bool expand);
    void fitPanel(PanelIndex index);
    void setPowerLabel();
    void fitPowerAxis();
    void clearData();
    void trimBuffer();
    void updateXRange();

    Ui::CurveWidget *ui;
    std::array<Panel, PanelCount> panels;
    std::array<Curve, CurveCount> curves;
    int bufferSeconds = 60;
    double axisSeconds = 15.0;
    double keepFrom = 0;
    double lastTime = 0;
    int tickCount = 2;
    bool hasData = false;
    QString powerUnit = QStringLiteral("nW");
};
