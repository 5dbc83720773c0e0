/*
 * Keeps three function pointers in atomics and calls through them on each query, so a value is
 * read afresh every time. A pointer that was never installed gives false or null.
 */
#include "core/CorePrefs.h"

#include <atomic>

namespace {

// Set once at start, read by any thread: each pointer is swapped whole.
std::atomic<bool (*)()> gShowAttr{nullptr};
std::atomic<bool (*)()> gLocalLinks{nullptr};
std::atomic<CorePermissionText> gPermissionText{nullptr};

}  // namespace

void SetCorePrefReaders(const SCorePrefReaders& readers) {
    // The three stores are separate steps, so a concurrent reader may meet a new pointer beside an
    // old one.
    gShowAttr.store(readers.showAttr);
    gLocalLinks.store(readers.localLinks);
    gPermissionText.store(readers.permissionText);
}

bool CorePrefShowAttr() {
    // Loaded once into a local, so the pointer tested is the pointer called even if it is replaced
    // in between.
    bool (*read)() = gShowAttr.load();
    return read != nullptr && read();
}

bool CorePrefLocalLinks() {
    bool (*read)() = gLocalLinks.load();
    return read != nullptr && read();
}

CorePermissionText CorePrefPermissionText() { return CorePrefShowAttr() ? gPermissionText.load() : nullptr; }
