// The screenshot of the main window, on a real X screen: the picture has the window's
// size and shows the window; a folder that takes no files gives the failure message,
// and a failed save leaves the file it would have replaced as it was.
#include "mainwidget.h"
#include "savefilename.h"
#include "statusbar.h"
#include "ui_mainwidget.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

namespace {

class Screenshot : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savefilename::setAskerForTesting([this](QWidget *, const QString &, const QString &proposed, const QString &) {
            proposals << proposed;
            return answer;
        });
        window.move(0, 0);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(300);
    }
    void TearDown() override { savefilename::setAskerForTesting(nullptr); }

    QString statusText() { return window.form()->wgStatusBar->findChild<QLabel *>("lbOutInfo")->text(); }

    QTemporaryDir dir;
    MainWidget window;
    QString answer;
    QStringList proposals;
};

TEST_F(Screenshot, SavesTheWindowAtItsSize)
{
    answer = dir.filePath("shot");  // the dialog adds no suffix
    window.slot_grabScreenShot();
    const QString saved = dir.filePath("shot.png");
    EXPECT_EQ(statusText(), "文件保存成功," + saved);
    ASSERT_EQ(proposals.size(), 1);
    EXPECT_TRUE(proposals.first().endsWith("/untitled.png"));

    const QImage shot(saved);
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), window.size());
    // The window's own colours in known places: the status bar and the page area.
    const QImage drawn = window.grab().toImage();
    for (QWidget *area : {static_cast<QWidget *>(window.form()->wgStatusBar), window.form()->wgTab}) {
        const QPoint inside = area->mapTo(&window, QPoint(area->width() / 2, 3));
        EXPECT_EQ(shot.pixelColor(inside), drawn.pixelColor(inside)) << area->objectName().toStdString();
    }
}

TEST_F(Screenshot, FolderThatTakesNoFilesGivesTheFailure)
{
    for (const QString &path : {QStringLiteral("/proc/shot.png"), dir.filePath("missing/shot.png")}) {
        answer = path;
        window.slot_grabScreenShot();
        EXPECT_EQ(statusText(), "文件保存失败," + path);
        EXPECT_FALSE(QFile::exists(path));
    }
    answer.clear();
    window.form()->wgStatusBar->slot_showMessage("before");
    window.slot_grabScreenShot();
    EXPECT_EQ(statusText(), "before") << "a cancelled dialog says nothing";
}

TEST_F(Screenshot, FailedSaveKeepsTheEarlierFile)
{
    // Qt reads GIF but cannot write it: the save fails after the name was accepted.
    ASSERT_FALSE(QImageWriter::supportedImageFormats().contains("gif"));
    answer = dir.filePath("shot.gif");
    QFile earlier(answer);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier picture");
    earlier.close();

    window.slot_grabScreenShot();
    EXPECT_EQ(statusText(), "文件保存失败," + answer);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), "earlier picture");
}

}  // namespace
