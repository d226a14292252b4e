// The DOP legend laid over the sphere: a green-yellow-red bar with its three values and
// a title, the same ramp as the trace's dots.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class ColorBarWidget : public QWidget
{
    Q_OBJECT

public:
    enum TitlePosition { TitleLeft = 0, TitleRight = 1, TitleTop = 2, TitleBottom = 3 };

    explicit ColorBarWidget(QWidget *parent = nullptr);

    void setRange(double min, double mid, double max);
    // Also resizes the widget to hold the bar, its values and its title.
    void setBarSize(int width, int height);
    void setTextColor(const QColor &color);
    void setValueSpacing(int pixels);
    void setVertical(int vertical);
    void setTitle(const QString &title);
    void setTitleColor(const QColor &color);
    void setTitlePointSize(int pointSize);
    void setTitleSpacing(int pixels);
    void setTitlePosition(int position);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void drawHorizontal(QPainter &painter, const QRect &bar) const;
    void drawVertical(QPainter &painter, const QRect &bar) const;
    void drawTitle(QPainter &painter, const QRect &bar) const;

    double m_min = 95;
    double m_mid = 100;
    double m_max = 105;
    int m_barWidth = 300;
    int m_barHeight = 30;
    QColor m_valueColor = Qt::black;
    int m_valueSpacing = 8;
    int m_vertical = 0;
    QFont m_valueFont;
    QString m_title;
    QColor m_titleColor = Qt::black;
    QFont m_titleFont;
    int m_titleSpacing = 8;
    // Left of the bar until the owner says otherwise: where a horizontal bar's title
    // reads naturally, and what the viewer's panel sets anyway.
    int m_titlePosition = TitleLeft;
};
