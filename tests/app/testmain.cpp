// Test main for the application's widget tests: a QApplication, and a temporary working
// folder so the device controller's log and the settings file stay out of the build tree.
#include "temporarysettings.h"

#include <QApplication>
#include <QDir>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const TemporarySettings workDir;
    if (!workDir.isValid() || !QDir::setCurrent(workDir.dir.path()))
        return 2;
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    QDir::setCurrent(QDir::tempPath());
    return result;
}
