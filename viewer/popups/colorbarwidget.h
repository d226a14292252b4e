#pragma once
// Stand-in for the DOP colour bar: stores what its setters are given and takes the
// size its bar asks for; paints nothing.

#include <QColor>
#include <QString>
#include <QWidget>

class ColorBarWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ColorBarWidget(QWidget *parent = nullptr);

    void setRange(double min, double mid, double max);
    void setBarSize(int width, int height);
    void setTextColor(const QColor &color);
    void setValueSpacing(int spacing);
    void setVertical(int vertical);
    void setTitle(const QString &title);
    void setTitleColor(const QColor &color);
    void setTitlePointSize(int size);
    void setTitleSpacing(int spacing);
    void setTitlePosition(int position);

private:
    double rangeMin = 0, rangeMid = 50, rangeMax = 100;
    int barWidth = 20, barHeight = 200;
    QColor textColor = Qt::black;
    int valueSpacing = 5;
    int vertical = 1;
    QString title;
    QColor titleColor = Qt::black;
    int titlePointSize = 10;
    int titleSpacing = 8;
    int titlePosition = 0;
};
