#pragma once
// One message on the local socket between Tolvar and Orbelune: AA BB, type, payload
// length, payload. Little-endian fields, no checksum, no terminator.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The server's name and the start token shared by both programs.
inline const QString kIpcServerName = QStringLiteral("Vexaro_Polarimeter");
inline const QString kViewerStartToken = QStringLiteral("lvxeon");

enum class IpcMsgType : quint8 {
    MsgHello = 0,              // V → A: int32 winId
    MsgExpand = 1,             // V → A: uint8 bExpand
    MsgParentPid = 2,          // A → V: int64 pid
    MsgSpherePos = 3,          // A → V: SpherePos
    MsgErMode = 4,             // A → V: uint8 on/off
    MsgErMeasure = 5,          // A → V: uint8 1 start, 2 stop and fit
    MsgStkData = 6,            // A → V: float32 xS, yS, zS, dop
    MsgFitSettings = 7,        // A → V: FitSettings
    MsgCircleFitterResult = 8, // V → A: CircleFitterResult
    MsgClearData = 9,          // A → V: no payload, any length honoured
};

struct IpcFrame
{
    static constexpr quint8 kSync1 = 0xAA;
    static constexpr quint8 kSync2 = 0xBB;
    static constexpr int kHeaderSize = 4;
    static constexpr int kMaxPayload = 255;

    quint8 type = 0;
    QByteArray payload;

    bool is(IpcMsgType t) const { return type == static_cast<quint8>(t); }
    // True when the frame has type t and exactly n payload bytes.
    bool is(IpcMsgType t, int n) const { return is(t) && payload.size() == n; }

    // The whole frame as written to the socket in one write call. The payload
    // must not exceed kMaxPayload bytes.
    static QByteArray encode(IpcMsgType type, const QByteArray &payload = QByteArray());
};
