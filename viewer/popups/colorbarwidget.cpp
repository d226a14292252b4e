// Painting and geometry of the DOP legend.
#include "colorbarwidget.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>

namespace {

QString valueText(double value)
{
    // One decimal, so 95 is drawn as "95.0".
    return QString::number(value, 'f', 1);
}

void fillRamp(QPainter &painter, const QRect &bar, const QPointF &from, const QPointF &to)
{
    // Green at from, yellow halfway, red at to; the black border is drawn after the fill so it
    // stays on top.
    QLinearGradient ramp(from, to);
    ramp.setColorAt(0.0, QColor(0, 255, 0));
    ramp.setColorAt(0.5, QColor(255, 255, 0));
    ramp.setColorAt(1.0, QColor(255, 0, 0));
    painter.fillRect(bar, ramp);
    painter.setPen(Qt::black);
    painter.drawRect(bar);
}

} // namespace

ColorBarWidget::ColorBarWidget(QWidget *parent)
    : QWidget(parent)
{
    m_valueFont.setPointSize(10);
    m_titleFont.setPointSize(10);
    // With the default 300 × 30 bar the widget starts at 400 × 110.
    resize(m_barWidth + 100, m_barHeight + 80);
}

void ColorBarWidget::setRange(double min, double mid, double max)
{
    m_min = min;
    m_mid = mid;
    m_max = max;
    update();
}

void ColorBarWidget::setBarSize(int width, int height)
{
    m_barWidth = width;
    m_barHeight = height;
    // Horizontal, the panel's 100 × 10 bar gives 150 × 60; vertical swaps the sides, so the widget
    // is height + 80 wide.
    if (m_vertical == 0)
        resize(width + 50, height + 50);
    else
        resize(height + 80, width + 50);
    update();
}

void ColorBarWidget::setTextColor(const QColor &color)
{
    m_valueColor = color;
    update();
}

void ColorBarWidget::setValueSpacing(int pixels)
{
    m_valueSpacing = pixels;
    update();
}

void ColorBarWidget::setVertical(int vertical)
{
    m_vertical = vertical;
    updateGeometry();
    update();
}

void ColorBarWidget::setTitle(const QString &title)
{
    m_title = title;
    update();
}

void ColorBarWidget::setTitleColor(const QColor &color)
{
    m_titleColor = color;
    update();
}

void ColorBarWidget::setTitlePointSize(int pointSize)
{
    m_titleFont.setPointSize(pointSize);
    update();
}

void ColorBarWidget::setTitleSpacing(int pixels)
{
    m_titleSpacing = pixels;
    update();
}

void ColorBarWidget::setTitlePosition(int position)
{
    m_titlePosition = position;
    update();
}

void ColorBarWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(m_valueFont);
    // The bar's origin is fixed; vertical swaps the sides, so m_barWidth is always the bar's
    // length along the ramp.
    const QRect bar = m_vertical == 0 ? QRect(50, 30, m_barWidth, m_barHeight)
                                      : QRect(60, 30, m_barHeight, m_barWidth);
    if (m_vertical == 0)
        drawHorizontal(painter, bar);
    else
        drawVertical(painter, bar);
    if (!m_title.isEmpty())
        drawTitle(painter, bar);
}

void ColorBarWidget::drawHorizontal(QPainter &painter, const QRect &bar) const
{
    fillRamp(painter, bar, bar.topLeft(), bar.topRight());
    painter.setPen(m_valueColor);
    const QFontMetrics metrics(m_valueFont);
    // Values sit below the bar: QRect::bottom() is top + height - 1, so a bar at y 30 and 10 high
    // gives bottom 39, plus ascent and spacing.
    const int baseline = bar.bottom() + metrics.ascent() + m_valueSpacing;
    const std::pair<double, int> values[] = {
        {m_min, bar.left()}, {m_mid, bar.center().x()}, {m_max, bar.right()}};
    for (const auto &[value, x] : values) {
        const QString text = valueText(value);
        // Each value is centred on its point: text 20 pixels wide at x 50 starts at 40.
        painter.drawText(x - metrics.horizontalAdvance(text) / 2, baseline, text);
    }
}

void ColorBarWidget::drawVertical(QPainter &painter, const QRect &bar) const
{
    // Green at the bottom.
    fillRamp(painter, bar, bar.bottomLeft(), bar.topLeft());
    painter.setPen(m_valueColor);
    const QFontMetrics metrics(m_valueFont);
    const int x = bar.right() + m_valueSpacing;
    // Baseline at top plus ascent puts the max text's top level with the bar's top.
    painter.drawText(x, bar.top() + metrics.ascent(), valueText(m_max));
    // Half the ascent below the centre roughly centres the mid value on the bar's middle.
    painter.drawText(x, bar.center().y() + metrics.ascent() / 2, valueText(m_mid));
    // The min value's baseline sits on the bar's last row.
    painter.drawText(x, bar.bottom(), valueText(m_min));
}

void ColorBarWidget::drawTitle(QPainter &painter, const QRect &bar) const
{
    painter.setFont(m_titleFont);
    painter.setPen(m_titleColor);
    const QFontMetrics metrics(m_titleFont);
    const int width = metrics.horizontalAdvance(m_title);
    const int ascent = metrics.ascent();
    // drawText takes this as the baseline's left end; an unknown position leaves it at the
    // widget's corner.
    QPoint origin(0, 0);
    switch (m_titlePosition) {
    case TitleLeft:
        // The title ends spacing pixels left of the bar: with spacing 6 and a 30-pixel title on a
        // bar at x 50, it starts at 14.
        origin = QPoint(bar.left() - m_titleSpacing - width, bar.center().y() + ascent / 2);
        break;
    case TitleRight:
        origin = QPoint(bar.right() + m_titleSpacing, bar.center().y() + ascent / 2);
        break;
    case TitleTop:
        // Baseline spacing pixels above the bar, so the text stands fully above it.
        origin = QPoint(bar.center().x() - width / 2, bar.top() - m_titleSpacing);
        break;
    case TitleBottom:
        // Ascent is added so the text's top, not its baseline, is spacing pixels below the bar.
        origin = QPoint(bar.center().x() - width / 2, bar.bottom() + m_titleSpacing + ascent);
        break;
    default:
        break;
    }
    painter.drawText(origin, m_title);
}
