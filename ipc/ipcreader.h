#pragma once
// The frame reader both programs use: bytes go in as they arrive, complete frames
// come out in order. A head that is not AA BB discards everything buffered.

#include "ipcframe.h"

#include <QByteArray>

class IpcFrameReader
{
public:
    void append(const QByteArray &bytes) { buffer.append(bytes); }
    // Appends what arrived and hands every frame now complete to handle, in order.
    template <typename Handler>
    void consume(const QByteArray &bytes, Handler &&handle)
    {
        append(bytes);
        IpcFrame frame;
        while (next(frame))
            handle(frame);
    }
    // Takes the next complete frame off the buffer; false when none is complete yet
    // (or when a bad sync pair has just emptied the buffer).
    bool next(IpcFrame &frame);
    // Forgets a partial frame, for instance when the peer changes.
    void clear() { buffer.clear(); }
    int buffered() const { return buffer.size(); }

private:
    QByteArray buffer;
};
