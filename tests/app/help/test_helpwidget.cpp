// The help window: version texts, the device version, and the links it opens.
// Run with --installed from a program folder to check that the links reach real files.
#include "helpwidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QUrl>

namespace {

bool checkInstalled = false;

// Records what the window asks the desktop to open.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    UrlRecorder()
    {
        QDesktopServices::setUrlHandler("file", this, "record");
        QDesktopServices::setUrlHandler("https", this, "record");
    }
    ~UrlRecorder() override
    {
        QDesktopServices::unsetUrlHandler("file");
        QDesktopServices::unsetUrlHandler("https");
    }
    QList<QUrl> urls;
public Q_SLOTS:
    void record(const QUrl &url) { urls << url; }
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
    QUrl activate(const char *name)
    {
        UrlRecorder recorder;
        Q_EMIT label(name)->linkActivated(href(name));
        return recorder.urls.value(0);
    }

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
    EXPECT_EQ(activate("lbManual"), QUrl::fromLocalFile(programDir + "/help/偏振测量仪用户手册.pdf"));
    EXPECT_EQ(activate("lbCplusSdk"), QUrl::fromLocalFile(programDir + "/help/SDK"));

    // The web link is the label's own business.
    EXPECT_TRUE(label("lbLearnMore")->openExternalLinks());
    EXPECT_TRUE(href("lbLearnMore").startsWith("https://"));
    EXPECT_EQ(linkText("lbLearnMore"), "了解更多详细信息");
    EXPECT_FALSE(label("lbCopyRight")->text().isEmpty());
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
    const QFileInfo manual(activate("lbManual").toLocalFile());
    EXPECT_TRUE(manual.isFile()) << qPrintable(manual.filePath());
    EXPECT_GT(manual.size(), 10000);
    const QDir sdk(activate("lbCplusSdk").toLocalFile());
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

#include "test_helpwidget.moc"
