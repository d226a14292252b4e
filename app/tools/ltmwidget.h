#pragma once
// The long-time measurement: logs the latest polarisation result to a CSV file at a
// fixed interval for a set duration, on a timer of the GUI thread. The measurement
// goes on while the window is closed.

#include "polarcolumns.h"
#include "toolwindow.h"

#include <QDateTime>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class LtmWidget;
}

class LtmWidget : public ToolWindow
{
    Q_OBJECT
public:
    // The latest converted record of the sampling thread; none without a sampling thread.
    using RecordSource = std::function<std::optional<PolarResult>()>;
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
    void refuseStart(const QString &message);
    void setInputsEnabled(bool enabled);
    void reportWriteResult(bool written);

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
    bool lastWriteFailed = false;

    RecordSource recordSource;
    FolderChooser folderChooser;
    Clock clock;
};
