#pragma once
// The frame shared by the application's tool windows: a frameless, translucent,
// application-modal top-level window whose panel wgBack carries a grey shadow and
// whose title bar wgTitle drags it.

#include <QPoint>
#include <QWidget>

class ToolWindow : public QWidget
{
    Q_OBJECT
public:
    // The style sheet of the long-time measurement and the alignment tool.
    static const char *const kDarkStyleSheet;

    // Moves the window to the middle of the other widget's geometry, then shows it.
    void showCentredOver(const QWidget *over);

protected:
    explicit ToolWindow(QWidget *parent);

    // Turns this widget into a tool window; call after the form is set up.
    void applyFrame(QWidget *back, QWidget *title);
    // Sets the form's texts again; called on a language change.
    virtual void retranslate() = 0;

    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *titleBar = nullptr;
    bool dragging = false;
    QPoint dragOffset;
};
