#pragma once
// The menu of the file button: one entry that ends the application.

#include <QMenu>

class FileMenu : public QMenu
{
    Q_OBJECT
public:
    explicit FileMenu(QWidget *parent = nullptr);

    QAction *quitAction() const { return quit; }

public Q_SLOTS:
    void SlotQuit();

private:
    QAction *quit;
};
