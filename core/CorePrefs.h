// The preference values the core's file helpers read: whether the attributes
// column is shown, whether local links are followed, and the permission text
// of a mode. The preferences model hands in its readers when it loads; until
// then (tools, tests) both switches read as off and there is no text.
#pragma once

#include <string>

struct SCorePrefReaders {
    bool (*showAttr)() = nullptr;
    bool (*localLinks)() = nullptr;
    std::string (*permissionText)(unsigned mode) = nullptr;
};

void SetCorePrefReaders(const SCorePrefReaders& readers);

bool CorePrefShowAttr();
bool CorePrefLocalLinks();
// The permission text when the attributes column is shown; null otherwise.
using CorePermissionText = std::string (*)(unsigned mode);
CorePermissionText CorePrefPermissionText();
