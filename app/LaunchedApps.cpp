/*
 * Lists the programs that have windows on an X11 display and asks the window manager to raise one
 * of them. Each entry point opens a Connection of its own and drops it on return, so nothing is
 * kept between calls. Launched walks the client list held on the root window, reads each window's
 * properties as raw bytes, turns the numeric ones into integers with Words, picks a name through
 * ClassName or a title, and looks up the executable under /proc. BringToFront sends a message to
 * the root window instead of touching the target window itself.
 */
#include "app/LaunchedApps.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>

namespace launchedapps {

namespace {

// Longest property read, in 32-bit units: more windows than any desktop shows.
constexpr std::uint32_t kMostUnits = 1u << 16;
// _NET_ACTIVE_WINDOW's source: a pager or task list asks, on the user's behalf.
constexpr std::uint32_t kSourcePager = 2;

// Owns one display connection for the length of a call. The constructor reports no failure: it
// returns early and leaves root at 0, so callers must test ok() before using any other method.
struct Connection {
    explicit Connection(const std::string& display) {
        const char* name = display.empty() ? std::getenv("DISPLAY") : display.c_str();
        if (!name || !*name) return;
        int screenNumber = 0;
        connection = xcb_connect(name, &screenNumber);
        if (xcb_connection_has_error(connection)) return;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        // The display name picks the screen: ":0.1" gives screenNumber 1, so one step reaches the
        // second screen. If the server has fewer screens, rem runs out and root stays 0.
        for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
        if (screens.rem) root = screens.data->root;
    }
    ~Connection() {
        // xcb_connect hands back an object even when connecting failed, and that one has to be
        // disconnected too or its memory leaks.
        if (connection) xcb_disconnect(connection);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    bool ok() const { return connection && !xcb_connection_has_error(connection) && root; }

    xcb_atom_t Atom(const char* name) const {
        // The 0 lets the server create an atom it doesn't know yet, so a name that no program has
        // used still gives a valid atom, and reading that property simply finds nothing.
        const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name);
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    // The property's bytes, empty when the window has none of that type.
    std::string Property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const {
        const xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, window, property, type, 0, kMostUnits);
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(connection, cookie, nullptr), &std::free);
        // A missing property is answered with type None, not with an error. One stored under
        // another type than asked for comes back with no value bytes.
        if (!reply || reply->type == XCB_ATOM_NONE) return {};
        const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
        return std::string(bytes, std::size_t(xcb_get_property_value_length(reply.get())) * (reply->format / 8));
    }

    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
};

// Copies instead of casting, since a string's bytes need not be aligned for 32-bit reads. An
// incomplete last word is dropped: 10 bytes give two words.
std::vector<std::uint32_t> Words(const std::string& bytes) {
    std::vector<std::uint32_t> words(bytes.size() / sizeof(std::uint32_t));
    if (!words.empty()) std::memcpy(words.data(), bytes.data(), words.size() * sizeof(std::uint32_t));
    return words;
}

// WM_CLASS holds the instance name, then the class name, each ended by a zero.
std::string ClassName(const std::string& wmClass) {
    // "xterm\0XTerm\0" gives "XTerm". With an empty class part, as in "xterm\0\0", the instance
    // name "xterm" is used, and text without any zero is returned whole.
    const std::size_t end = wmClass.find('\0');
    if (end == std::string::npos) return wmClass;
    std::string name = wmClass.substr(end + 1);
    if (const std::size_t zero = name.find('\0'); zero != std::string::npos) name.resize(zero);
    return name.empty() ? wmClass.substr(0, end) : name;
}

// Reading the link fails for a process that has ended or belongs to another user; the error code
// overload turns that into an empty path instead of an exception.
std::string ExecutableOf(int pid) {
    if (pid <= 0) return {};
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    return error ? std::string() : path.string();
}

}  // namespace

std::vector<SLaunchedApp> Launched(int self, const std::string& display) {
    std::vector<SLaunchedApp> apps;
    const Connection x(display);
    if (!x.ok()) return apps;
    const xcb_atom_t clientList = x.Atom("_NET_CLIENT_LIST");
    const xcb_atom_t wmPid = x.Atom("_NET_WM_PID");
    const xcb_atom_t wmName = x.Atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = x.Atom("UTF8_STRING");
    // Processes already met. Windows without a pid bypass this set, so each of those that has a
    // name gets its own entry.
    std::set<int> seen;
    for (const std::uint32_t window : Words(x.Property(x.root, clientList, XCB_ATOM_WINDOW))) {
        SLaunchedApp app;
        app.window = window;
        const std::vector<std::uint32_t> pid = Words(x.Property(window, wmPid, XCB_ATOM_CARDINAL));
        app.pid = pid.empty() ? 0 : int(pid.front());
        if (app.pid == self && self != 0) continue;
        // One entry per program, however many windows it shows.
        if (app.pid != 0 && !seen.insert(app.pid).second) continue;
        // From here the name falls back step by step: class name, UTF-8 title, then the older
        // plain title.
        app.name = ClassName(x.Property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING));
        if (app.name.empty()) app.name = x.Property(window, wmName, utf8);
        if (app.name.empty()) app.name = x.Property(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
        if (app.name.empty()) continue;
        app.path = ExecutableOf(app.pid);
        apps.push_back(std::move(app));
    }
    return apps;
}

bool BringToFront(std::uint32_t window, const std::string& display) {
    const Connection x(display);
    if (!x.ok() || window == 0) return false;
    xcb_client_message_event_t event;
    // The zeroed event also fills the data words not set below, which would otherwise send stack
    // contents to the server.
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = x.Atom("_NET_ACTIVE_WINDOW");
    event.data.data32[0] = kSourcePager;
    event.data.data32[1] = XCB_CURRENT_TIME;
    // The event goes to the root window with the substructure masks, because that is where a
    // window manager listens; event.window says which window is meant.
    xcb_send_event(x.connection, 0, x.root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    // A positive result means the request was written to the connection, not that the window
    // manager acted on it.
    return xcb_flush(x.connection) > 0;
}

}  // namespace launchedapps
