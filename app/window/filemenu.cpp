// The menu of the file button.
#include "filemenu.h"

#include <QCoreApplication>

namespace {
// Applies to this menu only; the width pins it at 130 pixels, and each item is 30 pixels high.
const char *const kStyle =
    "QMenu { color: white; background-color: rgb(83, 83, 83); border: none; padding: 0px; width: 130px; }"
    "QMenu::item { height: 30px; padding-left: 8px; }"
    "QMenu::item:selected { background-color: rgb(69, 69, 69); }"
    "QMenu::icon { padding-left: 10px; }";
}

FileMenu::FileMenu(QWidget *parent) : QMenu(parent)
{
    setStyleSheet(QString::fromLatin1(kStyle));
    // Kept in quit so the owner can reach the action through quitAction.
    quit = addAction(QIcon(QStringLiteral(":/image/quit.png")), tr("退出"));
    connect(quit, &QAction::triggered, this, &FileMenu::SlotQuit);
}

void FileMenu::SlotQuit()
{
    // Ends the event loop; the main window is then destroyed when main leaves its scope.
    QCoreApplication::quit();
}
