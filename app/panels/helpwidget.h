#pragma once
// The help window: application and firmware versions, links to the manual and the SDK
// folder beside the program, and the project's web page.

#include "toolwindow.h"

#include <QMutex>

#include <functional>
#include <memory>

namespace Ui {
class HelpWidget;
}

// Hands an opener's failure, told on a background thread, to the window's thread, and
// nothing once the window has gone.
class OpenFailureRelay
{
public:
    explicit OpenFailureRelay(QObject *receiver) : receiver(receiver) {}
    void post(const std::function<void()> &call);
    void close();

private:
    QMutex mutex;
    QObject *receiver;
};

class HelpWidget : public ToolWindow
{
    Q_OBJECT
public:
    // Where the manual and the SDK lie, below the program's folder.
    static const char *const kManualHref;
    static const char *const kSdkHref;
    static const char *const kWebAddress;

    explicit HelpWidget(QWidget *parent);
    ~HelpWidget() override;

    // "V1.3.6" for 1.3.6.0: the version cut before its last dot.
    static QString versionText(const QString &applicationVersion);

public Q_SLOTS:
    void slot_showDevVersion(const QString &version);
    // Opens the file or folder at the program's folder + href with the desktop's handler;
    // a missing one, or a handler that fails, is told in the window with the full path.
    void SlotLinkActivated(const QString &href);

protected:
    void retranslate() override;

private:
    void applyLinkFormats();
    void showOpenFailed(const QString &message, const QString &path);

    std::unique_ptr<Ui::HelpWidget> ui;
    const std::shared_ptr<OpenFailureRelay> openFailures = std::make_shared<OpenFailureRelay>(this);
};
