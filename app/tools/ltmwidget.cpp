// The long-time measurement window: inputs, start/stop, the per-tick row and progress.
#include "ltmwidget.h"

#include "ltmfile.h"
#include "ui_ltmwidget.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QListView>
#include <QStandardPaths>
#include <QStyledItemDelegate>

namespace {

// The Documents folder, or the home folder where there is none on disk.
QString documentsFolder()
{
    const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    if (!locations.isEmpty() && QFileInfo(locations.first()).isDir())
        return locations.first();
    return QDir::homePath();
}

QString askForFolder(QWidget *parent, const QString &start)
{
    return QFileDialog::getExistingDirectory(parent, QString(), start, QFileDialog::ShowDirsOnly);
}

}  // namespace

LtmWidget::LtmWidget(QWidget *parent)
    : ToolWindow(parent), ui(new Ui::LtmWidget), folderChooser(askForFolder),
      clock(&QDateTime::currentDateTime)
{
    ui->setupUi(this);
    applyFrame(ui->wgBack, ui->wgTitle);
    setStyleSheet(QString::fromLatin1(kDarkStyleSheet));
    setupComboPopups();

    defaultDir = documentsFolder();
    ui->leDir->setText(defaultDir);
    ui->lbProgress->hide();
    ui->progressBar->hide();

    connect(ui->pbClose, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->pbDir, &QPushButton::clicked, this, &LtmWidget::SlotOpenDirWin);
    connect(&measureTimer, &QTimer::timeout, this, &LtmWidget::slot_saveMeasurementData);
    connect(ui->progressBar, &QProgressBar::valueChanged, this, &LtmWidget::signalProgressChanged);
}

LtmWidget::~LtmWidget() = default;

void LtmWidget::setRecordSource(RecordSource source)
{
    recordSource = std::move(source);
}

void LtmWidget::setFolderChooser(FolderChooser chooser)
{
    folderChooser = std::move(chooser);
}

void LtmWidget::setClock(Clock newClock)
{
    clock = std::move(newClock);
}

// The drop-down lists are drawn by the style sheet alone: rounded, no native frame
// or shadow.
void LtmWidget::setupComboPopups()
{
    for (QComboBox *combo : findChildren<QComboBox *>()) {
        combo->setView(new QListView(combo));
        combo->setItemDelegate(new QStyledItemDelegate(combo));
        QWidget *popup = combo->view()->window();
        popup->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
        popup->setAttribute(Qt::WA_TranslucentBackground);
    }
}

QString LtmWidget::chosenPath() const
{
    return ui->leDir->text() + "/" + ui->leFileName->text();
}

QString LtmWidget::measureFile() const
{
    return measureDir + "/" + measureName;
}

polarcolumns::Selection LtmWidget::chosenColumns() const
{
    const QCheckBox *boxes[polarcolumns::kCount] = {ui->checkBox_Azimuth, ui->checkBox_DOP, ui->checkBox_Ellipticity,
                                                    ui->checkBox_Power,   ui->checkBox_S1,  ui->checkBox_S2,
                                                    ui->checkBox_S3};
    polarcolumns::Selection chosen{};
    for (int i = 0; i < polarcolumns::kCount; ++i)
        chosen[i] = boxes[i]->isChecked();
    return chosen;
}

void LtmWidget::SlotOpenDirWin()
{
    const QString folder = folderChooser(this, defaultDir);
    if (!folder.isEmpty())
        ui->leDir->setText(folder);
}

void LtmWidget::on_pbMeasure_clicked(bool checked)
{
    if (checked)
        startMeasurement();
    else
        stopMeasurement();
}

void LtmWidget::refuseStart(const QString &message)
{
    Q_EMIT signal_showMsg(message);
    ui->pbMeasure->setChecked(false);
}

bool LtmWidget::startMeasurement()
{
    const QString path = chosenPath();
    if (QFileInfo::exists(path)) {
        refuseStart(tr("文件已存在，请重新设置文件路径"));
        return false;
    }
    // Rows could never be written: the folder is not created.
    if (!QFileInfo(ui->leDir->text()).isDir()) {
        refuseStart(tr("目录不存在，请重新设置文件路径"));
        return false;
    }
    const std::optional<int> interval = ltm::intervalMs(ui->sbFreq->value(), ui->cbFreqUnit->currentIndex());
    if (!interval) {
        refuseStart(tr("测量间隔超出范围，请重新设置"));
        return false;
    }

    ui->pbMeasure->setText(tr("停止测量"));
    setInputsEnabled(false);
    measuring = true;
    measureDir = ui->leDir->text();
    measureName = ui->leFileName->text();
    measureColumns = chosenColumns();
    lastOpenFailed = false;
    lastCount = 0;
    heldRows = 0;
    measureTimer.setTimerType(Qt::PreciseTimer);
    duration = ltm::durationMs(ui->sbElapse->value(), ui->cbElapseUnit->currentIndex());
    startTime = clock();
    measureTimer.setSingleShot(false);
    measureTimer.start(*interval);

    ui->lbProgress->show();
    ui->progressBar->show();
    resize(minimumSizeHint());
    return true;
}

