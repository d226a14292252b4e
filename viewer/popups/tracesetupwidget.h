// The trace settings pop-up: trace length, line width and dot size. OK sends the
// settings to the sphere; Cancel, or a click elsewhere, forgets what was changed.
#pragma once

#include "popupwindow.h"

class QComboBox;

namespace Ui {
class TraceSetupWidget;
}

class TraceSetupWidget : public PopupWindow
{
    Q_OBJECT

public:
    explicit TraceSetupWidget(QWidget *parent = nullptr);
    ~TraceSetupWidget() override;

    // The confirmed settings.
    int length() const { return m_length; }
    int lineSize() const { return m_lineSize; }
    int dotSize() const { return m_dotSize; }

Q_SIGNALS:
    void signalUpdateTraceSettings(int length, int lineSize, int dotSize);

private Q_SLOTS:
    void on_pbOK_clicked();
    void on_pbCancle_clicked();

protected:
    void showEvent(QShowEvent *event) override;
    void retranslate() override;

private:
    static void fillSizeCombo(QComboBox *combo, int current);
    static int sizeToComboIndex(int value);

    Ui::TraceSetupWidget *ui;
    int m_length = 200;
    int m_lineSize = 4;
    int m_dotSize = 4;
};
