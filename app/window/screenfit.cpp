// The main window's first geometry within the screen's available area.
#include "screenfit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {
// One dimension: the length cut to the room, not below the minimum, and its start
// centred in the room where it fits, else at the room's start.
std::pair<int, int> fitSpan(int preferred, int minimum, int roomStart, int room)
{
    const int length = qMax(qMin(preferred, room), minimum);
    return {roomStart + qMax(0, (room - length) / 2), length};
}
}  // namespace

std::optional<QRect> fittedWindowGeometry(const QSize &preferred, const QSize &minimum, const QRect &available)
{
    if (available.width() >= preferred.width() && available.height() >= preferred.height())
        return std::nullopt;
    const auto [x, width] = fitSpan(preferred.width(), minimum.width(), available.x(), available.width());
    const auto [y, height] = fitSpan(preferred.height(), minimum.height(), available.y(), available.height());
    return QRect(x, y, width, height);
}

void fitIntoScreen(QWidget *window)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize minimum = window->minimumSizeHint().expandedTo(window->minimumSize());
    if (const auto geometry = fittedWindowGeometry(window->size(), minimum, screen->availableGeometry())) {
        window->resize(geometry->size());
        window->move(geometry->topLeft());  // the frame's corner, should there be a frame
    }
}
