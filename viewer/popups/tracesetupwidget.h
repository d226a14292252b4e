#pragma once
// Stand-in for the trace set-up pop-up: an empty frameless window of its size with
// its signal.

#include <QWidget>

class TraceSetupWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TraceSetupWidget(QWidget *parent = nullptr);

Q_SIGNALS:
    void signalUpdateTraceSettings(int length, int lineSize, int dotSize);
};
