#pragma once
// The main window's first geometry on a screen that may be too small for its form's
// size (a 1160-pixel window on a 1080-line screen would hide the status bar).

#include <QRect>
#include <QSize>

#include <optional>

class QWidget;

// The geometry to open with inside a screen's available area: none where the area holds
// the preferred size (the form's size and the window system's placement stand);
// otherwise the preferred size cut down to the area, never below the minimum, centred
// in the area, or at its top-left edge where even the minimum does not fit there, so
// that the title bar stays reachable.
std::optional<QRect> fittedWindowGeometry(const QSize &preferred, const QSize &minimum, const QRect &available);

// Applies it to a top-level widget before it is first shown: its current size is the
// preferred one, its layout's minimum the minimum, the area that of its screen.
void fitIntoScreen(QWidget *window);
