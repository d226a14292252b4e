#pragma once
// The application's one top-level window: title bar, control menu, read-out and ellipse
// column, curve and table pages, status bar; moves new samples into the plots every 50 ms.

#include <QPoint>
#include <QPointer>
#include <QWidget>

class ErModeWidget;
class HelpWidget;
class IpcServer;
class QLabel;
class QMoveEvent;
class QThread;
class QTimer;
class QWindow;
namespace Ui {
class MainWidget;
}
enum class ViewerTrouble;

class MainWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 50;
    // Every 11th connected tick refreshes speed and level on the status bar.
    static constexpr int kStatusEveryTicks = 10;
    static constexpr int kCollapsedColumnWidth = 350;

    explicit MainWidget(QWidget *parent = nullptr);
    // A main window whose viewer already runs as viewerPid: none is started, and only
    // that process may join.
    explicit MainWidget(qint64 viewerPid, QWidget *parent = nullptr);
    ~MainWidget() override;

    Ui::MainWidget *form() const { return ui; }
    HelpWidget *helpWindow() const { return helpWidget; }
    ErModeWidget *erPanel() const { return erModeWidget; }
    IpcServer *viewerServer() const { return ipcServer; }

Q_SIGNALS:
    // Where the sphere area lies, for the viewer's pop-ups (sent as MsgSpherePos).
    void signalSphereWidgetPosition(int inAppX, int inAppY, int onScreenX, int onScreenY,
                                    int width, int height);

public Q_SLOTS:
    // The viewer's window and the left column's layouts (mainwidget_viewer.cpp).
    void SlotShowWindow(int nWinId);
    void SlotSphExpand(bool bExpand);
    void SlotEnterErMode();
    void SlotExitErMode();

    void SlotShowMax();
    void SlotClose();
    void SlotElliExpand(bool bExpand);
    void SlotCurveWidget();
    void SlotTableWidget();
    void SlotRefreshWidget();
    void slot_showDevSerialNum(QString serial);
    void slot_grabScreenShot();
    void slot_showHelpWindow();

    // The record table page, connected by name by the form.
    void on_spinBox_avg_valueChanged(int count);
    void on_pushButton_addDataRow_clicked();
    void on_pushButton_deleteDataRow_clicked();
    void on_pushButton_clearDataTable_clicked();
    void on_pushButton_exportDataTable_clicked();
    void on_checkBox_Azimuth_toggled(bool checked);
    void on_checkBox_DOP_toggled(bool checked);
    void on_checkBox_Ellipticity_toggled(bool checked);
    void on_checkBox_S1_toggled(bool checked);
    void on_checkBox_S2_toggled(bool checked);
    void on_checkBox_S3_toggled(bool checked);

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    // The link to the viewer (mainwidget_viewer.cpp): the server on its own thread.
    void startViewerLink();
    void endViewerLink();
    void sendSpherePosition();
    void releaseSphereWindow();
    void removeSphereContainer();
    void placeInSphereArea(QWidget *widget);
    bool isViewerWindow(quint32 id) const;
    void showViewerTrouble(ViewerTrouble why);
    void showSphereNotice(const QString &text);
    void removeSphereNotice();
    void setErLayout(bool on);
    // Hides or shows the read-out, ellipse and tab panels and limits the left column's
    // width; standIn, when given, is shown exactly while the panels are hidden.
    void arrangeColumn(bool panelsHidden, int columnMaxWidth, QWidget *standIn = nullptr);
    void placeErPanel();
    void connectErPanel();

    void init();
    void connectPanels();
    void showTabPage(QWidget *page);
    void setColumnBoxesVisible(bool visible);
    void setupRecordTable();
    void connectColumnBoxes();
    void setColumnShown(int column, bool shown);

    Ui::MainWidget *ui;
    // The extinction-ratio panel, left of the left column; shown only in ER mode.
    ErModeWidget *erModeWidget = nullptr;
    HelpWidget *helpWidget = nullptr;
    QPoint dragStart;
    bool dragging = false;
    QTimer *refreshTimer = nullptr;
    IpcServer *ipcServer = nullptr;
    QThread *ipcThread = nullptr;
    // The viewer's window wrapped into the left column; none until the viewer joins.
    QPointer<QWindow> sphereWindow;
    QPointer<QWidget> sphereContainer;
    // Stands in the sphere's place while there is no viewer, saying why.
    QPointer<QLabel> sphereNotice;
    // The viewer given to the constructor, or 0: the server starts one.
    const qint64 runningViewerPid = 0;
    int statusTicks = 0;
};
