// Stand-in trace set-up pop-up.
#include "tracesetupwidget.h"

TraceSetupWidget::TraceSetupWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TraceSetupWidget"));
    resize(200, 159);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
}
