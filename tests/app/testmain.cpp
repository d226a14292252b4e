// Test main for the application's widget tests: a QApplication, and a temporary working
// folder so the device controller's log and the settings file stay out of the build tree.
#include "devparamfile.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir workDir;
    if (!workDir.isValid() || !QDir::setCurrent(workDir.path()))
        return 2;
    DevParamFile::setPathForTesting(workDir.filePath("config.ini"));
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    QDir::setCurrent(QDir::tempPath());
    return result;
}
