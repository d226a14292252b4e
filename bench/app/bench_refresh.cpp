// One 50 ms GUI refresh at the top rate of 190 records per second: the sampling thread's
// hand-over of the curve batch, the read-out, addData, the replot of the four plots with
// their deferred replots, and a forced repaint of the curve page. Measured with a 60 s
// buffer (goal 10 ms) and with the 18,000 s maximum (3.4 M points per curve, goal 50 ms),
// and the process's memory at the maximum. Run offscreen:
//   QT_QPA_PLATFORM=offscreen build/bench/app/bench_refresh [refreshes]

#include "curvewidget.h"
#include "devparamfile.h"
#include "ellictrlwidget.h"
#include "polaridatawidget.h"
#include "polarrecord.h"
#include "stkthread.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSpinBox>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr double kRate = 190.0;        // records per second at the top target speed
constexpr qint64 kRefreshMs = 50;      // the main window's refresh period
constexpr double kStartSeconds = 1000; // seconds since midnight of the first record

StokesRecord recordAt(double t)
{
    const double a = 0.7 * t;
    const double chi = 0.3 * std::sin(0.5 * t);
    return StokesRecord{float(1500 + 300 * std::sin(t)), float(std::cos(2 * chi) * std::cos(a)),
                        float(std::cos(2 * chi) * std::sin(a)), float(std::sin(2 * chi)),
                        int(std::lround(t * 1000))};
}

// The curves already hold `seconds` of data at the top rate, as after a long run: the
// records converted as the sampling thread converts them, in batches of its size.
void prefill(CurveWidget &curves, double seconds)
{
    const int n = int(seconds * kRate);
    for (int i = 0; i < n;) {
        CurveBatch batch;
        for (; i < n && batch.size() < CurveBatch::kMaxPoints; ++i)
            batch.append(toPolarResult(recordAt(kStartSeconds + i / kRate)));
        curves.addData(&batch, 1.0, "uW");
    }
}

struct Figures {
    double median;
    double p95;
    double max;
    double first;
    std::vector<double> all;
};

Figures measure(int bufferSeconds, int refreshes)
{
    PolariDataWidget data;
    ElliCtrlWidget ellipse;
    CurveWidget curves;
    curves.resize(1200, 1000);
    curves.show();
    ellipse.show();
    curves.findChild<QSpinBox *>("sbBuffLen")->setValue(bufferSeconds);
    StkThread thread;
    thread.setReceivers(nullptr, ellipse.ellipseWidget(), &data, nullptr);
    prefill(curves, bufferSeconds);
    QApplication::processEvents();

    std::vector<double> ms;
    double t = kStartSeconds + bufferSeconds;
    double owed = 0;
    for (int i = 0; i < refreshes; ++i) {
        // What the sampling thread gathers in one refresh period.
        owed += kRate * kRefreshMs / 1000.0;
        std::vector<StokesRecord> records;
        for (; owed >= 1; owed -= 1, t += 1 / kRate)
            records.push_back(recordAt(t));
        thread.acceptRecords(records.data(), int(records.size()), (i + 1) * kRefreshMs);

        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<CurveBatch> batch(thread.takeCurveBatch());
        data.UpdateData();
        curves.addData(batch.get(), data.powerCoefficient(), data.powerUnit());
        curves.replotAll();
        ellipse.updateEllipse();
        QApplication::processEvents();  // the deferred replots and repaints
        curves.repaint();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    const double first = ms.front();
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back(), first, ms};
}

// Resident and peak memory of this process, in MiB.
std::pair<double, double> memoryMiB()
{
    QFile status("/proc/self/status");
    double rss = 0, peak = 0;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() >= 2 && parts[0] == "VmRSS:")
                rss = parts[1].toDouble() / 1024;
            if (parts.size() >= 2 && parts[0] == "VmHWM:")
                peak = parts[1].toDouble() / 1024;
        }
    }
    return {rss, peak};
}

void report(const char *what, const Figures &f, double goalMs)
{
    const auto over = std::count_if(f.all.begin(), f.all.end(), [&](double ms) { return ms > goalMs; });
    std::printf("%-16s median %6.2f ms  p95 %6.2f ms  max %7.2f ms (first %7.2f ms)  goal %2.0f ms  "
                "median/goal %.2f  over goal %ld of %zu\n",
                what, f.median, f.p95, f.max, f.first, goalMs, f.median / goalMs, long(over), f.all.size());
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir settings;
    DevParamFile::setPathForTesting(settings.filePath("config.ini"));
    const int refreshes = argc > 1 ? std::max(20, std::atoi(argv[1])) : 200;

    std::printf("one refresh at %.0f records/s, %d refreshes each\n", kRate, refreshes);
    report("60 s buffer", measure(60, refreshes), 10);
    const auto before = memoryMiB();
    std::printf("memory before the maximum buffer: RSS %.0f MiB\n", before.first);
    // Memory is read while the curves still hold the maximum buffer.
    {
        PolariDataWidget data;
        CurveWidget curves;
        curves.findChild<QSpinBox *>("sbBuffLen")->setValue(18000);
        prefill(curves, 18000);
        const auto held = memoryMiB();
        std::printf("memory with 18000 s (%.0f points per curve, 7 curves): RSS %.0f MiB, peak %.0f MiB\n",
                    18000 * kRate, held.first, held.second);
    }
    report("18000 s buffer", measure(18000, refreshes), 50);
    return 0;
}
