// Shared behaviour of the viewer's pop-ups.
#include "popupwindow.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOption>

PopupWindow::PopupWindow(QWidget *parent)
    : QWidget(parent)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
}

bool PopupWindow::event(QEvent *event)
{
    // A click anywhere outside closes the pop-up, like Cancel.
    if (event->type() == QEvent::WindowDeactivate)
        close();
    return QWidget::event(event);
}

void PopupWindow::paintEvent(QPaintEvent *event)
{
    // The style sheet's rounded background and border; the rest stays translucent.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    QWidget::paintEvent(event);
}

void PopupWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
