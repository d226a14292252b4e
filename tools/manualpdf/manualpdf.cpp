// Renders the user manual (Markdown, Chinese) to PDF with the program's font:
//   manualpdf manual.md font.ttf out.pdf
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPdfWriter>
#include <QTextDocument>
#include <QTextStream>

#include <cstdio>

namespace {

// Prints the message with the tool's prefix and returns the exit status 1, so that main can end
// with return fail(...).
int fail(const QString &message)
{
    std::fprintf(stderr, "manualpdf: %s\n", qPrintable(message));
    return 1;
}

}  // namespace

int main(int argc, char **argv)
{
    // Fonts and text layout need a GUI application, but no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Taken from the application rather than argv, so the three paths arrive as QStrings.
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return fail("usage: manualpdf manual.md font.ttf out.pdf");

    QFile source(args[1]);
    if (!source.open(QIODevice::ReadOnly))
        return fail("cannot read " + args[1]);
    const QString markdown = QString::fromUtf8(source.readAll());

    // addApplicationFont gives -1 when the file holds no loadable font, and the family list for
    // that id is empty, so one check covers both a bad path and a bad file.
    const int fontId = QFontDatabase::addApplicationFont(args[2]);
    const QStringList families = QFontDatabase::applicationFontFamilies(fontId);
    if (families.isEmpty())
        return fail("no font in " + args[2]);

    QTextDocument document;
    document.setDefaultFont(QFont(families.first(), 11));
    document.setMarkdown(markdown);
    // An empty source leaves the document empty and ends the run here.
    if (document.isEmpty())
        return fail("empty manual");

    QPdfWriter writer(args[3]);
    writer.setTitle(QStringLiteral("偏振测量仪用户手册"));
    writer.setCreator(QStringLiteral("Tolvar"));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20),
                                     QPageLayout::Millimeter));
    // print returns nothing, so success is judged afterwards from a non-empty file at the output
    // path.
    document.print(&writer);
    if (!QFileInfo(args[3]).isFile() || QFileInfo(args[3]).size() == 0)
        return fail("nothing written to " + args[3]);
    return 0;
}
