#pragma once
// The frameless main window's border: 10-pixel resize zones inside the window's edge
// (hover cursor, system resize or a hand-made one where no window manager offers it)
// and a painted 1-pixel frame. One event filter, attached to the widget and its QWindow.

#include <QColor>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

class QMouseEvent;
class QWidget;
class QWindow;

class FramelessWindow : public QObject
{
    Q_OBJECT
public:
    static constexpr int kBorder = 10;
    static QColor frameColour() { return QColor(50, 50, 50); }

    // Installs itself on the top-level widget (and on its QWindow once that exists);
    // the widget owns it.
    explicit FramelessWindow(QWidget *window);

    // The resize edges under pos (window coordinates) for a window of the given size:
    // corners first, then left, right, top, bottom; none outside the zones.
    static Qt::Edges hitTest(const QPoint &pos, const QSize &size, int border = kBorder);
    // The geometry after dragging the given edges by delta from start, the opposite
    // edges staying put and the size held within minimum..maximum.
    static QRect resizedGeometry(const QRect &start, Qt::Edges edges, const QPoint &delta,
                                 const QSize &minimum, const QSize &maximum);
    static Qt::CursorShape cursorFor(Qt::Edges edges);

    // True while a resize by hand (no window manager) is under way.
    bool isResizingByHand() const { return handResize; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void attachToWindowHandle();
    bool resizable() const;
    bool handleMouse(QMouseEvent *event);
    void showEdgeCursor(Qt::Edges edges, const QPoint &pos);
    void paintFrame();

    QWidget *widget;
    QPointer<QWindow> handle;
    bool cursorShown = false;
    bool handResize = false;
    Qt::Edges resizeEdges;
    QPoint pressGlobal;
    QRect pressGeometry;
};
