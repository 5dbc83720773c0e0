/*
 * Picks icon names by lookup, with the plain server icon as the last resort for unknown values.
 */
#include "addressbook/window/ABIcons.h"

#include "addressbook/NodeAttributes.h"
#include "core/ProtocolFacts.h"

const char* IconForProtocol(std::int64_t protocol) {
    if (const SProtocolFacts* facts = FindProtocol(protocol)) return facts->iconName;
    return protocol == kProtocolPublishedBookHost ? kPublishedBookHostIcon : kServerIcon;
}

const char* IconForGroup(std::int64_t sortIndex) {
    switch (sortIndex) {
        case kGroupLocalNetwork: return "ablan";
        case kGroupBonjour: return "abbonjour";
        case kGroupRecent: return "abrecent";
        case kGroupQuickConnect: return "abquick";
        // A sortIndex beyond the separator marks a user group, so the special groups must be
        // matched first.
        default: return sortIndex > kGroupSeparator ? kUserGroupIcon : kServerIcon;
    }
}
