// Cutting the local-socket byte stream into frames.
#include "ipcreader.h"

bool IpcFrameReader::next(IpcFrame &frame)
{
    if (buffer.size() < IpcFrame::kHeaderSize)
        return false;
    const auto *head = reinterpret_cast<const quint8 *>(buffer.constData());
    if (head[0] != IpcFrame::kSync1 || head[1] != IpcFrame::kSync2) {
        // No search for the next sync pair: the peer writes whole frames, so a
        // broken head means the stream is lost up to here.
        buffer.clear();
        return false;
    }
    const int length = head[3];
    if (buffer.size() < IpcFrame::kHeaderSize + length)
        return false;
    frame.type = head[2];
    frame.payload = buffer.mid(IpcFrame::kHeaderSize, length);
    buffer.remove(0, IpcFrame::kHeaderSize + length);
    return true;
}
