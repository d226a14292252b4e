// The help window: version texts and the three links.
#include "helpwidget.h"

#include "ui_helpwidget.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
#define ZV_OPEN_WITH_XDG_OPEN
#include "detachedprocess.h"
#include <QStandardPaths>
#else
#include <QDesktopServices>
#include <QUrl>
#endif

#include <functional>

const char *const HelpWidget::kManualHref = "/help/偏振测量仪用户手册.pdf";
const char *const HelpWidget::kSdkHref = "/help/SDK";
const char *const HelpWidget::kWebAddress = "https://polarimeter.example.org";

namespace {

QString linkFormat(const char *href)
{
    return QStringLiteral("<a style='color: gray; text-decoration: underline' href = %1>%2</a>")
        .arg(QString::fromUtf8(href), QStringLiteral("%1"));
}

#ifdef ZV_OPEN_WITH_XDG_OPEN
// Qt hands a file to xdg-open detached and reports success whatever xdg-open then finds
// (a desktop without a handler answers "no method available"), so xdg-open is run here,
// where its exit status can be seen. It is spawned, not forked, as the viewer is: a
// forked child of this threaded program can deadlock before it reaches xdg-open.
void startOpener(const QString &path, const std::shared_ptr<OpenFailureRelay> &relay,
                 const std::function<void()> &failed)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    const auto ended = [relay, failed](int status) {
        if (status != 0)
            relay->post(failed);
    };
    if (opener.isEmpty() || startDetachedProcess(opener, {path}, ended) < 0)
        failed();
}
#else
void startOpener(const QString &path, const std::shared_ptr<OpenFailureRelay> &,
                 const std::function<void()> &failed)
{
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        failed();
}
#endif

}  // namespace

void OpenFailureRelay::post(const std::function<void()> &call)
{
    // Held while posting: the window cannot go in between, and a call posted before it
    // goes is dropped with it.
    QMutexLocker lock(&mutex);
    if (receiver)
        QMetaObject::invokeMethod(receiver, call, Qt::QueuedConnection);
}

void OpenFailureRelay::close()
{
    QMutexLocker lock(&mutex);
    receiver = nullptr;
}

HelpWidget::HelpWidget(QWidget *parent) : ToolWindow(parent), ui(new Ui::HelpWidget)
{
    ui->setupUi(this);
    applyFrame(ui->wgBack, ui->wgTitle);
    ui->lbVersion->setText(versionText(QCoreApplication::applicationVersion()));
    ui->lbLearnMore->setOpenExternalLinks(true);
    applyLinkFormats();

    connect(ui->pbClose, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->lbManual, &QLabel::linkActivated, this, &HelpWidget::SlotLinkActivated);
    connect(ui->lbCplusSdk, &QLabel::linkActivated, this, &HelpWidget::SlotLinkActivated);
}

HelpWidget::~HelpWidget()
{
    openFailures->close();
}

QString HelpWidget::versionText(const QString &applicationVersion)
{
    const int lastDot = applicationVersion.lastIndexOf(QLatin1Char('.'));
    return QStringLiteral("V%1").arg(lastDot < 0 ? applicationVersion : applicationVersion.left(lastDot));
}

void HelpWidget::applyLinkFormats()
{
    ui->lbManual->setText(linkFormat(kManualHref).arg(ui->lbManual->text()));
    ui->lbCplusSdk->setText(linkFormat(kSdkHref).arg(ui->lbCplusSdk->text()));
    ui->lbLearnMore->setText(linkFormat(kWebAddress).arg(ui->lbLearnMore->text()));
}

void HelpWidget::slot_showDevVersion(const QString &version)
{
    ui->lbVersion_Dev->setText(version);
}

void HelpWidget::SlotLinkActivated(const QString &href)
{
    const QString path = QCoreApplication::applicationDirPath() + href;
    ui->lbOpenFailed->clear();
    if (!QFileInfo::exists(path)) {
        showOpenFailed(tr("文件不存在：%1"), path);
        return;
    }
    startOpener(path, openFailures, [this, path] { showOpenFailed(tr("文件打开失败：%1"), path); });
}

void HelpWidget::showOpenFailed(const QString &message, const QString &path)
{
    ui->lbOpenFailed->setText(message.arg(QDir::toNativeSeparators(path)));
}

void HelpWidget::retranslate()
{
    ui->retranslateUi(this);
    applyLinkFormats();
}
