#pragma once
// The 50 ms tick at which the sampling thread hands its latest result to the panels.

#include <QtGlobal>

class PublicationTick
{
public:
    static constexpr qint64 kPeriodMs = 50;

    // True once per 50 ms tick of the elapsed time (never in the first tick).
    bool due(qint64 elapsedMs)
    {
        const qint64 tick = elapsedMs / kPeriodMs;
        if (tick == lastTick)
            return false;
        lastTick = tick;
        return true;
    }

private:
    qint64 lastTick = 0;
};
