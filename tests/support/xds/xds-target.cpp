// A file manager's folder as a drop target, as far as a direct-save drop
// goes: it takes a drag that offers one, answers with the file URL in the
// folder it was given, and prints the source's answer ("S", "F" or "E").
// Used by the desktop checks of dragging rows out of the program.
//   xds-target FOLDER [X Y]
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Set once by main before any helper runs; Atom, Property and Send all use it without checking it.
xcb_connection_t* gConnection = nullptr;

// Asks the server to create the atom if it doesn't exist yet (the 0 is "only if exists") and waits
// for the reply, so each call costs a round trip. Without a reply the result is XCB_ATOM_NONE.
xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(gConnection, xcb_intern_atom(gConnection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// A property that isn't there, or a request that fails, gives an empty string. With `remove`, the
// server deletes the property as part of the same read.
std::string Property(xcb_window_t window, xcb_atom_t property, bool remove = false) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        gConnection, xcb_get_property(gConnection, remove, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 65536),
        nullptr);
    std::string value;
    if (reply) value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                            std::size_t(xcb_get_property_value_length(reply)) * (reply->format / 8));
    std::free(reply);
    return value;
}

// Flushes at once, because main goes back to blocking in xcb_wait_for_event and a queued message
// would stay in the buffer.
void Send(xcb_window_t to, xcb_atom_t type, const std::uint32_t (&data)[5]) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = to;
    event.type = type;
    std::memcpy(event.data.data32, data, sizeof data);
    xcb_send_event(gConnection, 0, to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(gConnection);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: xds-target FOLDER [X Y]\n");
        return 2;
    }
    const std::string folder = argv[1];
    int screenNumber = 0;
    gConnection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns an object even when it fails, so the error has to be asked for; a null
    // check would miss it.
    if (xcb_connection_has_error(gConnection)) return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(gConnection)).data;
    const xcb_window_t window = xcb_generate_id(gConnection);
    // The values must stand in the order of their mask bits: back pixel first, then event mask.
    const std::uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    // The position counts only when both X and Y are given; with one of them the window asks for
    // 0, 0.
    const std::int16_t x = argc > 3 ? std::int16_t(std::atoi(argv[2])) : 0;
    const std::int16_t y = argc > 3 ? std::int16_t(std::atoi(argv[3])) : 0;
    xcb_create_window(gConnection, XCB_COPY_FROM_PARENT, window, screen->root, x, y, 300, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const char title[] = "xds-target";
    xcb_change_property(gConnection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof title - 1, title);
    const xcb_atom_t aware = Atom("XdndAware"), enter = Atom("XdndEnter"), position = Atom("XdndPosition"),
                     status = Atom("XdndStatus"), drop = Atom("XdndDrop"), finished = Atom("XdndFinished"),
                     leave = Atom("XdndLeave"), typeList = Atom("XdndTypeList"), selection = Atom("XdndSelection"),
                     directSave = Atom("XdndDirectSave0"), textPlain = Atom("text/plain"),
                     copy = Atom("XdndActionCopy");
    const std::uint32_t version = 5;
    // Marks the window as a drop target and gives the protocol version. It is set before mapping,
    // so the window is never on screen without it.
    xcb_change_property(gConnection, XCB_PROP_MODE_REPLACE, window, aware, XCB_ATOM_ATOM, 32, 1, &version);
    xcb_map_window(gConnection, window);
    xcb_flush(gConnection);
    std::printf("window %u\n", window);
    // Into a pipe, stdout is buffered, and a reader waiting for this line would not see it until
    // exit.
    std::fflush(stdout);

    xcb_window_t source = XCB_WINDOW_NONE;
    bool offered = false;
    while (xcb_generic_event_t* event = xcb_wait_for_event(gConnection)) {
        // The top bit marks an event sent by another client, as drag messages are: 161 becomes 33,
        // XCB_CLIENT_MESSAGE.
        const int type = event->response_type & ~0x80;
        if (type == XCB_CLIENT_MESSAGE) {
            auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            const std::uint32_t* data = message->data.data32;
            if (message->type == enter) {
                source = data[0];
                // Tells the driving script that a drag reached the folder.
                std::printf("enter\n");
                std::fflush(stdout);
                std::vector<xcb_atom_t> types;
                // Bit 0 means the source has more than three types and lists them in a property on
                // its window; otherwise they fit in the message itself.
                if (data[1] & 1) {
                    const std::string list = Property(source, typeList);
                    types.resize(list.size() / sizeof(xcb_atom_t));
                    std::memcpy(types.data(), list.data(), types.size() * sizeof(xcb_atom_t));
                } else {
                    types = {data[2], data[3], data[4]};
                }
                // Cleared on each enter, so an earlier drag's offer doesn't carry over.
                offered = false;
                for (xcb_atom_t each : types) offered |= each == directSave;
            } else if (message->type == position) {
                // Bit 0 accepts the drop. The empty rectangle lets the source keep sending
                // positions as the pointer moves.
                Send(source, status, {window, offered ? 1u : 0u, 0, 0, offered ? copy : 0u});
            } else if (message->type == leave) {
                source = XCB_WINDOW_NONE;
            } else if (message->type == drop && offered) {
                // The file's URL in our folder, under the name the source offered.
                const std::string name = Property(source, directSave);
                const std::string url = "file://" + folder + "/" + (name.empty() ? std::string("unnamed") : name);
                // The URL must be on the source's window before the selection is requested, since
                // the source reads it there to learn where to save.
                xcb_change_property(gConnection, XCB_PROP_MODE_REPLACE, source, directSave, textPlain, 8,
                                    std::uint32_t(url.size()), url.data());
                // data[2] is the drop's timestamp. The answer arrives later as a selection notify,
                // with its text in the directSave property of our own window.
                xcb_convert_selection(gConnection, window, selection, directSave, directSave, data[2]);
                xcb_flush(gConnection);
            }
        } else if (type == XCB_SELECTION_NOTIFY) {
            auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
            // No property means the source refused the conversion, printed as "none".
            const std::string answer = notify->property == XCB_ATOM_NONE ? std::string("none")
                                                                         : Property(window, directSave, true);
            std::printf("answer %s\n", answer.c_str());
            std::fflush(stdout);
            Send(source, finished, {window, 1, copy, 0, 0});
            // The break skips the free at the loop's end. One answered drop ends the program.
            std::free(event);
            break;
        }
        std::free(event);
    }
    xcb_disconnect(gConnection);
    return 0;
}
