#pragma once
// The viewer's window is embedded by its X11 window id, so Tolvar and the viewer it
// starts run on Qt's xcb platform (through XWayland in a Wayland session).

#include <QVector>
#include <QtGlobal>

// Sets QT_QPA_PLATFORM to "xcb" unless the user has chosen a platform. Call before the
// QApplication exists; the viewer inherits the environment.
void preferX11Platform();

// A window and the process id its client gave it (_NET_WM_PID, as Qt sets it on the
// windows it creates); -1 when it has none.
struct X11WindowOwner
{
    quint32 window = 0;
    qint64 pid = -1;
};

// The window and its ancestors up to, not including, the root window, asked of the X
// server on a connection of its own (so from any thread). Empty when there is no such
// window, when it is the root, or when no X server can be reached.
QVector<X11WindowOwner> x11Lineage(quint32 window);
