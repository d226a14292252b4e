// Camera arithmetic of the sphere view.
#include "spherecamera.h"

#include <QQuaternion>

#include <algorithm>

void SphereCamera::press(int x, int y)
{
    m_lastX = x;
    m_lastY = y;
}

// Each pixel of travel turns the camera by k degrees: at the home distance of 3.5, k is 0.21, so
// moving 10 pixels down lowers the pitch by 2.1 degrees.
void SphereCamera::drag(int x, int y)
{
    // Farther away, a pixel of travel turns the sphere more.
    const float k = m_distance * 0.06f;
    m_pitch -= static_cast<float>(y - m_lastY) * k;
    // The pitch stops at the poles, at ±90, while the yaw keeps turning and only wraps.
    m_pitch = std::clamp(m_pitch, -90.0f, 90.0f);
    m_yaw -= static_cast<float>(x - m_lastX) * k;
    // One wrap per event, as the drag never travels far between two events.
    if (m_yaw > 360.0f)
        m_yaw -= 360.0f;
    else if (m_yaw < -360.0f)
        m_yaw += 360.0f;
    // Moving the reference to this point makes the next event turn the camera by its own travel,
    // not by the whole travel since the press.
    press(x, y);
}

void SphereCamera::wheel(int angleDeltaY)
{
    // A notch of +120 brings the camera 120/1440 = 1/12 closer; the result is then clamped to
    // [1.2, 5.0].
    m_distance -= static_cast<float>(angleDeltaY) / 1440.0f;
    if (m_distance > kMaxDistance)
        m_distance = kMaxDistance;
    else if (m_distance < kMinDistance)
        m_distance = kMinDistance;
}

void SphereCamera::setPitchYaw(float pitch, float yaw)
{
    m_pitch = pitch;
    m_yaw = yaw;
}

void SphereCamera::zoomHome()
{
    m_distance = kHomeDistance;
}

void SphereCamera::saveView()
{
    m_savedDistance = m_distance;
    m_savedPitch = m_pitch;
    m_savedYaw = m_yaw;
}

// Before any saveView, this restores the field initialisers: distance 3.0, pitch 0 and yaw 0.
void SphereCamera::openView()
{
    m_distance = m_savedDistance;
    m_pitch = m_savedPitch;
    m_yaw = m_savedYaw;
}

QMatrix4x4 SphereCamera::view() const
{
    QMatrix4x4 view;
    view.lookAt(QVector3D(0, 0, m_distance), QVector3D(0, 0, 0), QVector3D(0, 1, 0));
    // The world turns by the inverse of the camera's orientation, so the eye that position()
    // returns maps to (0, 0, distance) before lookAt, and the two functions agree.
    view.rotate(QQuaternion::fromEulerAngles(m_pitch, m_yaw, 0).conjugated());
    return view;
}

QVector3D SphereCamera::position() const
{
    return QQuaternion::fromEulerAngles(m_pitch, m_yaw, 0).rotatedVector(QVector3D(0, 0, m_distance));
}
