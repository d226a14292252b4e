// The six axis labels: where each sits (the model matrix that moves the label patch
// from +z to its axis point) and the order in which they are drawn for a camera.
#pragma once

#include <QMatrix4x4>
#include <QVector3D>

#include <array>

enum class SphereLabel { H, V, Slash, Backslash, R, L };

constexpr int kSphereLabelCount = 6;

// H +z (S1 = +1), V -z, "/" +x (S2 = +1), "\" -x, R +y (S3 = +1), L -y.
QMatrix4x4 labelModelMatrix(SphereLabel label);

// Without depth testing the later draw lies on top: the far label of each axis pair
// first (x, y, z), then the near ones in the same order. On a coordinate of exactly 0
// both labels of that pair are drawn, the negative-side one first.
std::array<SphereLabel, kSphereLabelCount> labelDrawOrder(const QVector3D &camPos);

// ":/text/Text_H.png" and so on.
const char *labelTexturePath(SphereLabel label);
