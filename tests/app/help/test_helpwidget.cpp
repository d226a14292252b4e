// The help window: version texts, the device version, and the links it opens.
// Run with --installed from a program folder to check that the links reach real files.
#include "helpwidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <functional>

namespace {

bool checkInstalled = false;

// A stand-in for the desktop's xdg-open, first in PATH while it lives: it notes each path
// it is given and exits with the given status (3 is xdg-open's "no method available").
class FakeOpener
{
public:
    explicit FakeOpener(int exitCode) : savedPath(qgetenv("PATH"))
    {
        QFile script(dir.filePath("xdg-open"));
        script.open(QIODevice::WriteOnly);
        script.write(QString("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\nexit %2\n")
                         .arg(dir.filePath("opened"))
                         .arg(exitCode)
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(dir.path()) + ':' + savedPath);
    }
    ~FakeOpener() { qputenv("PATH", savedPath); }
    QStringList opened() const
    {
        QFile file(dir.filePath("opened"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir dir;
    QByteArray savedPath;
};

// The manual and the SDK folder beside the test program, made for the test where they
// are missing and removed again after it.
class HelpFiles
{
public:
    HelpFiles()
    {
        const QString help = QCoreApplication::applicationDirPath() + "/help";
        if (!QFileInfo::exists(help + "/SDK") && QDir().mkpath(help + "/SDK"))
            made << help + "/SDK";
        QFile manual(help + "/偏振测量仪用户手册.pdf");
        if (!manual.exists() && manual.open(QIODevice::WriteOnly))
            made << manual.fileName();
    }
    ~HelpFiles()
    {
        for (const QString &path : made)
            QFileInfo(path).isDir() ? QDir().rmdir(path) : QFile::remove(path);
        QDir().rmdir(QCoreApplication::applicationDirPath() + "/help");  // only if it is empty
    }

private:
    QStringList made;
};

class HelpWidgetTest : public ::testing::Test
{
protected:
    QLabel *label(const char *name) { return widget.findChild<QLabel *>(QString::fromLatin1(name)); }
    // The href of a label's link, as the label hands it to linkActivated.
    QString href(const char *name)
    {
        const QRegularExpression anchor("^<a style='color: gray; text-decoration: underline' href = ([^>]*)>(.*)</a>$");
        const QRegularExpressionMatch match = anchor.match(label(name)->text());
        EXPECT_TRUE(match.hasMatch()) << qPrintable(label(name)->text());
        return match.captured(1);
    }
    QString linkText(const char *name)
    {
        return QRegularExpression(">(.*)</a>").match(label(name)->text()).captured(1);
    }
    // Runs the window's events until done holds (the opener ends on a thread of its own
    // and its failure comes back queued), at most 30 s.
    bool settleUntil(const std::function<bool()> &done)
    {
        QDeadlineTimer deadline(30000);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        return done();
    }
    // The path the window hands the desktop's opener for a label's link.
    QString activate(const char *name)
    {
        FakeOpener opener(0);
        Q_EMIT label(name)->linkActivated(href(name));
        EXPECT_TRUE(settleUntil([&] { return !opener.opened().isEmpty(); })) << "the opener ran";
        return opener.opened().value(0);
    }
    QString failure() { return label("lbOpenFailed")->text(); }

    QWidget owner;
    HelpWidget widget{&owner};
};

TEST(HelpVersion, CutBeforeTheLastDot)
{
    const std::pair<const char *, const char *> cases[] = {
        {"1.3.6.0", "V1.3.6"}, {"2.0", "V2"}, {"7", "V7"}, {"", "V"}, {"1.3.", "V1.3"}};
    for (const auto &[version, shown] : cases)
        EXPECT_EQ(HelpWidget::versionText(version), shown) << version;
}

TEST_F(HelpWidgetTest, ShowsApplicationVersionAndDeviceVersionAsItArrives)
{
    EXPECT_EQ(label("lbVersion")->text(), "V1.3.6");
    EXPECT_EQ(label("lbVersion_Dev")->text(), "——");
    widget.slot_showDevVersion("V1.0.6");
    EXPECT_EQ(label("lbVersion_Dev")->text(), "V1.0.6");
    widget.slot_showDevVersion("");
    EXPECT_EQ(label("lbVersion_Dev")->text(), "");
}

TEST_F(HelpWidgetTest, LinksOpenTheHelpFilesBesideTheProgram)
{
    EXPECT_EQ(href("lbManual"), "/help/偏振测量仪用户手册.pdf");
    EXPECT_EQ(href("lbCplusSdk"), "/help/SDK");
    EXPECT_EQ(linkText("lbManual"), "查看");
    EXPECT_EQ(linkText("lbCplusSdk"), "查看SDK");
    const QString programDir = QCoreApplication::applicationDirPath();
    const HelpFiles files;
    EXPECT_EQ(activate("lbManual"), programDir + "/help/偏振测量仪用户手册.pdf");
    EXPECT_EQ(activate("lbCplusSdk"), programDir + "/help/SDK");
    EXPECT_EQ(failure(), "") << "both opened";

    // The web link is the label's own business.
    EXPECT_TRUE(label("lbLearnMore")->openExternalLinks());
    EXPECT_TRUE(href("lbLearnMore").startsWith("https://"));
    EXPECT_EQ(linkText("lbLearnMore"), "了解更多详细信息");
    EXPECT_FALSE(label("lbCopyRight")->text().isEmpty());
}

// A missing file, an opener that fails (xdg-open without a handler exits 3) or none at
// all: the window names the file with its full path; the next link that opens clears it.
TEST_F(HelpWidgetTest, LinksThatOpenNothingNameTheFile)
{
    const QString program = "/" + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    struct Case {
        QString href;  // below the program's folder
        int openerExit;  // -1: no xdg-open in PATH
        const char *message;  // before the full path; empty when it opened
    };
    const Case cases[] = {
        {"/help/没有这个文件.pdf", 0, "文件不存在："},
        {"/help/no-such-folder", 3, "文件不存在："},
        {program, 3, "文件打开失败："},
        {program, 1, "文件打开失败："},
        {program, -1, "文件打开失败："},
        {program, 0, ""},
    };
    for (const Case &c : cases) {
        const QString path = QCoreApplication::applicationDirPath() + c.href;
        FakeOpener opener(std::max(c.openerExit, 0));
        if (c.openerExit < 0)
            qputenv("PATH", "/nonexistent");
        widget.SlotLinkActivated(c.href);
        const QString expected = *c.message ? c.message + QDir::toNativeSeparators(path) : QString();
        const bool missing = QString(c.message).startsWith("文件不存在");
        const QStringList opened = missing || c.openerExit < 0 ? QStringList() : QStringList{path};
        settleUntil([&] { return failure() == expected && opener.opened() == opened; });
        EXPECT_EQ(failure(), expected) << qPrintable(c.href) << " " << c.openerExit;
        EXPECT_EQ(opener.opened(), opened);
    }
    // The message lies in the window, right of the links, above the footer.
    const QRect message = label("lbOpenFailed")->geometry();
    EXPECT_TRUE(widget.findChild<QWidget *>("wgBack")->rect().contains(message));
    EXPECT_GE(message.left(), label("lbManual")->geometry().right());
    EXPECT_LE(message.bottom(), label("lbCopyRight")->geometry().top());
    EXPECT_TRUE(label("lbOpenFailed")->wordWrap());
}

TEST_F(HelpWidgetTest, LanguageChangeKeepsLinksAndVersions)
{
    widget.slot_showDevVersion("V1.0.3");
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(&widget, &change);
    EXPECT_EQ(href("lbManual"), "/help/偏振测量仪用户手册.pdf");
    EXPECT_EQ(linkText("lbManual"), "查看");
    EXPECT_EQ(href("lbCplusSdk"), "/help/SDK");
    EXPECT_EQ(linkText("lbLearnMore"), "了解更多详细信息");
    EXPECT_EQ(label("lbVersion")->text(), "V1.3.6");
    EXPECT_EQ(label("lbVersion_Dev")->text(), "V1.0.3");
}

TEST_F(HelpWidgetTest, FixedGeometries)
{
    EXPECT_EQ(widget.size(), QSize(600, 300));
    EXPECT_EQ(widget.findChild<QWidget *>("wgBack")->geometry(), QRect(10, 10, 580, 280));
    EXPECT_EQ(widget.findChild<QWidget *>("wgTitle")->geometry(), QRect(0, 0, 580, 40));
    EXPECT_EQ(widget.findChild<QWidget *>("pbClose")->geometry(), QRect(540, 4, 32, 32));
    EXPECT_EQ(label("lbManual")->geometry(), QRect(140, 70, 200, 40));
    EXPECT_EQ(label("lbVersion_Dev")->geometry(), QRect(140, 190, 200, 40));
    EXPECT_EQ(label("lbLearnMore")->geometry(), QRect(430, 250, 141, 20));
}

// From an installed program folder: both links name what is there.
TEST_F(HelpWidgetTest, InstalledLinksReachTheFiles)
{
    if (!checkInstalled)
        GTEST_SKIP() << "run with --installed from a program folder";
    const QFileInfo manual(activate("lbManual"));
    EXPECT_TRUE(manual.isFile()) << qPrintable(manual.filePath());
    EXPECT_GT(manual.size(), 10000);
    const QDir sdk(activate("lbCplusSdk"));
    EXPECT_TRUE(sdk.exists()) << qPrintable(sdk.path());
    for (const char *file : {"zentrovar.h", "libZentrovar.so", "read_polarisation.c"})
        EXPECT_TRUE(sdk.exists(file)) << file;
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(TOLVAR_VERSION);
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i)
        checkInstalled = checkInstalled || QByteArray(argv[i]) == "--installed";
    return RUN_ALL_TESTS();
}

