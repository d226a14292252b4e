// In the sanitizer build a GL driver module stays loaded after it is let go: the leak
// check at exit must still see its data (what it points to is reachable) and its name
// (what it keeps is suppressed by name). An unloaded driver's blocks are reported as
// direct leaks from an unknown module instead, and this program fails at exit.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <dlfcn.h>
#include <link.h>

#include <set>
#include <string>

namespace {

// The paths of the loaded modules that lie in a dri/ folder.
std::set<std::string> driModules()
{
    std::set<std::string> modules;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            const std::string name = info->dlpi_name ? info->dlpi_name : "";
            if (name.find("/dri/") != std::string::npos)
                static_cast<std::set<std::string> *>(data)->insert(name);
            return 0;
        },
        &modules);
    return modules;
}

TEST(GlDrivers, ModuleFromADriFolderStaysAfterItsClose)
{
    void *module = dlopen(FAKE_DRIVER, RTLD_NOW);
    ASSERT_NE(module, nullptr) << dlerror();
    const auto keep = reinterpret_cast<void (*)()>(dlsym(module, "fake_driver_keep"));
    ASSERT_NE(keep, nullptr);
    keep();  // a block held only through the module's data, checked for leaks at exit
    dlclose(module);
    EXPECT_EQ(driModules().count(FAKE_DRIVER), 1u) << FAKE_DRIVER " was unloaded";
}

// Mesa loads its driver for the first context on a display and unloads it when the
// display connection closes, which the application's end does.
TEST(GlDrivers, MesaDriverStaysAfterTheApplicationEnds)
{
    const std::set<std::string> before = driModules();
    std::set<std::string> driver;
    {
        int argc = 1;
        char name[] = "test_gldrivers";
        char *argv[] = {name, nullptr};
        QGuiApplication app(argc, argv);
        QOffscreenSurface surface;
        surface.create();
        QOpenGLContext context;
        ASSERT_TRUE(context.create());
        ASSERT_TRUE(context.makeCurrent(&surface));
        ASSERT_NE(context.functions()->glGetString(GL_RENDERER), nullptr);
        for (const std::string &module : driModules())
            if (!before.count(module))
                driver.insert(module);
        context.doneCurrent();
    }
    if (driver.empty())
        GTEST_SKIP() << "the GL driver does not come from a dri/ folder here";
    const std::set<std::string> after = driModules();
    for (const std::string &module : driver)
        EXPECT_EQ(after.count(module), 1u) << module << " was unloaded with the display connection";
}

}  // namespace
