// The trace settings pop-up and its size choices.
#include "tracesetupwidget.h"

#include "ui_tracesetupwidget.h"

#include <QIcon>

#include <algorithm>
#include <iterator>

namespace {

// Both combo boxes offer these, in this order.
struct SizeChoice
{
    const char *name;
    int value;
};
// Each value is stored as its item's data, which on_pbOK_clicked reads back; the list order is the
// combo index.
constexpr SizeChoice kSizeChoices[] = {{"Invisible", 0}, {"Thin", 2}, {"Normal", 4}, {"Bold", 8}};
// Index of "Normal" (4), the fallback for a size not in the list.
constexpr int kNormalIndex = 2;

// Linear search; a value not listed, such as 3, gives -1.
int indexOfSize(int value)
{
    for (int i = 0; i < static_cast<int>(std::size(kSizeChoices)); ++i)
        if (kSizeChoices[i].value == value)
            return i;
    return -1;
}

}  // namespace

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
    for (const SizeChoice &choice : kSizeChoices)
        combo->addItem(QIcon(), choice.name, choice.value);
    // Unlike sizeToComboIndex, an unlisted current size falls back to index 0 here.
    combo->setCurrentIndex(std::max(indexOfSize(current), 0));
}

int TraceSetupWidget::sizeToComboIndex(int value)
{
    const int index = indexOfSize(value);
    return index >= 0 ? index : kNormalIndex;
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
    // currentData yields the stored size, so the signal carries sizes such as 4, not indexes.
    m_lineSize = ui->cbTraceWidth->currentData().toInt();
    m_dotSize = ui->cbTraceDots->currentData().toInt();
    Q_EMIT signalUpdateTraceSettings(m_length, m_lineSize, m_dotSize);
    close();
}

void TraceSetupWidget::on_pbCancle_clicked()
{
    // Nothing is stored: the next showEvent reloads the confirmed settings over any edits.
    close();
}
