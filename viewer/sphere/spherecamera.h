// The sphere's camera: distance, pitch and yaw changed by the mouse, the wheel and the
// view presets, and the view matrix and eye position they give. No GL.
#pragma once

#include <QMatrix4x4>
#include <QVector3D>

class SphereCamera
{
public:
    static constexpr float kHomeDistance = 3.5f;
    static constexpr float kMinDistance = 1.2f;
    static constexpr float kMaxDistance = 5.0f;

    float distance() const { return m_distance; }
    float pitch() const { return m_pitch; }
    float yaw() const { return m_yaw; }

    // Mouse: a press sets the drag reference, each move turns by the way travelled.
    void press(int x, int y);
    void drag(int x, int y);
    // One notch of the wheel (120) moves the camera by 1/12.
    void wheel(int angleDeltaY);

    void setPitchYaw(float pitch, float yaw);
    void zoomHome();
    void saveView();
    void openView();

    // Looks from (0, 0, distance) at the centre, turned by pitch and yaw.
    QMatrix4x4 view() const;
    // The eye in world coordinates (the shaders' light comes from it).
    QVector3D position() const;

private:
    float m_distance = kHomeDistance;
    float m_pitch = 0;
    float m_yaw = 0;
    float m_savedDistance = 3.0f;
    float m_savedPitch = 0;
    float m_savedYaw = 0;
    int m_lastX = 0;
    int m_lastY = 0;
};
