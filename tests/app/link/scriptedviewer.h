#pragma once
// A scripted viewer for tests of the main window: a plain socket on the application's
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

    ScriptedViewer()
    {
        // The server listens once its thread has started.
        QDeadlineTimer deadline(kWaitMs);
        do {
            socket.connectToServer(kIpcServerName);
            if (socket.waitForConnected(200))
                return;
            socket.abort();
            QTest::qWait(50);
        } while (!deadline.hasExpired());
        ADD_FAILURE() << "the application's socket never answered";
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
    bool noFrameFor(int ms) { return next(ms).type == 0xFF; }

    QLocalSocket socket;
    IpcFrameReader reader;
};
