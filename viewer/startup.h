#pragma once
// Start-up helpers of the viewer's main.

#include <QString>

// Before the application exists: OpenGL 3.3 core with the deprecated functions kept
// (not forward-compatible), so that wide lines still draw under Mesa.
void setViewerSurfaceFormat();
// The types that cross threads in queued signals (the pid as int64_t).
void registerViewerMetaTypes();
// True when the first argument is exactly the start token; later arguments are ignored.
bool hasStartToken(int argc, char **argv);
// The first argument as text, empty when there is none.
QString firstArgument(int argc, char **argv);
// The font file "font.ttf" beside the program, first family, 16 pixels; a missing
// file leaves the default font.
void loadApplicationFont();
