// Stand-in view-direction pop-up.
#include "dirctrlwidget.h"

DirCtrlWidget::DirCtrlWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DirCtrlWidget"));
    resize(161, 99);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
}
