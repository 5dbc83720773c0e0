/*
 * Offers a file name to a drop target through an X property and later reads the answer back. Offer
 * must succeed first: it stores the window in fWindow, which Chosen needs and clears. Both fetch
 * the connection and the atoms afresh, and report failure when there is no X display.
 */
#include "seams/ui/XcbDirectSave.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace seams {

namespace {

// The answer is one URL; anything longer is no answer of a file manager.
constexpr std::uint32_t kMaxAnswerBytes = 4096;

// Null without a QGuiApplication or when Qt runs on another platform, such as Wayland. The
// connection belongs to Qt and must not be closed here.
xcb_connection_t* Connection() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    // The 0 asks the server to make a missing atom, so XCB_ATOM_NONE means that the request itself
    // failed.
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

}  // namespace

bool XcbDirectSave::Offer(const QString& fileName) {
    xcb_connection_t* connection = Connection();
    if (!connection || fileName.isEmpty()) return false;
    const xcb_atom_t selection = Atom(connection, "XdndSelection");
    const xcb_atom_t property = Atom(connection, kFormat);
    const xcb_atom_t text = Atom(connection, "text/plain");
    if (selection == XCB_ATOM_NONE || property == XCB_ATOM_NONE || text == XCB_ATOM_NONE) return false;
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr), &std::free);
    if (!owner || owner->owner == XCB_WINDOW_NONE) return false;
    fWindow = owner->owner;
    const QByteArray name = fileName.toUtf8();
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, fWindow, property, text, 8, std::uint32_t(name.size()),
                        name.constData());
    // xcb buffers requests; without the flush the name could still be waiting here when the target
    // looks for it.
    xcb_flush(connection);
    return true;
}

std::optional<QString> XcbDirectSave::Chosen() {
    xcb_connection_t* connection = Connection();
    if (!connection || fWindow == 0) return std::nullopt;
    const xcb_atom_t property = Atom(connection, kFormat);
    if (property == XCB_ATOM_NONE) return std::nullopt;
    // Read and removed in one: the next drag starts without an old answer.
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 1, fWindow, property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                                                kMaxAnswerBytes / 4),
                               nullptr),
        &std::free);
    fWindow = 0;
    // The length is asked in 4-byte units: 4096 / 4 = 1024. A longer property leaves bytes_after
    // above 0 and is refused, and a missing one has format 0.
    if (!reply || reply->format != 8 || reply->bytes_after > 0) return std::nullopt;
    const int length = xcb_get_property_value_length(reply.get());
    if (length <= 0) return std::nullopt;
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
}

}  // namespace seams
