// Arbitrary device bytes, cut into arbitrary pieces, through the frame splitter and
// the frame processor of an instrument whose calibration is complete.

#include "../library/devicebytes.h"
#include "devicerecord.h"
#include "procthread.h"
#include "splitthread.h"

#include <QDir>
#include <QtGlobal>
#include <cstddef>
#include <cstdint>

using namespace zv;

namespace {

// Splits, processes and drains whatever is complete. A resynchronising pass is idle
// but may leave a frame start behind, so only two idle passes in a row end it.
void pump(DeviceRecord &device)
{
    QByteArray frame;
    for (int idle = 0; idle < 2;) {
        idle = device.split->runPass() ? 0 : idle + 1;
        while (device.split->popFrame(frame))
            device.proc->processFrame(frame);
    }
    StokesRecord records[8];
    while (device.proc->takeStokesRecords(records, 8) > 0) {
    }
    device.proc->takeAlignSamples();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    // Log lines are part of what runs per frame; write them somewhere harmless.
    const QString dir = QDir::temp().filePath(QStringLiteral("fuzz_framepipeline_log"));
    setupLog(dir.toUtf8().constData());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::vector<QByteArray> calibration = testbytes::simpleCalibrationFrames();
    if (size < 2)
        return 0;
    auto device = DeviceRecord::create(4242);
    for (const QByteArray &frame : calibration)
        device->proc->processFrame(frame);
    // The first byte steers alignment mode and the piece size, like a USB read that
    // returns whatever has arrived.
    device->proc->setAlignMode(data[0] & 1);
    const size_t piece = 1 + (data[1] % 64) * 64;
    data += 2;
    size -= 2;
    for (size_t offset = 0; offset < size; offset += piece) {
        const size_t length = std::min(piece, size - offset);
        device->split->appendReceived(reinterpret_cast<const char *>(data + offset), int(length));
        pump(*device);
    }
    device->proc->level();
    device->proc->realSpeed();
    return 0;
}
