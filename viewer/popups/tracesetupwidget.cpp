// The trace settings pop-up and its size choices.
#include "tracesetupwidget.h"

#include "ui_tracesetupwidget.h"

#include <QIcon>

TraceSetupWidget::TraceSetupWidget(QWidget *parent)
    : PopupWindow(parent)
    , ui(new Ui::TraceSetupWidget)
{
    ui->setupUi(this);
    fillSizeCombo(ui->cbTraceWidth, m_lineSize);
    fillSizeCombo(ui->cbTraceDots, m_dotSize);
}

TraceSetupWidget::~TraceSetupWidget()
{
    delete ui;
}

void TraceSetupWidget::fillSizeCombo(QComboBox *combo, int current)
{
    combo->clear();
    combo->addItem(QIcon(), "Invisible", 0);
    combo->addItem(QIcon(), "Thin", 2);
    combo->addItem(QIcon(), "Normal", 4);
    combo->addItem(QIcon(), "Bold", 8);
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemData(i).toInt() == current) {
            combo->setCurrentIndex(i);
            break;
        }
    }
}

int TraceSetupWidget::sizeToComboIndex(int value)
{
    switch (value) {
    case 0:
        return 0;
    case 2:
        return 1;
    case 8:
        return 3;
    default:
        return 2;
    }
}

void TraceSetupWidget::showEvent(QShowEvent *event)
{
    PopupWindow::showEvent(event);
    // Opens with the confirmed settings: whatever was changed and cancelled is gone.
    ui->sbTraceLength->setValue(m_length);
    ui->cbTraceWidth->setCurrentIndex(sizeToComboIndex(m_lineSize));
    ui->cbTraceDots->setCurrentIndex(sizeToComboIndex(m_dotSize));
}

void TraceSetupWidget::retranslate()
{
    ui->retranslateUi(this);
}

void TraceSetupWidget::on_pbOK_clicked()
{
    m_length = ui->sbTraceLength->value();
    m_lineSize = ui->cbTraceWidth->currentData().toInt();
    m_dotSize = ui->cbTraceDots->currentData().toInt();
    Q_EMIT signalUpdateTraceSettings(m_length, m_lineSize, m_dotSize);
    close();
}

void TraceSetupWidget::on_pbCancle_clicked()
{
    close();
}
