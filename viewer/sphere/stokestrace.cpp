// The Stokes trace's window, its compaction and its DOP colours.
#include "stokestrace.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Positions and colours have room for twice the longest trace, so a window can slide forward by up
// to its own length before its points must be copied back to index 0.
StokesTrace::StokesTrace()
    : m_positions(new float[2 * kMaxLength * 3])
    , m_colours(new float[2 * kMaxLength * 3])
    , m_pairs(new std::uint32_t[(kMaxLength - 1) * 2])
{
    // The pairs of the longest trace serve every shorter one: its first length - 1.
    for (std::uint32_t i = 0; i < kMaxLength - 1; ++i) {
        m_pairs[2 * i] = i;
        m_pairs[2 * i + 1] = i + 1;
    }
}

void StokesTrace::append(float s2, float s3, float s1, float dop)
{
    // For example, with length 200, start 200 and count 200, the next write would land at 400, so
    // the 200 live points are copied from 200 down to 0 and the new point goes to index 200.
    if (m_start + m_count >= 2 * m_length) {
        // Here start >= length >= count, so source and target never overlap.
        std::memcpy(m_positions.get(), livePositions(), sizeof(float) * 3 * m_count);
        std::memcpy(m_colours.get(), liveColours(), sizeof(float) * 3 * m_count);
        m_start = 0;
    }
    // The new point goes just past the live window.
    float *position = m_positions.get() + 3 * (m_start + m_count);
    position[0] = s2;
    position[1] = s3;
    position[2] = s1;
    const QVector3D colour = dopColour(dop);
    float *rgb = m_colours.get() + 3 * (m_start + m_count);
    rgb[0] = colour.x();
    rgb[1] = colour.y();
    rgb[2] = colour.z();
    // A full window drops its oldest point by moving start, so count stays at length.
    if (m_count == m_length) {
        ++m_start;
    } else {
        ++m_count;
        // Segments only change while the window grows; a full window keeps length - 1.
        m_segments = m_count < 2 ? 0 : m_count - 1;
    }
    m_dirty = true;
}

void StokesTrace::clear()
{
    m_start = m_count = m_segments = 0;
    m_dirty = true;
}

bool StokesTrace::setLength(int length)
{
    if (length == m_length || length < 1 || length > kMaxLength)
        return false;
    m_length = length;
    m_start = m_count = m_segments = 0;
    m_dirty = false;
    return true;
}

QVector3D StokesTrace::dopColour(float dop)
{
    // NaN is mapped to 105 and the value is clamped to 95…105, so 97.5 gives (0.5, 1, 0) and 102.5
    // gives (1, 0.5, 0).
    float c = std::isnan(dop) ? 105.0f : std::min(dop, 105.0f);
    c = std::max(c, 95.0f);
    if (c <= 100.0f)
        return QVector3D((c - 95.0f) / 5.0f, 1.0f, 0.0f);
    return QVector3D(1.0f, 1.0f - (c - 100.0f) / 5.0f, 0.0f);
}
