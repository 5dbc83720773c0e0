// Small decisions of the address-book window: the name of a duplicate, the
// wording of a removal, and which drops a group takes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The first of "name.1", "name.2", ... that no listed server carries; none
// unless exactly one group is selected.
std::optional<std::string> NextUniqueNameFrom(const std::string& name, const std::vector<std::string>& shownNames,
                                              std::size_t selectedGroups);

// The alert that confirms a removal: its message key (filled with the first
// entry's name) and its informative key (the same, except for favourites).
struct SRemoveWording {
    std::string_view messageKey;
    std::string_view informativeKey;
    bool localFavorites;  // the entries are the "LocalFavors" list's, not stored objects
    bool operator==(const SRemoveWording&) const = default;
};
inline constexpr const char* kRemoveButtonKey = "MBtnDele";
inline constexpr const char* kCancelButtonKey = "BtnCancel";
SRemoveWording RemoveWording(bool firstIsGroup, std::int64_t firstProtocol, std::size_t count);

// A drop of address-book entries on a row of the groups table.
enum class EABDropOperation { kNone, kMove, kCopy };
struct SABDropProposal {
    bool onGroupsTable = true;
    bool betweenRows = false;        // a drop above a row rather than on it
    std::int64_t targetSortIndex = 0;
    std::size_t items = 0;
    bool firstItemFromTarget = false;  // the first dragged entry is already in that group
    bool copyHeld = false;             // Ctrl (the copy modifier) is held
};
// Refused on the servers table, between rows, on the computed and fixed
// groups below "Quick Connect", on "Local Favorites" (its rows come from the
// favourites list, so a stored server filed there would never show), on the
// separator, and on the entries' own group.
EABDropOperation ValidateGroupDrop(const SABDropProposal& proposal);
