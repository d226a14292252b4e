// Which OpenGL renderer the sphere gets, learnt before its widget's format is fixed (the
// format must be chosen before the widget's context exists).
#pragma once

#include <QString>

// True for Mesa's software rasterizers: llvmpipe, softpipe and the old swrast.
bool isSoftwareRenderer(const QString &glRenderer);
// GL_RENDERER of a throwaway context made with the default format on an offscreen
// surface, asked once per process; empty when no context can be made. GUI thread only.
QString probedGlRenderer();
// Samples per pixel for the sphere view: 9 on a GPU, where multisampling smooths lines
// and dots at little cost; none on a software renderer, where the CPU would blend every
// sample of every fragment at every paint.
int sphereSampleCount(const QString &glRenderer);
