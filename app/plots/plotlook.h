#pragma once
// The dark look every plot of the application shares.

class QCustomPlot;

// Background rgb(29, 30, 34); on both axes the base, tick and sub-tick pens (the axis's
// tick pen recoloured) and the tick-label and label colours rgb(200, 200, 200).
void applyDarkPlotLook(QCustomPlot *plot);
