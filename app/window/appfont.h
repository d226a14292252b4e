#pragma once
// The application font: a TrueType file beside the program (Chinese glyphs included),
// its first family at 16 pixels.

#include <QString>

// Adds the font file and makes its first family, at pixel size 16, the application
// font. Returns that family, or an empty string (default font kept) when the file is
// missing or holds no usable font.
QString installApplicationFont(const QString &fontFile);
