// The live view as the main window's refresh drives it: records through the sampling
// thread's hand-overs into the read-out panel, the curves and the ellipse, with the
// status bar beside them. Checked by colours inside the panels' rectangles; the picture
// is saved to $ZV_ARTIFACT_DIR when that is set.

#include "curvewidget.h"
#include "ellictrlwidget.h"
#include "ellipsewidget.h"
#include "polaridatawidget.h"
#include "statusbar.h"
#include "stkthread.h"

#include "customplot.h"
#include "temporarysettings.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

const char *const kLook = R"(
QWidget#host { background-color: rgb(24, 25, 27); color: rgb(230, 230, 230); }
QWidget { color: rgb(230, 230, 230); }
CurveWidget { background-color: #16171A; }
QLabel { font-size: 18px; }
)";

// Counts the pixels inside a rectangle that show a colour over a background: at least
// half the colour (thin antialiased lines blend with what lies beneath them).
int pixelsOf(const QImage &image, const QRect &rect, const QColor &colour, const QColor &background)
{
    const double dr = colour.red() - background.red();
    const double dg = colour.green() - background.green();
    const double db = colour.blue() - background.blue();
    const double span = dr * dr + dg * dg + db * db;
    const QRect inside = rect & image.rect();
    int count = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const double pr = c.red() - background.red();
            const double pg = c.green() - background.green();
            const double pb = c.blue() - background.blue();
            const double alpha = (pr * dr + pg * dg + pb * db) / span;
            const double off = std::hypot(pr - alpha * dr, std::hypot(pg - alpha * dg, pb - alpha * db));
            if (alpha >= 0.5 && off < 30)
                ++count;
        }
    }
    return count;
}

const QColor kPlotBackground(29, 30, 34);

class LiveView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(settings.isValid());
        host.setObjectName("host");
        host.setStyleSheet(kLook);
        auto *column = new QVBoxLayout;
        column->addWidget(data);
        column->addWidget(ellipse, 1);
        data->setMinimumWidth(500);  // the main window's left column
        auto *row = new QHBoxLayout;
        row->addLayout(column, 3);
        row->addWidget(curves, 8);
        auto *page = new QVBoxLayout(&host);
        page->addLayout(row, 1);
        page->addWidget(status);
        status->setFixedHeight(30);
        data->setMinimumHeight(120);
        host.resize(1600, 1200);
        host.show();
        thread.setReceivers(nullptr, ellipse->ellipseWidget(), data, nullptr);
    }

    static double swingingPower(int /*slice*/, double t) { return 1500 + 300 * std::sin(2 * t); }

    // Five seconds at 50 records per second from 10:00:00, the light turning slowly, fed
    // in 50 ms slices with the main window's refresh after each. power(slice, t) gives the
    // power in nW; afterRefresh runs after each refresh.
    void sample(const std::function<double(int, double)> &power = swingingPower,
                const std::function<void()> &afterRefresh = [] {})
    {
        const int perSlice = 2;
        for (int slice = 0; slice < 125; ++slice) {
            StokesRecord records[perSlice];
            for (int i = 0; i < perSlice; ++i) {
                const int n = slice * perSlice + i;
                const double t = n * 0.02;
                const double azimuth = 0.6 * t;  // radians of 2θ
                const double chi = 0.3 * std::sin(t);
                const double dop = 0.9 + 0.05 * std::cos(3 * t);
                records[i] = StokesRecord{float(power(slice, t)),
                                          float(dop * std::cos(2 * chi) * std::cos(azimuth)),
                                          float(dop * std::cos(2 * chi) * std::sin(azimuth)),
                                          float(dop * std::sin(2 * chi)), 36000000 + n * 20};
            }
            thread.acceptRecords(records, perSlice, slice * 50);
            refresh();
            afterRefresh();
        }
    }

    // What the main window's 50 ms refresh does with a batch.
    void refresh()
    {
        std::unique_ptr<CurveBatch> batch(thread.takeCurveBatch());
        if (!batch)
            return;
        data->UpdateData();
        curves->addData(batch.get(), data->powerCoefficient(), data->powerUnit());
        curves->replotAll();
        ellipse->updateEllipse();
    }

    QRect rectOf(QWidget *widget) const { return QRect(widget->mapTo(&host, QPoint(0, 0)), widget->size()); }

    TemporarySettings settings;  // before the panels, which read it
    QWidget host;
    PolariDataWidget *data = new PolariDataWidget(&host);
    ElliCtrlWidget *ellipse = new ElliCtrlWidget(&host);
    CurveWidget *curves = new CurveWidget(&host);
    StatusBar *status = new StatusBar(&host);
    StkThread thread;
};

