// Ellipse panel: form, expand signal and the refresh of its drawing.
#include "ellictrlwidget.h"

#include "ellipsewidget.h"
#include "ui_ellictrlwidget.h"

#include <QEvent>

ElliCtrlWidget::ElliCtrlWidget(QWidget *parent) : QWidget(parent), ui(new Ui::ElliCtrlWidget)
{
    ui->setupUi(this);
    // The button's clicked(bool) is forwarded as the signal itself, so SigElliExpand carries the
    // button's new checked state.
    connect(ui->pbElliExpand, &QPushButton::clicked, this, &ElliCtrlWidget::SigElliExpand);
}

ElliCtrlWidget::~ElliCtrlWidget()
{
    delete ui;
}

EllipseWidget *ElliCtrlWidget::ellipseWidget() const
{
    return ui->wgEllipse;
}

void ElliCtrlWidget::updateEllipse()
{
    // setEllipse only stores values, so the geometry is recomputed from the current size before
    // repainting; without this the old ellipse would stay until the next resize.
    ui->wgEllipse->updateGeometryFor(ui->wgEllipse->size());
    ui->wgEllipse->update();
}

void ElliCtrlWidget::showExpanded(bool expanded)
{
    ui->pbElliExpand->setChecked(expanded);  // clicked is not emitted
}

void ElliCtrlWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QWidget::changeEvent(event);
}
