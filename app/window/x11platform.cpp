// Qt's xcb platform unless another was chosen; what the X server knows of a window.
#include "x11platform.h"

#include <QByteArray>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

void preferX11Platform()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("xcb"));
}

namespace {

// Deeper than any real window tree; ends the walk should the server answer nonsense.
constexpr int kMaxDepth = 64;

template <typename Reply> std::unique_ptr<Reply, decltype(&std::free)> owned(Reply *reply)
{
    return {reply, &std::free};
}

xcb_atom_t pidAtom(xcb_connection_t *x)
{
    static const char name[] = "_NET_WM_PID";
    const auto reply = owned(xcb_intern_atom_reply(x, xcb_intern_atom(x, 1, sizeof name - 1, name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

qint64 windowPid(xcb_connection_t *x, xcb_atom_t atom, xcb_window_t window)
{
    if (atom == XCB_ATOM_NONE)
        return -1;
    const auto reply = owned(
        xcb_get_property_reply(x, xcb_get_property(x, 0, window, atom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return -1;
    return *static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
}

}  // namespace

QVector<X11WindowOwner> x11Lineage(quint32 window)
{
    QVector<X11WindowOwner> lineage;
    bool reachedRoot = false;
    xcb_connection_t *x = xcb_connect(nullptr, nullptr);
    if (!xcb_connection_has_error(x)) {
        const xcb_atom_t atom = pidAtom(x);
        xcb_window_t current = window;
        for (int depth = 0; depth < kMaxDepth && !reachedRoot; ++depth) {
            const auto tree = owned(xcb_query_tree_reply(x, xcb_query_tree(x, current), nullptr));
            if (!tree)
                break;
            reachedRoot = tree->root == current;
            if (!reachedRoot)
                lineage.push_back({current, windowPid(x, atom, current)});
            current = tree->parent;
        }
    }
    xcb_disconnect(x);
    // A window that is gone, or one whose ancestor vanished on the way, is none.
    if (!reachedRoot)
        lineage.clear();
    return lineage;
}
