#pragma once
// The application's one top-level window: title bar, control menu, read-out and ellipse
// column, curve and table pages, status bar; moves new samples into the plots every 50 ms.

#include <QPoint>
#include <QPointer>
#include <QWidget>

class FramelessWindow;
class QTimer;
namespace Ui {
class MainWidget;
}

class MainWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 50;
    // Every 11th connected tick refreshes speed and level on the status bar.
    static constexpr int kStatusEveryTicks = 10;
    static constexpr int kCollapsedColumnWidth = 350;

    explicit MainWidget(QWidget *parent = nullptr);
    ~MainWidget() override;

    Ui::MainWidget *form() const { return ui; }

public Q_SLOTS:
    void SlotShowMax();
    void SlotClose();
    void SlotElliExpand(bool bExpand);
    void SlotCurveWidget();
    void SlotTableWidget();
    void SlotRefreshWidget();
    void slot_showDevSerialNum(QString serial);

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void init();
    void connectPanels();
    void showTabPage(QWidget *page);
    void setColumnBoxesVisible(bool visible);

    Ui::MainWidget *ui;
    QPoint dragStart;
    bool dragging = false;
    QTimer *refreshTimer = nullptr;
    // The viewer's window wrapped into the left column; none until the viewer joins.
    QPointer<QWidget> sphereContainer;
    FramelessWindow *frameless = nullptr;
    int statusTicks = 0;
};