TEST_F(LiveView, CurvesEllipseAndReadOutShowTheSampledLight)
{
    status->slot_devStatusChanged(true);
    status->setTargetSpeed(50);
    status->setRealSpeed(49.98f);
    status->setLevel(8);
    status->setDeviceId("SIM0000001");
    sample();
    QApplication::processEvents();  // the queued replots
    const QImage image = host.grab().toImage();
    if (qEnvironmentVariableIsSet("ZV_ARTIFACT_DIR"))
        image.save(qEnvironmentVariable("ZV_ARTIFACT_DIR") + "/liveview.png");

    const auto plotRect = [&](const char *name) { return rectOf(curves->findChild<QCustomPlot *>(name)); };
    EXPECT_GT(pixelsOf(image, plotRect("wgPlotStk"), QColor("#808000"), kPlotBackground), 100) << "S1";
    EXPECT_GT(pixelsOf(image, plotRect("wgPlotStk"), QColor("#c71585"), kPlotBackground), 100) << "S3";
    EXPECT_GT(pixelsOf(image, plotRect("wgPlotEllipse"), QColor("#00ff00"), kPlotBackground), 100) << "azimuth";
    EXPECT_GT(pixelsOf(image, plotRect("wgPlotDop"), QColor("#0000ff"), kPlotBackground), 100) << "DOP";
    EXPECT_GT(pixelsOf(image, plotRect("wgPlotPower"), QColor("#ffff00"), kPlotBackground), 100) << "power in uW";
    EXPECT_EQ(curves->findChild<QCustomPlot *>("wgPlotPower")->yAxis->label(), "power(uW)");
    EXPECT_GT(pixelsOf(image, rectOf(ellipse->ellipseWidget()), QColor(0, 0, 180), QColor("#27292D")), 200) << "the ellipse";
    EXPECT_GT(pixelsOf(image, rectOf(status), QColor(50, 177, 108), QColor("#18191B")), 100) << "the green dot";
    EXPECT_EQ(pixelsOf(image, rectOf(data), QColor("#808000"), QColor(24, 25, 27)), 0) << "no curve outside the plots";
}

// Light that rises onto the uW threshold and jitters there by 3 per mille from one refresh
// to the next: the unit changes once, the read-out and the power plot agree on it after
// every refresh, and the plot keeps its 15 s time window through the change.
TEST_F(LiveView, PowerOnAUnitThresholdChangesTheUnitOnceInReadOutAndPlot)
{
    const auto power = [](int slice, double t) { return t < 1 ? 900.0 : 1000 * (slice % 2 ? 1.003 : 0.997); };
    QCustomPlot *powerPlot = curves->findChild<QCustomPlot *>("wgPlotPower");
    QStringList units;
    QLabel *readOut = data->findChild<QLabel *>("lb_Power");
    sample(power, [&] {
        if (readOut->text() == "--.--")
            return;  // nothing published yet
        const QString unit = data->powerUnit();
        EXPECT_TRUE(readOut->text().endsWith(" " + unit)) << qPrintable(readOut->text());
        EXPECT_EQ(powerPlot->yAxis->label(), QString("power(%1)").arg(unit));
        EXPECT_NEAR(powerPlot->xAxis->range().size(), 15, 1e-6) << "the time window, not the buffer";
        if (units.isEmpty() || units.last() != unit)
            units << unit;
    });
    EXPECT_EQ(units, QStringList({"nW", "uW"}));
    EXPECT_EQ(readOut->text(), "1.00 uW");
}

}  // namespace