// What every end of a measurement does: no more rows, and a start offered again.
void LtmWidget::endMeasurement()
{
    measureTimer.stop();
    measuring = false;
    heldRows = 0;
    ui->pbMeasure->setText(tr("开始测量"));
    setInputsEnabled(true);
}

void LtmWidget::stopMeasurement()
{
    endMeasurement();
    ui->lbProgress->hide();
    ui->progressBar->hide();
    resize(minimumSizeHint());
}

// The end of the duration: the progress row stays, at 100.
void LtmWidget::finishMeasurement()
{
    ui->progressBar->setValue(100);
    endMeasurement();
    ui->pbMeasure->setChecked(false);
}

// An end forced by a fault: as the button's stop, with the progress back at 0 and
// hidden from the status bar too, and one message.
void LtmWidget::abortMeasurement(const QString &message)
{
    stopMeasurement();
    ui->pbMeasure->setChecked(false);
    ui->progressBar->setValue(0);
    Q_EMIT signalShowStatBarTips(false);
    Q_EMIT signal_showMsg(message);
}

void LtmWidget::slot_connectionStatusChanged(bool connected)
{
    if (!measuring)
        return;
    if (connected)
        heldRows = 0;
    else
        abortMeasurement(tr("设备连接已断开，长时间测量已停止"));
}

void LtmWidget::setInputsEnabled(bool enabled)
{
    const QList<QWidget *> inputs = {ui->checkBox_Azimuth, ui->checkBox_DOP, ui->checkBox_Ellipticity,
                                     ui->checkBox_Power,   ui->checkBox_S1,  ui->checkBox_S2,
                                     ui->checkBox_S3,      ui->pbDir,        ui->leDir,
                                     ui->leFileName,       ui->sbElapse,     ui->cbElapseUnit,
                                     ui->sbFreq,           ui->cbFreqUnit};
    for (QWidget *input : inputs)
        input->setEnabled(enabled);
}

void LtmWidget::slot_saveMeasurementData()
{
    if (!measuring)
        return;
    const std::optional<LatestRecord> latest = recordSource ? recordSource() : std::nullopt;
    if (!latest)
        return;
    const QDateTime now = clock();
    const std::vector<ltm::RowRun> rows = rowsDue(*latest);
    if (!rows.empty() && !writeRows(rows, now.date()))
        return;

    if (startTime.addMSecs(duration) < now) {
        finishMeasurement();
        return;
    }
    ui->progressBar->setValue(ltm::progressPercent(startTime.msecsTo(now), duration));
}

// The rows this tick may write. Without a new record since the last tick there are
// none yet: the tick's row repeats the last record and is held back. A new record
// brings the held rows and its own.
std::vector<ltm::RowRun> LtmWidget::rowsDue(const LatestRecord &latest)
{
    if (latest.count <= lastCount) {
        if (latest.count > 0) {
            heldRecord = latest.record;
            ++heldRows;
        }
        return {};
    }
    std::vector<ltm::RowRun> rows;
    if (heldRows > 0)
        rows.push_back({heldRecord, heldRows});
    rows.push_back({latest.record, 1});
    heldRows = 0;
    lastCount = latest.count;
    return rows;
}

// False when a failed write has ended the measurement. A file that cannot be opened
// (its folder gone, locked) costs the tick's rows and is reported once per streak;
// the measurement goes on, so rows resume when it can be opened again.
bool LtmWidget::writeRows(const std::vector<ltm::RowRun> &rows, const QDate &today)
{
    const ltm::Append result = ltm::appendRows(measureFile(), measureColumns, rows, today);
    const QString failed = tr("测量数据写入失败：%1").arg(measureFile());
    if (result == ltm::Append::WriteFailed) {
        abortMeasurement(failed);
        return false;
    }
    const bool openFailed = result == ltm::Append::NotOpened;
    if (openFailed && !lastOpenFailed)
        Q_EMIT signal_showMsg(failed);
    lastOpenFailed = openFailed;
    return true;
}

void LtmWidget::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    Q_EMIT signalShowStatBarTips(measuring);
}

void LtmWidget::retranslate()
{
    ui->retranslateUi(this);
    // A running measurement keeps showing its own file and state.
    if (measuring) {
        ui->leDir->setText(measureDir);
        ui->leFileName->setText(measureName);
        ui->pbMeasure->setText(tr("停止测量"));
    }
}
