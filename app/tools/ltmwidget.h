#pragma once
// The long-time measurement: logs the latest polarisation result to a CSV file at a
// fixed interval for a set duration, on a timer of the GUI thread. The measurement
// goes on while the window is closed.

#include "ltmfile.h"
#include "polarcolumns.h"
#include "toolwindow.h"

#include <QDateTime>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Ui {
class LtmWidget;
}

class LtmWidget : public ToolWindow
{
    Q_OBJECT
public:
    // The sampling thread's latest converted record and the number of records it had
    // taken in by then (0: none yet); a higher count tells a new record.
    struct LatestRecord {
        PolarResult record;
        quint64 count = 0;
    };
    // None without a sampling thread.
    using RecordSource = std::function<std::optional<LatestRecord>()>;
    // Asks for a folder, starting at the given one; empty when cancelled.
    using FolderChooser = std::function<QString(QWidget *parent, const QString &start)>;
    using Clock = std::function<QDateTime()>;

    explicit LtmWidget(QWidget *parent);
    ~LtmWidget() override;

    // Without a source, or when it has no record, a tick does nothing at all.
    void setRecordSource(RecordSource source);
    void setFolderChooser(FolderChooser chooser);
    void setClock(Clock clock);

    bool isMeasuring() const { return measuring; }
    QString defaultFolder() const { return defaultDir; }

Q_SIGNALS:
    void signal_showMsg(const QString &message);
    void signalProgressChanged(int percent);
    void signalShowStatBarTips(bool visible);

public Q_SLOTS:
    void SlotOpenDirWin();
    void slot_saveMeasurementData();
    void on_pbMeasure_clicked(bool checked);
    // A lost connection ends a running measurement at its last real row; a new one
    // drops the rows held back for the old one.
    void slot_connectionStatusChanged(bool connected);

protected:
    void closeEvent(QCloseEvent *event) override;
    void retranslate() override;

private:
    void setupComboPopups();
    QString chosenPath() const;
    QString measureFile() const;
    polarcolumns::Selection chosenColumns() const;
    bool startMeasurement();
    void endMeasurement();
    void stopMeasurement();
    void finishMeasurement();
    void abortMeasurement(const QString &message);
    void refuseStart(const QString &message);
    void setInputsEnabled(bool enabled);
    std::vector<ltm::RowRun> rowsDue(const LatestRecord &latest);
    bool writeRows(const std::vector<ltm::RowRun> &rows, const QDate &today);

    std::unique_ptr<Ui::LtmWidget> ui;
    QString defaultDir;
    bool measuring = false;
    QTimer measureTimer;
    qint64 duration = 0;
    QDateTime startTime;
    // The folder and file name of the running measurement, fixed at its start.
    QString measureDir;
    QString measureName;
    polarcolumns::Selection measureColumns{};
    bool lastOpenFailed = false;
    // A tick that finds no new record repeats the last one in a row held back until a
    // newer record shows the instrument was still measuring; an end drops held rows.
    quint64 lastCount = 0;
    PolarResult heldRecord{};
    qint64 heldRows = 0;

    RecordSource recordSource;
    FolderChooser folderChooser;
    Clock clock;
};
