// The tool-window frame: window flags, drop shadow, title-bar dragging, re-translation.
#include "toolwindow.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>

// The id selectors (#wgBack, #wgTitle, #pbClose) reach only widgets with exactly those object
// names. The type selectors after them style every other control of the window's content.
const char *const ToolWindow::kDarkStyleSheet =
    "#wgBack {\n"
    "\tbackground-color: #1D1E21;\n"
    "\tborder-radius: 10px;\n"
    "}\n"
    "#wgTitle {\n"
    "\tbackground-color: rgb(62, 65, 71);\n"
    "\tborder-top-left-radius: 9px;\n"
    "\tborder-top-right-radius: 9px;\n"
    "\tborder-bottom-left-radius: 0px;\n"
    "}\n"
    "#pbClose {\n"
    "\tborder-image: url(:/image2/button_close.png);\n"
    "\tborder-radius: 4px;\n"
    "}\n"
    "#pbClose:hover {\n"
    "\tbackground-color: rgb(180, 0, 0);\n"
    "}\n"
    // The content: light text on dark controls, rounded drop-down lists.
    "QLabel, QCheckBox {\n"
    "\tbackground: transparent;\n"
    "\tcolor: rgb(230, 230, 230);\n"
    "\tfont-size: 14px;\n"
    "}\n"
    "QLineEdit, QSpinBox, QDoubleSpinBox, QComboBox {\n"
    "\tbackground-color: #2D2E32;\n"
    "\tcolor: rgb(230, 230, 230);\n"
    "\tborder: 1px solid #3E4147;\n"
    "\tborder-radius: 4px;\n"
    "\tmin-height: 26px;\n"
    "\tpadding-left: 4px;\n"
    "}\n"
    "QCheckBox::indicator {\n"
    "\twidth: 16px;\n"
    "\theight: 16px;\n"
    "}\n"
    "QCheckBox::indicator:unchecked {\n"
    "\timage: url(:/image2/checkbox_unchecked.png);\n"
    "}\n"
    "QCheckBox::indicator:checked {\n"
    "\timage: url(:/image2/checkbox_checked.png);\n"
    "}\n"
    "QCheckBox:disabled, QLineEdit:disabled, QSpinBox:disabled, QDoubleSpinBox:disabled, QComboBox:disabled {\n"
    "\tcolor: rgb(120, 120, 120);\n"
    "}\n"
    "QComboBox::drop-down {\n"
    "\tborder: none;\n"
    "\twidth: 20px;\n"
    "}\n"
    "QComboBox::down-arrow {\n"
    "\timage: url(:/image2/combo_arrow.png);\n"
    "}\n"
    "QComboBox QAbstractItemView {\n"
    "\tbackground-color: #2D2E32;\n"
    "\tcolor: rgb(230, 230, 230);\n"
    "\tborder: 1px solid #3E4147;\n"
    "\tborder-radius: 6px;\n"
    "\toutline: none;\n"
    "\tselection-background-color: #3D3E45;\n"
    "}\n"
    "QSpinBox::up-button, QDoubleSpinBox::up-button, QSpinBox::down-button, QDoubleSpinBox::down-button {\n"
    "\tborder: none;\n"
    "\twidth: 16px;\n"
    "}\n"
    "QSpinBox::up-arrow, QDoubleSpinBox::up-arrow {\n"
    "\timage: url(:/image2/spin_up.png);\n"
    "}\n"
    "QSpinBox::down-arrow, QDoubleSpinBox::down-arrow {\n"
    "\timage: url(:/image2/spin_down.png);\n"
    "}\n"
    "QPushButton {\n"
    "\tbackground-color: #2D2E32;\n"
    "\tcolor: rgb(230, 230, 230);\n"
    "\tborder: none;\n"
    "\tborder-radius: 4px;\n"
    "\tmin-height: 26px;\n"
    "\tpadding: 0px 10px;\n"
    "}\n"
    "QPushButton:hover {\n"
    "\tbackground-color: #3D3E45;\n"
    "}\n"
    "QPushButton:pressed, QPushButton:checked {\n"
    "\tbackground-color: #17191C;\n"
    "}\n"
    "QProgressBar {\n"
    "\tbackground-color: #2D2E32;\n"
    "\tcolor: rgb(230, 230, 230);\n"
    "\tborder: none;\n"
    "\tborder-radius: 4px;\n"
    "\ttext-align: center;\n"
    "\tmin-height: 22px;\n"
    "}\n"
    "QProgressBar::chunk {\n"
    "\tbackground-color: rgb(50, 177, 108);\n"
    "\tborder-radius: 4px;\n"
    "}\n";

ToolWindow::ToolWindow(QWidget *parent) : QWidget(parent) {}

void ToolWindow::applyFrame(QWidget *back, QWidget *title)
{
    // Kept so that mousePressEvent starts a drag only for presses inside this widget's geometry.
    titleBar = title;
    // Frameless removes the native title bar, which is why the window drags itself. Qt::Window
    // makes it a top-level window even though it has a parent.
    setWindowFlag(Qt::FramelessWindowHint, true);
    setWindowFlag(Qt::Window, true);
    // Leaves the area outside wgBack's rounded corners transparent, so the corners and the shadow
    // around them show.
    setAttribute(Qt::WA_TranslucentBackground);
    // While it is shown, it blocks input to every other window of the application.
    setWindowModality(Qt::ApplicationModal);

    // Owned by this window. Offset 0,0 spreads the 10-pixel blur evenly on all four sides of
    // wgBack.
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 0);
    shadow->setColor(Qt::gray);
    back->setGraphicsEffect(shadow);
}

void ToolWindow::showCentredOver(const QWidget *over)
{
    const QRect area = over->geometry();
    // Centres this window over the other widget's geometry: an 800x600 area at (100,100) and a
    // 400x300 window give (300,250).
    move((area.width() - width()) / 2 + area.x(), (area.height() - height()) / 2 + area.y());
    show();
}

void ToolWindow::mousePressEvent(QMouseEvent *event)
{
    // The title bar's rectangle in wgBack's coordinates, edges included, against the
    // press in the window's own: the frame's margins make the two differ slightly,
    // as they always have.
    if (titleBar && titleBar->geometry().contains(event->pos())) {
        dragging = true;
        // The press point in window coordinates. Each later move keeps the cursor at this same
        // point of the window.
        dragOffset = event->pos();
        event->accept();
    }
}

void ToolWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (!dragging)
        return;
    // The press was at (20,10) and the cursor is now at (25,14) in window coordinates, so the
    // window moves by (5,4).
    move(pos() + event->pos() - dragOffset);
    event->accept();
}

void ToolWindow::mouseReleaseEvent(QMouseEvent *event)
{
    // Any release ends a drag, wherever it happens.
    dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void ToolWindow::changeEvent(QEvent *event)
{
    // retranslate is virtual, so on a language change each tool window re-sets its own texts
    // before the base class handles the event.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
