// The main window's record table with its CSV export, the screenshot and the help
// window.
#include "mainwidget.h"
#include "ui_mainwidget.h"

#include "helpwidget.h"
#include "ltmwidget.h"
#include "polarcolumns.h"
#include "recordcsv.h"
#include "savefilename.h"
#include "stkthread.h"

#include <QDate>
#include <QFileInfo>
#include <QHeaderView>
#include <QPixmap>
#include <QSaveFile>
#include <QScreen>

#include <array>

namespace {

struct ColumnBox {
    QCheckBox *box;
    // None for Power: that column is always shown, its box only chooses what is exported.
    void (MainWidget::*showColumn)(bool);
};

// The table's column boxes, in column order.
std::array<ColumnBox, polarcolumns::kCount> columnBoxes(Ui::MainWidget *ui)
{
    return {{{ui->checkBox_Azimuth, &MainWidget::on_checkBox_Azimuth_toggled},
             {ui->checkBox_DOP, &MainWidget::on_checkBox_DOP_toggled},
             {ui->checkBox_Ellipticity, &MainWidget::on_checkBox_Ellipticity_toggled},
             {ui->checkBox_Power, nullptr},
             {ui->checkBox_S1, &MainWidget::on_checkBox_S1_toggled},
             {ui->checkBox_S2, &MainWidget::on_checkBox_S2_toggled},
             {ui->checkBox_S3, &MainWidget::on_checkBox_S3_toggled}}};
}

}  // namespace

void MainWidget::setupRecordTable()
{
    QTableWidget *table = ui->tableWidget_recordData;
    table->verticalHeader()->setVisible(true);
    QHeaderView *header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setSectionResizeMode(0, QHeaderView::Interactive);
    header->resizeSection(0, 100);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connectColumnBoxes();
}

// The boxes that show or hide a column, all but Power's.
void MainWidget::setColumnBoxesVisible(bool visible)
{
    for (const ColumnBox &column : columnBoxes(ui)) {
        if (column.showColumn)
            column.box->setVisible(visible);
    }
}

// The form connects the column slots by name to the first box of that name it finds:
// the long-time measurement's, made inside the control menu before the table page.
// The slots belong to the table's own boxes.
void MainWidget::connectColumnBoxes()
{
    for (QCheckBox *box : ui->wgCtrlMenu->longTimeMeasurement()->findChildren<QCheckBox *>())
        disconnect(box, nullptr, this, nullptr);
    for (const ColumnBox &column : columnBoxes(ui)) {
        if (column.showColumn)
            connect(column.box, &QCheckBox::toggled, this, column.showColumn, Qt::UniqueConnection);
    }
}

void MainWidget::on_spinBox_avg_valueChanged(int count)
{
    ui->wgCtrlMenu->stkThread()->setAverageCount(count);
}

void MainWidget::on_pushButton_addDataRow_clicked()
{
    const PolarResult average = ui->wgCtrlMenu->stkThread()->averagedRecord();
    QTableWidget *table = ui->tableWidget_recordData;
    const int row = table->rowCount();
    table->insertRow(row);
    for (int column = 0; column < polarcolumns::kCount; ++column) {
        auto *item = new QTableWidgetItem(polarcolumns::valueText(polarcolumns::value(average, column)));
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        table->setItem(row, column, item);
    }
}

void MainWidget::on_pushButton_deleteDataRow_clicked()
{
    const int row = ui->tableWidget_recordData->currentRow();
    if (row >= 0)
        ui->tableWidget_recordData->removeRow(row);
}

void MainWidget::on_pushButton_clearDataTable_clicked()
{
    while (ui->tableWidget_recordData->rowCount() > 0)
        ui->tableWidget_recordData->removeRow(0);
}

void MainWidget::on_pushButton_exportDataTable_clicked()
{
    const QString path =
        savefilename::ask(this, tr("保存文件"), QStringLiteral("untitled.csv"), tr("*.csv"), QStringLiteral("csv"));
    if (path.isEmpty())
        return;
    polarcolumns::Selection chosen{};
    const auto boxes = columnBoxes(ui);
    for (int column = 0; column < polarcolumns::kCount; ++column)
        chosen[column] = boxes[column].box->isChecked();
    const QTableWidget *table = ui->tableWidget_recordData;
    QVector<QStringList> rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < polarcolumns::kCount; ++column) {
            const QTableWidgetItem *item = table->item(row, column);
            cells << (item ? item->text() : QString());
        }
        rows << cells;
    }
    // The earlier file stays until the new one is complete; a failure is said.
    if (!recordcsv::write(path, chosen, rows, QDate::currentDate()))
        ui->wgStatusBar->slot_showMessage(tr("文件保存%1,%2").arg(tr("失败"), path));
}

void MainWidget::setColumnShown(int column, bool shown)
{
    ui->tableWidget_recordData->setColumnHidden(column, !shown);
}

// The Power column is always shown: its box only chooses what is exported.
void MainWidget::on_checkBox_Azimuth_toggled(bool checked) { setColumnShown(0, checked); }
void MainWidget::on_checkBox_DOP_toggled(bool checked) { setColumnShown(1, checked); }
void MainWidget::on_checkBox_Ellipticity_toggled(bool checked) { setColumnShown(2, checked); }
void MainWidget::on_checkBox_S1_toggled(bool checked) { setColumnShown(4, checked); }
void MainWidget::on_checkBox_S2_toggled(bool checked) { setColumnShown(5, checked); }
void MainWidget::on_checkBox_S3_toggled(bool checked) { setColumnShown(6, checked); }

void MainWidget::slot_grabScreenShot()
{
    // Whatever is on screen over the window's area, the embedded sphere included.
    const QPoint topLeft = mapToGlobal(QPoint(0, 0));
    const QPixmap picture = screen()->grabWindow(0, topLeft.x(), topLeft.y(), width(), height());
    const QString path = savefilename::ask(this, tr("保存文件"), QStringLiteral("/data/untitled.png"),
                                           tr("Images (*.png *.xpm *.jpg)"), QStringLiteral("png"));
    if (path.isEmpty())
        return;
    // Written beside and renamed over: a failed save leaves an earlier file as it was.
    QSaveFile file(path);
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    const bool saved =
        file.open(QIODevice::WriteOnly) && picture.save(&file, format.constData()) && file.commit();
    ui->wgStatusBar->slot_showMessage(tr("文件保存%1,%2").arg(saved ? tr("成功") : tr("失败"), path));
}

void MainWidget::slot_showHelpWindow()
{
    helpWidget->showCentredOver(this);
}
