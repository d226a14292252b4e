// The help window: version texts and the three links.
#include "helpwidget.h"

#include "ui_helpwidget.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

const char *const HelpWidget::kManualHref = "/help/偏振测量仪用户手册.pdf";
const char *const HelpWidget::kSdkHref = "/help/SDK";
const char *const HelpWidget::kWebAddress = "https://polarimeter.example.org";

namespace {

QString linkFormat(const char *href)
{
    return QStringLiteral("<a style='color: gray; text-decoration: underline' href = %1>%2</a>")
        .arg(QString::fromUtf8(href), QStringLiteral("%1"));
}

}  // namespace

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

HelpWidget::~HelpWidget() = default;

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
    QDesktopServices::openUrl(QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + href));
}

void HelpWidget::retranslate()
{
    ui->retranslateUi(this);
    applyLinkFormats();
}
