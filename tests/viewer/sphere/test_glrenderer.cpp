// Telling a software renderer by its GL_RENDERER text, and the samples the sphere asks for.
#include "glrenderer.h"

#include <gtest/gtest.h>

namespace {

TEST(GlRenderer, SoftwareRenderersAreToldByName)
{
    // "LLVMPIPE" shows that case is ignored, "virgl" with a hardware name in parentheses is not
    // software, and empty text counts as hardware.
    const struct {
        const char *renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa X11 swrast", true},
        {"LLVMPIPE", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce GTX 1660/PCIe/SSE2", false},
        {"virgl (Mesa Intel(R) UHD Graphics 620)", false},
        {"", false},
    };
    for (const auto &c : cases) {
        // Every failure in this round carries the renderer text.
        SCOPED_TRACE(c.renderer);
        EXPECT_EQ(isSoftwareRenderer(QString::fromLatin1(c.renderer)), c.software);
        // Software renderers get 0 samples, any other renderer 9.
        EXPECT_EQ(sphereSampleCount(QString::fromLatin1(c.renderer)), c.software ? 0 : 9);
    }
}

}  // namespace
