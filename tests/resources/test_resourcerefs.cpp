// The reference scanner: what it takes for a resource path, how it matches paths
// built at run time, and the report of missing ones.
#include "resourcerefs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using resourcecheck::Reference;

namespace {

// Reduces each reference to its path, in the order referencesInText returns them, so a case
// compares against a plain list; the file and line of each reference are dropped here.
QStringList pathsIn(const QString &text)
{
    QStringList out;
    for (const Reference &r : resourcecheck::referencesInText(text))
        out.append(r.path);
    return out;
}

// One scanner input: what labels a failing row, text is converted from UTF-8 before scanning, and
// expected lists the paths in order, empty when nothing should count as a resource path.
struct ScanCase {
    const char *what;
    const char *text;
    QStringList expected;
};

TEST(ResourceReferences, FindsPathsInEveryFormTheyAreWritten)
{
    // Paths written as "qrc:/..." come back as ":/...", a path repeated on one line is reported
    // once, and "%1" placeholders and bare folder prefixes are kept as written; an unquoted
    // ":/image2" in a comment is not taken.
    const ScanCase cases[] = {
        {"C++ literal", R"(action->setIcon(QIcon(":/image/quit.png"));)", {":/image/quit.png"}},
        {"style literal set by code", R"(setStyleSheet("icon: url(:/image/stop.png);icon-size: 21px;");)",
         {":/image/stop.png"}},
        {"quoted url", R"(border-image: url(":/image2/a.png");)", {":/image2/a.png"}},
        {"single-quoted url", R"(image: url(':/image2/b.png');)", {":/image2/b.png"}},
        {"form style sheet", "<string>#pbClose{border-image: url(:/image2/button_close.png);}</string>",
         {":/image2/button_close.png"}},
        {"form, escaped quotes", "<string>url(&quot;:/image2/c.png&quot;)</string>", {":/image2/c.png"}},
        {"form icon set", "<normaloff>:/image/d.png</normaloff>", {":/image/d.png"}},
        {"qrc scheme", R"(QUrl("qrc:/help/e.html"))", {":/help/e.html"}},
        {"two on a line", R"("a{image:url(:/p/1.png)} b{image:url(:/p/2.png)}")", {":/p/1.png", ":/p/2.png"}},
        {"same path twice on a line", R"(x(":/p/1.png", ":/p/1.png"))", {":/p/1.png"}},
        {"built at run time", R"(QString(":/text/Text_%1.png").arg(name))", {":/text/Text_%1.png"}},
        {"a folder", R"(QString(":/vertex/") + name)", {":/vertex/"}},
        {"web address", R"(QUrl("http://example.com/a"))", {}},
        {"file path with a drive", R"("C:/data/untitled.png")", {}},
        {"absolute file path", R"("/data/untitled.png")", {}},
        {"prose", "// the images live under :/image2 in the resources", {}},
    };
    // EXPECT rather than ASSERT, so every row is checked and each failure names its row.
    for (const ScanCase &c : cases)
        EXPECT_EQ(pathsIn(QString::fromUtf8(c.text)), c.expected) << c.what;
}

TEST(ResourceReferences, CountsLinesFromOne)
{
    const auto refs = resourcecheck::referencesInText(
        QStringLiteral("first\n  \":/a/x.png\"\n\nurl(:/b/y.png) url(:/b/z.png)\n"), QStringLiteral("f.cpp"));
    ASSERT_EQ(refs.size(), 3u);
    EXPECT_EQ(refs[0].line, 2);
    EXPECT_EQ(refs[1].line, 4);
    EXPECT_EQ(refs[2].line, 4);
    EXPECT_EQ(refs[2].path, QStringLiteral(":/b/z.png"));
    EXPECT_EQ(refs[2].file, QStringLiteral("f.cpp"));
}

// The fixture resources: /fixture/pics/tab_curve.png, /fixture/pics/tab_table.png,
// /fixture/shaders/sphere.vert.
TEST(ResourceReferences, ChecksPathsAgainstTheLinkedResources)
{
    // Matching is case-sensitive (".PNG" fails), a folder exists with or without its trailing
    // slash, a "%N" placeholder matches part of a name or a whole folder, and a path without the
    // leading colon is never a resource.
    const struct {
        const char *path;
        bool exists;
    } cases[] = {
        {":/fixture/pics/tab_curve.png", true},
        {":/fixture/pics/tab_curve.PNG", false},
        {":/fixture/pics/missing.png", false},
        {":/fixture/pics/", true},
        {":/fixture/pics", true},
        {":/fixture/icons/", false},
        {":/fixture/pics/tab_%1.png", true},
        {":/fixture/pics/icon_%1.png", false},
        {":/fixture/%1/sphere.vert", true},
        {":/fixture/%1/sphere.frag", false},
        {":/fixture/%1/%2", true},
        {"/fixture/pics/tab_curve.png", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(resourcecheck::resourceExists(QString::fromUtf8(c.path)), c.exists) << c.path;
}

// Creates missing parent folders first, since opening a file for writing does not create them; the
// file is closed when it goes out of scope.
void writeFile(const QDir &dir, const QString &name, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(dir.filePath(name)).path());
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

TEST(ResourceReferences, ReportsEveryMissingPathWithItsPlace)
{
    // The whole tree is removed when the test ends.
    QTemporaryDir tree;
    ASSERT_TRUE(tree.isValid());
    const QDir dir(tree.path());
    writeFile(dir, "app/window/mainwidget.ui",
              "<ui>\n<string>#lbLogo{image: url(:/fixture/pics/tab_curve.png);}\n"
              "#pbCurve{border-image: url(:/fixture/pics/curve.png);}</string>\n</ui>\n");
    writeFile(dir, "app/plots/curvewidget.cpp", "// curves\n\nQIcon icon(\":/fixture/pics/fit.png\");\n");
    writeFile(dir, "app/plots/curvewidget.h", "#pragma once\n");
    writeFile(dir, "app/notes.txt", "\":/fixture/not/scanned.png\"\n");
    writeFile(dir, "resources/app/main.qss", "QCheckBox::indicator{image: url(\":/fixture/pics/tab_table.png\")}\n");
    writeFile(dir, "viewer/elsewhere.cpp", "\":/fixture/other/program.png\"\n");

    // The four references are tab_curve.png and curve.png from the form, fit.png from the source
    // and tab_table.png from the style sheet: the header has none, the .txt file is not scanned,
    // "viewer" is not a listed root, and the absent root adds nothing and is not an error.
    const auto refs = resourcecheck::referencesUnder(tree.path(), {"app", "resources/app", "absent"});
    EXPECT_EQ(refs.size(), 4u);
    // Only the missing paths are reported, one per line as "path relative to the root:line:
    // resource path", with app/plots before app/window.
    EXPECT_EQ(resourcecheck::missingReport(refs).toStdString(),
              "app/plots/curvewidget.cpp:3: :/fixture/pics/fit.png\n"
              "app/window/mainwidget.ui:3: :/fixture/pics/curve.png\n");
}

} // namespace
