// Stand-in DOP colour bar.
#include "colorbarwidget.h"

ColorBarWidget::ColorBarWidget(QWidget *parent) : QWidget(parent)
{
    resize(barWidth + 100, barHeight + 80);
}

void ColorBarWidget::setRange(double min, double mid, double max)
{
    rangeMin = min;
    rangeMid = mid;
    rangeMax = max;
    update();
}

void ColorBarWidget::setBarSize(int width, int height)
{
    barWidth = width;
    barHeight = height;
    if (vertical)
        resize(height + 80, width + 50);
    else
        resize(width + 50, height + 50);
    update();
}

void ColorBarWidget::setTextColor(const QColor &color)
{
    textColor = color;
    update();
}

void ColorBarWidget::setValueSpacing(int spacing)
{
    valueSpacing = spacing;
    update();
}

void ColorBarWidget::setVertical(int v)
{
    vertical = v;
    updateGeometry();
    update();
}

void ColorBarWidget::setTitle(const QString &t)
{
    title = t;
    update();
}

void ColorBarWidget::setTitleColor(const QColor &color)
{
    titleColor = color;
    update();
}

void ColorBarWidget::setTitlePointSize(int size)
{
    titlePointSize = size;
    update();
}

void ColorBarWidget::setTitleSpacing(int spacing)
{
    titleSpacing = spacing;
    update();
}

void ColorBarWidget::setTitlePosition(int position)
{
    titlePosition = position;
    update();
}
