#pragma once
// The viewer's window is embedded by its X11 window id, so Tolvar and the viewer it
// starts run on Qt's xcb platform (through XWayland in a Wayland session).

// Sets QT_QPA_PLATFORM to "xcb" unless the user has chosen a platform. Call before the
// QApplication exists; the viewer inherits the environment.
void preferX11Platform();
