// Payload records of the local-socket messages, written and read field by field in
// little-endian order (never by casting packed structs).
#include "ipcmessages.h"

#include <QtEndian>
#include <cstring>
#include <type_traits>

namespace {

// Appends fields to data in call order, so the sequence of put calls alone fixes the byte layout.
// Each call returns *this, which lets a builder chain them: put(qint32(5)) appends 05 00 00 00.
class PayloadWriter
{
public:
    template <typename T>
    PayloadWriter &put(T value)
    {
        // Integer types only, so a float cannot be converted by value. putFloat sends its bit
        // pattern instead.
        static_assert(std::is_integral<T>::value, "integers only; floats go through putFloat");
        char bytes[sizeof(T)];
        qToLittleEndian(value, bytes);
        data.append(bytes, sizeof(T));
        return *this;
    }
    // Copies the float's bits into a quint32 with memcpy and writes them as a four-byte
    // little-endian integer. getFloat undoes exactly this, so the same bits come back.
    PayloadWriter &putFloat(float value)
    {
        quint32 bits;
        std::memcpy(&bits, &value, sizeof bits);
        return put(bits);
    }
    QByteArray data;
};

// Reads fields in the order they were written, advancing pos by each field's size. It keeps a
// reference to the payload, so that array must outlive the reader; every use here is within a read
// function while frame.payload lives.
class PayloadReader
{
public:
    explicit PayloadReader(const QByteArray &payload) : data(payload) {}
    template <typename T>
    T get()
    {
        static_assert(std::is_integral<T>::value, "integers only; floats go through getFloat");
        // Each read function has already checked the exact payload length, so the field sizes must
        // add up to that size constant. For SpherePos, six qint32 give 24.
        Q_ASSERT(pos + int(sizeof(T)) <= data.size());
        const T value = qFromLittleEndian<T>(data.constData() + pos);
        pos += int(sizeof(T));
        return value;
    }
    float getFloat()
    {
        const quint32 bits = get<quint32>();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

private:
    const QByteArray &data;
    int pos = 0;
};

QByteArray frameOf(IpcMsgType type, const PayloadWriter &writer)
{
    return IpcFrame::encode(type, writer.data);
}

// Shared by the one-byte messages: false unless the frame has this type and exactly kFlagSize
// bytes; otherwise gives the byte unchanged.
bool readByte(const IpcFrame &frame, IpcMsgType type, quint8 &byte)
{
    if (!frame.is(type, ipcmsg::kFlagSize))
        return false;
    byte = static_cast<quint8>(frame.payload.at(0));
    return true;
}

}  // namespace

bool SpherePos::operator==(const SpherePos &o) const
{
    return inAppX == o.inAppX && inAppY == o.inAppY && onScreenX == o.onScreenX
           && onScreenY == o.onScreenY && width == o.width && height == o.height;
}

namespace ipcmsg {

QByteArray hello(qint32 winId)
{
    // put deduces qint32 here, giving the four bytes that kHelloSize expects.
    return frameOf(IpcMsgType::MsgHello, PayloadWriter().put(winId));
}

QByteArray expand(bool bExpand)
{
    // The explicit quint8 makes the flag one byte, 1 or 0, to match kFlagSize.
    return frameOf(IpcMsgType::MsgExpand, PayloadWriter().put<quint8>(bExpand ? 1 : 0));
}

QByteArray parentPid(qint64 pid)
{
    return frameOf(IpcMsgType::MsgParentPid, PayloadWriter().put(pid));
}

QByteArray spherePos(const SpherePos &p)
{
    // Six qint32 fields make the 24 bytes of kSpherePosSize. readSpherePos reads them back in this
    // same order.
    return frameOf(IpcMsgType::MsgSpherePos, PayloadWriter()
                                                 .put(p.inAppX).put(p.inAppY)
                                                 .put(p.onScreenX).put(p.onScreenY)
                                                 .put(p.width).put(p.height));
}

QByteArray erMode(bool on)
{
    return frameOf(IpcMsgType::MsgErMode, PayloadWriter().put<quint8>(on ? 1 : 0));
}

QByteArray erMeasure(bool start)
{
    // true sends kErMeasureStart (1) and false sends kErMeasureStop (2), never 0.
    return frameOf(IpcMsgType::MsgErMeasure,
                   PayloadWriter().put<quint8>(start ? kErMeasureStart : kErMeasureStop));
}

QByteArray stkData(const StkData &d)
{
    return frameOf(IpcMsgType::MsgStkData,
                   PayloadWriter().putFloat(d.xS).putFloat(d.yS).putFloat(d.zS).putFloat(d.dop));
}

QByteArray fitSettings(const FitSettings &s)
{
    // Two floats and three quint8 flags make 4+4+1+1+1 = 11 bytes, which is kFitSettingsSize.
    return frameOf(IpcMsgType::MsgFitSettings, PayloadWriter()
                                                   .putFloat(s.tolR).putFloat(s.tolP)
                                                   .put(s.stop).put(s.ellipse).put(s.dop));
}

QByteArray circleFitterResult(const CircleFitterResult &c)
{
    // One quint8, four floats and two qint32 make 1+16+8 = 25 bytes, which is
    // kCircleFitterResultSize.
    return frameOf(IpcMsgType::MsgCircleFitterResult,
                   PayloadWriter()
                       .put(c.result)
                       .putFloat(c.cx).putFloat(c.cy).putFloat(c.cz).putFloat(c.r)
                       .put(c.tolPoint).put(c.usedPonit));
}

QByteArray clearData()
{
    // No payload: the frame is the four header bytes with a length byte of 0.
    return IpcFrame::encode(IpcMsgType::MsgClearData);
}

bool readHello(const IpcFrame &frame, qint32 &winId)
{
    if (!frame.is(IpcMsgType::MsgHello, kHelloSize))
        return false;
    // The temporary reader's reference to frame.payload lasts until the end of this statement,
    // which covers the single read.
    winId = PayloadReader(frame.payload).get<qint32>();
    return true;
}

bool readExpand(const IpcFrame &frame, bool &bExpand)
{
    quint8 byte;
    if (!readByte(frame, IpcMsgType::MsgExpand, byte))
        return false;
    // Read as signed: 0x01 to 0x7F give true, while 0 and 0x80 to 0xFF, such as 0xFF as -1, give
    // false.
    bExpand = static_cast<qint8>(byte) > 0;
    return true;
}

bool readParentPid(const IpcFrame &frame, qint64 &pid)
{
    if (!frame.is(IpcMsgType::MsgParentPid, kParentPidSize))
        return false;
    pid = PayloadReader(frame.payload).get<qint64>();
    return true;
}

bool readSpherePos(const IpcFrame &frame, SpherePos &pos)
{
    if (!frame.is(IpcMsgType::MsgSpherePos, kSpherePosSize))
        return false;
    PayloadReader r(frame.payload);
    pos.inAppX = r.get<qint32>();
    pos.inAppY = r.get<qint32>();
    pos.onScreenX = r.get<qint32>();
    pos.onScreenY = r.get<qint32>();
    pos.width = r.get<qint32>();
    pos.height = r.get<qint32>();
    return true;
}

bool readErMode(const IpcFrame &frame, quint8 &byte)
{
    return readByte(frame, IpcMsgType::MsgErMode, byte);
}

bool readErMeasure(const IpcFrame &frame, quint8 &byte)
{
    return readByte(frame, IpcMsgType::MsgErMeasure, byte);
}

bool readStkData(const IpcFrame &frame, StkData &d)
{
    if (!frame.is(IpcMsgType::MsgStkData, kStkDataSize))
        return false;
    PayloadReader r(frame.payload);
    d.xS = r.getFloat();
    d.yS = r.getFloat();
    d.zS = r.getFloat();
    d.dop = r.getFloat();
    return true;
}

bool readFitSettings(const IpcFrame &frame, FitSettings &s)
{
    if (!frame.is(IpcMsgType::MsgFitSettings, kFitSettingsSize))
        return false;
    PayloadReader r(frame.payload);
    s.tolR = r.getFloat();
    s.tolP = r.getFloat();
    s.stop = r.get<quint8>();
    s.ellipse = r.get<quint8>();
    s.dop = r.get<quint8>();
    return true;
}

bool readCircleFitterResult(const IpcFrame &frame, CircleFitterResult &c)
{
    if (!frame.is(IpcMsgType::MsgCircleFitterResult, kCircleFitterResultSize))
        return false;
    PayloadReader r(frame.payload);
    // Fields come back in exactly the order circleFitterResult wrote them.
    c.result = r.get<quint8>();
    c.cx = r.getFloat();
    c.cy = r.getFloat();
    c.cz = r.getFloat();
    c.r = r.getFloat();
    c.tolPoint = r.get<qint32>();
    c.usedPonit = r.get<qint32>();
    return true;
}

}  // namespace ipcmsg
