// Building the byte image of one local-socket frame.
#include "ipcframe.h"

QByteArray IpcFrame::encode(IpcMsgType type, const QByteArray &payload)
{
    // The length travels in one byte, so 255 is the largest payload a frame can announce.
    Q_ASSERT(payload.size() <= kMaxPayload);
    QByteArray frame;
    frame.reserve(kHeaderSize + payload.size());
    frame.append(static_cast<char>(kSync1));
    frame.append(static_cast<char>(kSync2));
    frame.append(static_cast<char>(type));
    // IpcFrameReader::next reads this byte back as head[3].
    frame.append(static_cast<char>(static_cast<quint8>(payload.size())));
    frame.append(payload);
    return frame;
}
