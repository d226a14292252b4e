#pragma once
// A scripted viewer for tests of the main window and its server: a plain socket on the
// server that writes frames and reads whole ones, keeping the test's event loop turning
// (the main window lives on the test's thread) while it waits.
#include "ipcreader.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QTest>

class ScriptedViewer
{
public:
    static constexpr int kWaitMs = 10000;

    // On the application's server unless another is named.
    explicit ScriptedViewer(const QString &serverName = kIpcServerName)
    {
        // The server listens once its thread has started.
        QDeadlineTimer deadline(kWaitMs);
        do {
            socket.connectToServer(serverName);
            if (socket.waitForConnected(200))
                return;
            socket.abort();
            QTest::qWait(50);
        } while (!deadline.hasExpired());
        ADD_FAILURE() << "the server's socket never answered: " << serverName.toStdString();
    }
    void send(const QByteArray &bytes)
    {
        socket.write(bytes);
        socket.flush();
    }
    // The next frame, or type 0xFF when none comes in time.
    IpcFrame next(int timeoutMs = kWaitMs)
    {
        IpcFrame frame;
        QDeadlineTimer deadline(timeoutMs);
        while (!reader.next(frame)) {
            if (deadline.hasExpired()) {
                frame.type = 0xFF;
                return frame;
            }
            QTest::qWait(5);
            reader.append(socket.readAll());
        }
        return frame;
    }
    // The next frame as it went over the wire, or nothing when none comes in time.
    QByteArray nextWire(int timeoutMs = kWaitMs)
    {
        const IpcFrame frame = next(timeoutMs);
        return frame.type == 0xFF ? QByteArray() : IpcFrame::encode(IpcMsgType(frame.type), frame.payload);
    }
    bool noFrameFor(int ms) { return next(ms).type == 0xFF; }
    // Reads until the line stays quiet: what earlier steps sent is gone.
    void drain()
    {
        while (!noFrameFor(300)) {
        }
    }

    QLocalSocket socket;
    IpcFrameReader reader;
};
