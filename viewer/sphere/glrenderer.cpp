// The renderer probe and what the sphere makes of it.
#include "glrenderer.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

bool isSoftwareRenderer(const QString &glRenderer)
{
    // The match ignores case and accepts any substring, so a renderer string that merely contains
    // "llvmpipe" counts as software; the first name that matches ends the loop.
    for (const char *name : {"llvmpipe", "softpipe", "swrast"})
        if (glRenderer.contains(QLatin1String(name), Qt::CaseInsensitive))
            return true;
    return false;
}

QString probedGlRenderer()
{
    // A function-local static: the lambda runs only on the first call, and every later call
    // returns that first result, including an empty string when the first probe failed.
    static const QString renderer = [] {
        QOpenGLContext context;
        if (!context.create())
            return QString();
        QOffscreenSurface surface;
        surface.setFormat(context.format());
        surface.create();
        // GL_RENDERER can only be asked of a current context, so the throwaway surface must exist;
        // if it cannot be made current, the result is empty.
        if (!context.makeCurrent(&surface))
            return QString();
        const auto *name = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
        const QString result = name ? QString::fromLatin1(name) : QString();
        context.doneCurrent();
        return result;
    }();
    return renderer;
}

int sphereSampleCount(const QString &glRenderer)
{
    // An empty name from a failed probe matches no software renderer, so it gets 9 samples.
    return isSoftwareRenderer(glRenderer) ? 0 : 9;
}
