// Placement and drawing order of the sphere's axis labels.
#include "spherelabels.h"

QMatrix4x4 labelModelMatrix(SphereLabel label)
{
    QMatrix4x4 model;
    switch (label) {
    // No rotation is needed here, since the patch already sits at +z.
    case SphereLabel::H:
        break;
    case SphereLabel::V:
        // A half turn about y takes +z to -z.
        model.rotate(180, 0, 1, 0);
        break;
    case SphereLabel::Slash:
        // A quarter turn about y takes +z to +x, and the -90 below takes it to -x.
        model.rotate(90, 0, 1, 0);
        break;
    case SphereLabel::Backslash:
        model.rotate(-90, 0, 1, 0);
        break;
    case SphereLabel::R:
        // A turn of -90 about x takes +z to +y; the +90 below takes it to -y.
        model.rotate(-90, 1, 0, 0);
        break;
    case SphereLabel::L:
        model.rotate(90, 1, 0, 0);
        break;
    }
    return model;
}

std::array<SphereLabel, kSphereLabelCount> labelDrawOrder(const QVector3D &camPos)
{
    using L = SphereLabel;
    // With the camera at (1, -2, 3) the order is Backslash, R, V and then Slash, L, H: the labels
    // on the far side of each axis come first.
    return {
        camPos.x() >= 0 ? L::Backslash : L::Slash,
        camPos.y() >= 0 ? L::L : L::R,
        camPos.z() >= 0 ? L::V : L::H,
        camPos.x() < 0 ? L::Backslash : L::Slash,
        camPos.y() < 0 ? L::L : L::R,
        camPos.z() < 0 ? L::V : L::H,
    };
}

const char *labelTexturePath(SphereLabel label)
{
    switch (label) {
    case SphereLabel::H:
        return ":/text/Text_H.png";
    case SphereLabel::V:
        return ":/text/Text_V.png";
    case SphereLabel::Slash:
        return ":/text/Text_Slash.png";
    case SphereLabel::Backslash:
        return ":/text/Text_Backslash.png";
    case SphereLabel::R:
        return ":/text/Text_R.png";
    case SphereLabel::L:
        // L, and any value outside the enum, falls through to the return after the switch.
        break;
    }
    return ":/text/Text_L.png";
}
