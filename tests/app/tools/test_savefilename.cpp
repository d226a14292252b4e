// The save-file question: home-folder fallback and the suffix Linux dialogs leave out.
#include "savefilename.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

// proposal keeps a path whose folder exists, swaps a missing folder for the home folder while
// keeping only the file name, and returns a bare relative name unchanged.
TEST(SaveFileName, MissingProposedFolderFallsBackToHome)
{
    // QTemporaryDir creates a real folder, so the first proposal's folder exists and the path
    // comes back as given.
    QTemporaryDir dir;
    EXPECT_EQ(savefilename::proposal(dir.filePath("shot.png")), dir.filePath("shot.png"));
    EXPECT_EQ(savefilename::proposal(dir.filePath("no/such/untitled.png")), QDir::home().filePath("untitled.png"));
    EXPECT_EQ(savefilename::proposal("untitled.csv"), "untitled.csv") << "relative to the working folder";
}

TEST(SaveFileName, SuffixIsAddedOnlyWhenMissing)
{
    // A name without a suffix gets ".csv"; any existing suffix, even another one, is kept; a dot
    // in a folder name is not a suffix; an empty answer stays empty.
    const std::pair<const char *, const char *> cases[] = {
        {"/tmp/a", "/tmp/a.csv"},          {"/tmp/a.csv", "/tmp/a.csv"}, {"/tmp/a.txt", "/tmp/a.txt"},
        {"/tmp/v1.2/data", "/tmp/v1.2/data.csv"}, {"", ""}};
    for (const auto &[chosen, expected] : cases)
        EXPECT_EQ(savefilename::withSuffix(chosen, "csv"), expected) << chosen;
}

// The injected asker stands in for the dialog, records what it is given and answers without a
// suffix, so ask must both mend the proposal and append "png".
TEST(SaveFileName, AskPassesTheQuestionOnAndMendsTheAnswer)
{
    QStringList seen;
    savefilename::setAskerForTesting([&](QWidget *, const QString &caption, const QString &proposed,
                                         const QString &filter) {
        seen << caption << proposed << filter;
        return QStringLiteral("/tmp/picture");
    });
    EXPECT_EQ(savefilename::ask(nullptr, "保存文件", "/no-such-folder-here/untitled.png", "Images (*.png *.xpm *.jpg)",
                                "png"),
              "/tmp/picture.png");
    EXPECT_EQ(seen, QStringList({"保存文件", QDir::home().filePath("untitled.png"), "Images (*.png *.xpm *.jpg)"}));
}

}  // namespace
