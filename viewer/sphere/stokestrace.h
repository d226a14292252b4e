// The live Stokes trace: a sliding window over arrays allocated once for the longest
// trace, with one DOP colour per point. No GL and no lock: the sphere widget guards it.
#pragma once

#include <QVector3D>

#include <cstdint>
#include <memory>

class StokesTrace
{
public:
    static constexpr int kMaxLength = 50000;
    static constexpr int kDefaultLength = 200;

    StokesTrace();

    // Appends one point in GL order (s2, s3, s1); dop in percent. Constant time, no
    // allocation: the window moves back to the array's start once per `length` appends.
    void append(float s2, float s3, float s1, float dop);
    void clear();
    // A new length in 1 … kMaxLength empties the trace; returns whether it did.
    bool setLength(int length);

    int length() const { return m_length; }
    int start() const { return m_start; }
    int count() const { return m_count; }
    // Line segments between the live points; 0 while there are fewer than two.
    int segments() const { return m_segments; }
    bool isDirty() const { return m_dirty; }
    void markUploaded() { m_dirty = false; }
    void markDirty() { m_dirty = true; }

    // The live window: count() points of 3 floats each.
    const float *livePositions() const { return m_positions.get() + 3 * m_start; }
    const float *liveColours() const { return m_colours.get() + 3 * m_start; }
    // Index pairs (i, i + 1) joining neighbouring points of the window.
    const std::uint32_t *pairs() const { return m_pairs.get(); }

    // Green at DOP 95 % and below, yellow at 100 %, red at 105 % and above (and for NaN).
    static QVector3D dopColour(float dop);

private:
    std::unique_ptr<float[]> m_positions;
    std::unique_ptr<float[]> m_colours;
    std::unique_ptr<std::uint32_t[]> m_pairs;
    int m_start = 0;
    int m_count = 0;
    int m_segments = 0;
    bool m_dirty = false;
    int m_length = kDefaultLength;
};
