// The shared dark plot look.
#include "plotlook.h"

#include "customplot.h"

void applyDarkPlotLook(QCustomPlot *plot)
{
    const QColor grey(200, 200, 200);
    plot->setBackground(QBrush(QColor(29, 30, 34)));
    for (QCPAxis *axis : {plot->xAxis, plot->yAxis}) {
        // The pen starts from the axis's own tick pen, so its width and style are kept and only
        // the colour changes.
        QPen pen = axis->tickPen();
        pen.setColor(grey);
        axis->setBasePen(pen);
        axis->setTickPen(pen);
        axis->setSubTickPen(pen);
        axis->setTickLabelColor(grey);
        axis->setLabelColor(grey);
    }
}
