#pragma once
// The optical alignment aid: while it runs, the library hands out the raw detector
// samples of the latest revolution and an alignment ratio instead of Stokes records;
// the plot shows the samples every 200 ms and the bar the alignment degree.

#include "toolwindow.h"

#include <QTimer>

#include <memory>

namespace Ui {
class AlignWidget;
}
class Interaction;
class StkThread;

class AlignWidget : public ToolWindow
{
    Q_OBJECT
public:
    AlignWidget(QWidget *parent, Interaction *interaction, StkThread *stkThread);
    ~AlignWidget() override;

    // Asked by the main window's 50 ms refresh, which then only updates the degree.
    bool isRunning() const;
    void updateAlignDegree();

    // (1 - ratio) x 100 with two decimals and "%", or "--" when the ratio is no
    // alignment ratio (outside 0 to 1) or no revolution has arrived in this run.
    static QString degreeText(float ratio, bool revolutionSeen);

Q_SIGNALS:
    void signal_startAlign();

public Q_SLOTS:
    void CloseWindow();
    void AlignCtrl();
    void slot_updateAdcData();

protected:
    void closeEvent(QCloseEvent *event) override;
    void retranslate() override;

private:
    void setupPlot();
    void startAlignment();
    void stopAlignment();

    std::unique_ptr<Ui::AlignWidget> ui;
    Interaction *interaction;
    StkThread *stkThread;
    QTimer plotTimer;
    // A revolution (samples not all zero) has come from the instrument since the start.
    bool revolutionSeen = false;
};
