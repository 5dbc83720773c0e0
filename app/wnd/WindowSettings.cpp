/*
 * Saves and reads a window's state in the settings store and composes its title. Each window's
 * values sit under keys that Key builds from a format and the window's number, so reading finds
 * them only with the number used for writing. The pane split is packed into one integer, in which
 * special values mean a collapsed side or an automatic width. Titles are built from whichever
 * panes show a named server, falling back to the main title and session number.
 */
#include "app/wnd/WindowSettings.h"

#include <cstdio>

#include "seams/SettingsStore.h"
#include "core/ProtocolFacts.h"

namespace wndsettings {

// The format must take exactly one int. The buffer holds 63 characters and the terminator; a
// longer key is cut, which could drop the number and make two windows share a key.
std::string Key(const char* format, int windowNumber) {
    char key[64];
    std::snprintf(key, sizeof key, format, windowNumber);
    return key;
}

// Missing entries read as a closed drawer of size 0, so a window never saved gets a usable state.
DrawerState ReadDrawers(const seams::SettingsStore& store, int n) {
    DrawerState state;
    state.previewOpen = store.boolValue(Key(kPVDrawer, n), false);
    state.previewWidth = static_cast<int>(store.integerValue(Key(kPVDrawerWidth, n), 0));
    state.addressBookOpen = store.boolValue(Key(kABDrawer, n), false);
    state.addressBookWidth = static_cast<int>(store.integerValue(Key(kABDrawerWidth, n), 0));
    state.queueOpen = store.boolValue(Key(kMTMDrawer, n), false);
    state.queueHeight = static_cast<int>(store.integerValue(Key(kMTMDrawerHeight, n), 0));
    // A negative size is as good as none.
    if (state.previewWidth < 0) state.previewWidth = 0;
    if (state.addressBookWidth < 0) state.addressBookWidth = 0;
    if (state.queueHeight < 0) state.queueHeight = 0;
    return state;
}

void WriteWindow(seams::SettingsStore& store, int n, const SavedWindow& window) {
    const std::string frameKey = Key(kFrame, n);
    store.setValue(frameKey, plat::Value(plat::UString::FromUTF8(window.frame.toStdString()).value_or(plat::UString())));
    // The lock and key flags have no format of their own: their keys are the frame's key plus a
    // suffix.
    store.setValue(frameKey + kLockSuffix, plat::Value(window.locked));
    store.setValue(Key(kPVDrawer, n), plat::Value(window.drawers.previewOpen));
    store.setValue(Key(kPVDrawerWidth, n), plat::Value(window.drawers.previewWidth));
    store.setValue(Key(kABDrawer, n), plat::Value(window.drawers.addressBookOpen));
    store.setValue(Key(kABDrawerWidth, n), plat::Value(window.drawers.addressBookWidth));
    store.setValue(Key(kMTMDrawer, n), plat::Value(window.drawers.queueOpen));
    store.setValue(Key(kMTMDrawerHeight, n), plat::Value(window.drawers.queueHeight));
    store.setValue(frameKey + kKeySuffix, plat::Value(window.key));
    // Without a group nothing is written, so a selection stored earlier stays in place.
    if (window.miniABGroup) store.setValue(Key(kMiniABGroupSelection, n), plat::Value(*window.miniABGroup));
}

QString ReadFrame(const seams::SettingsStore& store, int n) { return store.stringValue(Key(kFrame, n)); }

// No key means there is no list to read. An untitled window uses one key without a number, while a
// restored one uses its own numbered key.
std::optional<std::string> TabListKey(EOpening opening, int n) {
    switch (opening) {
        case EOpening::kUserNew: return std::nullopt;
        case EOpening::kUntitled: return std::string(kLastWindowTabs);
        case EOpening::kRestored: break;
    }
    return Key(kTabList, n);
}

std::optional<std::string> RightTabListKey(EOpening opening, int n) {
    switch (opening) {
        case EOpening::kUserNew: return std::nullopt;
        case EOpening::kUntitled: return std::string(kLastWindowRightTabs);
        case EOpening::kRestored: break;
    }
    return Key(kRightTabList, n);
}

SplitRestore RestoreSplit(int value) {
    SplitRestore restore;
    // The special values are tested before the width is computed, or the allowance would be added
    // to them. An automatic or right-collapsed split leaves leftWidth at its default.
    if (value == kSplitLeftCollapsed) {
        restore.collapse = SplitRestore::kLeft;
        restore.leftWidth = 0;
    } else if (value == kSplitRightCollapsed) {
        restore.collapse = SplitRestore::kRight;
    } else if (value != kSplitAutomatic) {
        // The stored width counts without the divider's share.
        restore.leftWidth = value + kLeftWidthAllowance;
    }
    return restore;
}

int SplitToStore(bool leftCollapsed, bool rightCollapsed, int leftWidth) {
    // The left side wins if both are reported collapsed. A plain width is stored as passed; the
    // allowance is added only in RestoreSplit.
    if (leftCollapsed) return kSplitLeftCollapsed;
    if (rightCollapsed) return kSplitRightCollapsed;
    return leftWidth;
}

namespace {

// Short names: the title has little room, the address book's long labels
// ("FTP with TLS") would push the server's name out.
QString ProtocolLabel(int protocol) {
    return QString::fromLatin1(ProtocolFacts(static_cast<std::int16_t>(protocol)).shortName);
}

bool Named(const std::optional<TitlePane>& pane) { return pane && pane->remote && !pane->serverName.isEmpty(); }

}  // namespace

QString PlainTitle(const QString& mainTitle, int session) {
    return QStringLiteral("%1 (%2)").arg(mainTitle).arg(session);
}

QString WithEditedMark(const QString& title) {
    // Qt reads "[*][*]" as a literal "[*]": a server named with one keeps it.
    QString shown = title;
    // Doubling comes before the final mark is appended, or that mark would be doubled too: "a[*]b"
    // becomes "a[*][*]b[*]".
    shown.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    return shown + QStringLiteral("[*]");
}

QString WindowTitle(const std::optional<TitlePane>& left, const std::optional<TitlePane>& right,
                    const QString& mainTitle, int session) {
    const bool leftNamed = Named(left);
    const bool rightNamed = Named(right);
    if (leftNamed && rightNamed) {
        // Two servers of one name (two on one host): their accounts tell them apart.
        const bool namesake = left->serverName == right->serverName && left->account != right->account &&
                              !left->account.isEmpty() && !right->account.isEmpty();
        // Two servers named "host" with accounts "ann" and "bob" give "ann | bob"; if either
        // account is empty or both are equal, the title is "host | host".
        if (namesake) return QStringLiteral("%1 | %2").arg(left->account, right->account);
        return QStringLiteral("%1 | %2").arg(left->serverName, right->serverName);
    }
    if (!leftNamed && !rightNamed) return PlainTitle(mainTitle, session);
    // Exactly one pane is named by now, so the optional dereferenced here holds a value.
    const TitlePane& named = leftNamed ? *left : *right;
    return QStringLiteral("%1: %2").arg(ProtocolLabel(named.protocol), named.serverName);
}

}  // namespace wndsettings
