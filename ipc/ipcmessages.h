#pragma once
// The payload records of the local-socket messages and, for every message type,
// the frame builder and the reader. A reader returns false, leaving its output
// alone, when the frame has another type or a payload length other than the one
// its type requires.

#include "ipcframe.h"

#include <QByteArray>
#include <QtGlobal>

// Where the sphere container lies: inside its parent, on screen, and its size.
struct SpherePos
{
    qint32 inAppX = 0, inAppY = 0;
    qint32 onScreenX = 0, onScreenY = 0;
    qint32 width = 0, height = 0;
    bool operator==(const SpherePos &o) const;
};

// One sample for the trace: S2, S3, S1 and the DOP in percent.
struct StkData
{
    float xS = 0, yS = 0, zS = 0, dop = 0;
};

// Tolerances and flags of the next circle fit; the flags are bytes 0 or 1.
struct FitSettings
{
    float tolR = 0, tolP = 0;
    quint8 stop = 0, ellipse = 0, dop = 0;
};

// The fitted circle: centre in Stokes order S1, S2, S3, angular radius in degrees.
struct CircleFitterResult
{
    quint8 result = 0;
    float cx = 0, cy = 0, cz = 0, r = 0;
    qint32 tolPoint = 0, usedPonit = 0;
};

namespace ipcmsg {

constexpr int kHelloSize = 4;
constexpr int kFlagSize = 1;
constexpr int kParentPidSize = 8;
constexpr int kSpherePosSize = 24;
constexpr int kStkDataSize = 16;
constexpr int kFitSettingsSize = 11;
constexpr int kCircleFitterResultSize = 25;

// Values of the MsgErMeasure byte.
constexpr quint8 kErMeasureStart = 1;
constexpr quint8 kErMeasureStop = 2;

QByteArray hello(qint32 winId);
QByteArray expand(bool bExpand);
QByteArray parentPid(qint64 pid);
QByteArray spherePos(const SpherePos &pos);
QByteArray erMode(bool on);
QByteArray erMeasure(bool start);
QByteArray stkData(const StkData &data);
QByteArray fitSettings(const FitSettings &settings);
QByteArray circleFitterResult(const CircleFitterResult &result);
QByteArray clearData();

bool readHello(const IpcFrame &frame, qint32 &winId);
// Expanded when the byte, read as a signed number, is greater than 0.
bool readExpand(const IpcFrame &frame, bool &bExpand);
bool readParentPid(const IpcFrame &frame, qint64 &pid);
bool readSpherePos(const IpcFrame &frame, SpherePos &pos);
// The raw byte of MsgErMode / MsgErMeasure (the receiver logs it as it came).
bool readErMode(const IpcFrame &frame, quint8 &byte);
bool readErMeasure(const IpcFrame &frame, quint8 &byte);
bool readStkData(const IpcFrame &frame, StkData &data);
bool readFitSettings(const IpcFrame &frame, FitSettings &settings);
bool readCircleFitterResult(const IpcFrame &frame, CircleFitterResult &result);
// MsgClearData is honoured whatever its length.
inline bool isClearData(const IpcFrame &frame) { return frame.is(IpcMsgType::MsgClearData); }

}  // namespace ipcmsg
