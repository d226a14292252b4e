#pragma once
// Custom widgets that take a style-sheet background let the style draw it first.

class QPainter;
class QWidget;

// Draws the style's widget primitive for widget (the style sheet's background,
// border and rounded corners) with painter.
void drawStyledBackground(QWidget *widget, QPainter &painter);
