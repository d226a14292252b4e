// The icon renderer: its command line, the colour it gives a drawing, where a layer
// lands, and that a drawing Qt cannot fully read stops the build instead of
// becoming a blank icon.
#include "svgrender.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class SvgRender : public ::testing::Test
{
protected:
    // A drawing file in the test's folder; returns its path.
    QString drawing(const QString &name, const QByteArray &svg)
    {
        const QString path = QDir(dir.path()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(svg);
        return path;
    }

    // A square filling its 10 x 10 drawing in the drawing's colour (grey unless set).
    QString square()
    {
        return drawing("square.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10" color="#808080">)"
                                     R"(<rect width="10" height="10" fill="currentColor"/></svg>)");
    }

    QImage renderOk(const svgrender::Job &job)
    {
        QString error;
        const std::optional<QImage> image = svgrender::render(job, &error);
        EXPECT_TRUE(image.has_value()) << qPrintable(error);
        return image.value_or(QImage());
    }

    QTemporaryDir dir;
};

TEST_F(SvgRender, OptionsApplyToTheNextDrawingOnly)
{
    QString error;
    const auto job = svgrender::parseCommandLine(
        {"out.png", "120x43", "a.svg", "--color", "#FFFFFF", "--box", "24x24", "b.svg", "c.svg"}, &error);
    ASSERT_TRUE(job.has_value()) << qPrintable(error);
    EXPECT_EQ(job->output, QStringLiteral("out.png"));
    EXPECT_EQ(job->size, QSize(120, 43));
    ASSERT_EQ(job->layers.size(), 3u);
    EXPECT_TRUE(job->layers[0].color.isEmpty());
    EXPECT_EQ(job->layers[1].file, QStringLiteral("b.svg"));
    EXPECT_EQ(job->layers[1].color, QStringLiteral("#FFFFFF"));
    EXPECT_EQ(job->layers[1].box, QSize(24, 24));
    EXPECT_TRUE(job->layers[2].color.isEmpty());
    EXPECT_TRUE(job->layers[2].box.isEmpty());
}

TEST_F(SvgRender, RefusesCommandLinesThatMakeNoImage)
{
    const QStringList bad[] = {
        {"out.png", "24x24"},                          // no drawing
        {"out.png", "24", "a.svg"},                    // size without height
        {"out.png", "0x24", "a.svg"},                  // empty image
        {"out.png", "24x24", "--color", "#12345", "a.svg"}, // not a colour
        {"out.png", "24x24", "--box", "big", "a.svg"},
        {"out.png", "24x24", "a.svg", "--color", "#FFFFFF"}, // colour for nothing
        {"out.png", "24x24", "a.svg", "--box"},              // option without value
        {"out.png", "24x24", "--scale", "2", "a.svg"},       // unknown option
    };
    for (const QStringList &args : bad) {
        QString error;
        EXPECT_FALSE(svgrender::parseCommandLine(args, &error).has_value()) << qPrintable(args.join(' '));
        EXPECT_FALSE(error.isEmpty()) << qPrintable(args.join(' '));
    }
}

TEST_F(SvgRender, SetsOnlyTheRootColour)
{
    const QByteArray inner = R"(<g color="#00FF00"><path stroke="currentColor"/></g></svg>)";
    EXPECT_EQ(svgrender::withRootColor(R"(<svg viewBox="0 0 4 4" color="#808080">)" + inner, "#FFFFFF"),
              R"(<svg viewBox="0 0 4 4" color="#FFFFFF">)" + inner);
    EXPECT_EQ(svgrender::withRootColor(R"(<?xml version="1.0"?><svg viewBox="0 0 4 4">)" + inner, "#FFFFFF"),
              R"(<?xml version="1.0"?><svg color="#FFFFFF" viewBox="0 0 4 4">)" + inner);
    // An attribute that merely ends in "color" is not the colour.
    EXPECT_EQ(svgrender::withRootColor(R"(<svg stop-color="#111111">)" + inner, "#FFFFFF"),
              R"(<svg color="#FFFFFF" stop-color="#111111">)" + inner);
}

TEST_F(SvgRender, DrawsInTheGivenColourInsideTheBox)
{
    const QImage image = renderOk({"", QSize(20, 20), {{square(), "#FF0000", QSize(10, 10)}}});
    ASSERT_EQ(image.size(), QSize(20, 20));
    EXPECT_EQ(image.pixel(10, 10), qRgba(255, 0, 0, 255));
    EXPECT_EQ(image.pixel(5, 5), qRgba(255, 0, 0, 255));
    EXPECT_EQ(qAlpha(image.pixel(3, 10)), 0); // outside the centred 10 x 10 box
    EXPECT_EQ(qAlpha(image.pixel(16, 16)), 0);
}

TEST_F(SvgRender, KeepsTheDrawingsProportionsAndLaysLayersInOrder)
{
    const QString wide = drawing("wide.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 10">)"
                                             R"(<rect width="20" height="10" fill="#0000FF"/></svg>)");
    const QImage image = renderOk({"", QSize(20, 20), {{wide, "", {}}, {square(), "", QSize(4, 4)}}});
    EXPECT_EQ(qAlpha(image.pixel(10, 2)), 0);               // the wide drawing is not stretched
    EXPECT_EQ(image.pixel(2, 10), qRgba(0, 0, 255, 255));   // it fills the middle band
    EXPECT_EQ(image.pixel(10, 10), qRgba(128, 128, 128, 255)); // the second layer on top, own colour
}

TEST_F(SvgRender, FailsOnDrawingsItCannotFullyRead)
{
    const struct {
        const char *what;
        QString file;
    } cases[] = {
        {"missing file", QDir(dir.path()).filePath("none.svg")},
        {"not a drawing", drawing("text.svg", "just some text")},
        {"unresolved reference", drawing("ref.svg", R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 4 4">)svg"
                                                     R"svg(<rect width="4" height="4" fill="url(#gone)"/></svg>)svg")},
    };
    for (const auto &c : cases) {
        QString error;
        EXPECT_FALSE(svgrender::render({"", QSize(8, 8), {{c.file, "", {}}}}, &error).has_value()) << c.what;
        EXPECT_TRUE(error.contains(c.file)) << c.what << ": " << qPrintable(error);
    }
}

} // namespace
