// The viewer's pop-ups: frameless top-level windows with a translucent background whose
// rounded look comes from their style sheet; each closes when it loses activation.
#pragma once

#include <QWidget>

class PopupWindow : public QWidget
{
    Q_OBJECT

public:
    explicit PopupWindow(QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    // Sets the form's texts again after a change of language.
    virtual void retranslate() {}
};
