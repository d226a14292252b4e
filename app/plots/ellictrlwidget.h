#pragma once
// The ellipse panel of the main window's left column: a title row with an expand
// button above the ellipse drawing.

#include <QWidget>

class EllipseWidget;

namespace Ui {
class ElliCtrlWidget;
}

class ElliCtrlWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ElliCtrlWidget(QWidget *parent = nullptr);
    ~ElliCtrlWidget() override;

    // The drawing: the sampling thread's receiver of the ellipse values.
    EllipseWidget *ellipseWidget() const;
    // GUI thread: recompute the ellipse from the stored values and repaint.
    void updateEllipse();
    // The expand button's state and image for a layout the window chose itself; its
    // next click then asks for the opposite of what is shown. Emits nothing.
    void showExpanded(bool expanded);

Q_SIGNALS:
    void SigElliExpand(bool bExpand);

protected:
    void changeEvent(QEvent *event) override;

private:
    Ui::ElliCtrlWidget *ui;
};
