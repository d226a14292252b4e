// The frameless main window's border: resize zones, resize cursor and painted frame.
#include "framelesswindow.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <QWindow>

// The window is the QObject parent, so this filter is deleted with it.
FramelessWindow::FramelessWindow(QWidget *window) : QObject(window), widget(window)
{
    // Keep the outermost pixel free of children so the painted frame stays visible.
    widget->setContentsMargins(1, 1, 1, 1);
    // Moves with no button pressed are delivered too, which the hover cursor needs.
    widget->setMouseTracking(true);
    widget->installEventFilter(this);
    // The QWindow may not exist yet; the Show and WinIdChange events attach to it later.
    attachToWindowHandle();
}

// For 800×600 with border 10: (5,5) is top and left, (795,300) is right (x ≥ 790), (400,595) is
// bottom, (10,10) is none.
Qt::Edges FramelessWindow::hitTest(const QPoint &pos, const QSize &size, int border)
{
    const int x = pos.x(), y = pos.y();
    const bool left = x < border, right = x >= size.width() - border;
    const bool top = y < border, bottom = y >= size.height() - border;
    if (left && top)
        return Qt::TopEdge | Qt::LeftEdge;
    if (right && top)
        return Qt::TopEdge | Qt::RightEdge;
    if (left && bottom)
        return Qt::BottomEdge | Qt::LeftEdge;
    if (right && bottom)
        return Qt::BottomEdge | Qt::RightEdge;
    if (left)
        return Qt::LeftEdge;
    if (right)
        return Qt::RightEdge;
    if (top)
        return Qt::TopEdge;
    if (bottom)
        return Qt::BottomEdge;
    return {};
}

QRect FramelessWindow::resizedGeometry(const QRect &start, Qt::Edges edges, const QPoint &delta,
                                       const QSize &minimum, const QSize &maximum)
{
    int left = start.left(), top = start.top();
    int width = start.width(), height = start.height();
    // When both left and right are set, left wins; hitTest never returns both.
    if (edges & Qt::LeftEdge)
        width -= delta.x();
    else if (edges & Qt::RightEdge)
        width += delta.x();
    if (edges & Qt::TopEdge)
        height -= delta.y();
    else if (edges & Qt::BottomEdge)
        height += delta.y();
    // qMax keeps the upper bound at or above the lower one, which qBound requires, even when the
    // maximum is below the minimum.
    width = qBound(minimum.width(), width, qMax(minimum.width(), maximum.width()));
    height = qBound(minimum.height(), height, qMax(minimum.height(), maximum.height()));
    // Dragging the left or top edge moves that edge; the right or bottom one stays.
    if (edges & Qt::LeftEdge)
        left = start.right() + 1 - width;
    if (edges & Qt::TopEdge)
        top = start.bottom() + 1 - height;
    return QRect(left, top, width, height);
}

Qt::CursorShape FramelessWindow::cursorFor(Qt::Edges edges)
{
    if (edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge))
        return Qt::SizeFDiagCursor;
    if (edges == (Qt::TopEdge | Qt::RightEdge) || edges == (Qt::BottomEdge | Qt::LeftEdge))
        return Qt::SizeBDiagCursor;
    if (edges & (Qt::LeftEdge | Qt::RightEdge))
        return Qt::SizeHorCursor;
    if (edges & (Qt::TopEdge | Qt::BottomEdge))
        return Qt::SizeVerCursor;
    return Qt::ArrowCursor;
}

bool FramelessWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The widget's events are only watched, never consumed, so its own painting and showing go on.
    if (watched == widget) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::WinIdChange:
            attachToWindowHandle();
            break;
        case QEvent::Paint:
            paintFrame(); // the widget's own painting follows; its children never cover the frame
            break;
        default:
            break;
        }
        return false;
    }
    // The QWindow sees every mouse event of the window before any child widget does.
    if (watched == handle) {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            // A true result swallows the event before any child widget sees it.
            return handleMouse(static_cast<QMouseEvent *>(event));
        default:
            break;
        }
    }
    return false;
}

// The native window can be replaced; QPointer turns a destroyed one into null, and the filter sits
// on at most one handle at a time.
void FramelessWindow::attachToWindowHandle()
{
    QWindow *current = widget->windowHandle();
    if (current == handle)
        return;
    if (handle)
        handle->removeEventFilter(this);
    handle = current;
    if (handle)
        handle->installEventFilter(this);
}

bool FramelessWindow::resizable() const
{
    // A maximised or full-screen window has no resize zones.
    return !(widget->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
}

bool FramelessWindow::handleMouse(QMouseEvent *event)
{
    // During a resize by hand, every mouse event is consumed and the release ends it.
    if (handResize) {
        if (event->type() == QEvent::MouseMove) {
            const QPoint delta = event->globalPos() - pressGlobal;
            // The lower size bound is the larger of minimumSize and the layout's minimumSizeHint,
            // so the resize cannot squeeze the children below it.
            widget->setGeometry(resizedGeometry(pressGeometry, resizeEdges, delta,
                                                widget->minimumSize().expandedTo(widget->minimumSizeHint()),
                                                widget->maximumSize()));
        } else if (event->type() == QEvent::MouseButtonRelease) {
            handResize = false;
        }
        return true;
    }
    const QPoint pos = event->pos();
    const Qt::Edges edges = resizable() ? hitTest(pos, widget->size()) : Qt::Edges();
    if (event->type() == QEvent::MouseMove) {
        // The cursor changes only while no button is held, so dragging across a zone leaves it
        // alone.
        if (event->buttons() == Qt::NoButton)
            showEdgeCursor(edges, pos);
        // Moves pass on, so children still receive them.
        return false;
    }
    // Only a left press inside a zone starts a resize; anything else goes to the children.
    if (event->type() != QEvent::MouseButtonPress || event->button() != Qt::LeftButton || !edges)
        return false;
    if (!handle->startSystemResize(edges)) {
        // No window manager to do it (bare X server): follow the pointer ourselves.
        handResize = true;
        resizeEdges = edges;
        pressGlobal = event->globalPos();
        pressGeometry = widget->geometry();
    }
    // The press is consumed either way, so a child under the border never sees it.
    return true;
}

void FramelessWindow::showEdgeCursor(Qt::Edges edges, const QPoint &pos)
{
    // Leaving a zone restores the cursor once, from the child under the pointer or the window
    // itself.
    if (edges) {
        handle->setCursor(cursorFor(edges));
        cursorShown = true;
    } else if (cursorShown) {
        QWidget *under = widget->childAt(pos);
        handle->setCursor((under ? under : widget)->cursor());
        cursorShown = false;
    }
}

void FramelessWindow::paintFrame()
{
    QPainter painter(widget);
    painter.setPen(frameColour());
    painter.setBrush(Qt::NoBrush);
    // Shrinking the rectangle by one keeps the 1-pixel pen inside the widget: for 800×600 the
    // lines run over pixels 0–799 and 0–599.
    painter.drawRect(widget->rect().adjusted(0, 0, -1, -1));
}
