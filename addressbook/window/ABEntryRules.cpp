/*
 * Pure decisions that depend on their arguments alone: nothing here reads the store or changes an
 * entry, so the caller carries out the answer.
 */
#include "addressbook/window/ABEntryRules.h"

#include <algorithm>

#include "addressbook/NodeAttributes.h"

namespace {
// Groups from this sortIndex up take dropped servers ("Quick Connect" and after).
constexpr std::int64_t kFirstDropTarget = 31;
}  // namespace

std::optional<std::string> NextUniqueNameFrom(const std::string& name, const std::vector<std::string>& shownNames,
                                              std::size_t selectedGroups) {
    if (selectedGroups != 1) return std::nullopt;
    // The loop ends because the list is finite: with "a.1" and "a.2" shown, "a" gives "a.3".
    for (std::size_t n = 1;; ++n) {
        std::string candidate = name + "." + std::to_string(n);
        if (std::find(shownNames.begin(), shownNames.end(), candidate) == shownNames.end()) return candidate;
    }
}

SRemoveWording RemoveWording(bool firstIsGroup, std::int64_t firstProtocol, std::size_t count) {
    // Favourites are decided before the count, so one or many get the same wording.
    if (!firstIsGroup && firstProtocol == kProtocolLocalFavorite) return {"DelFavors", "MsgRemove4", true};
    if (count == 1) return {"DelSrv", "MsgRemove1", false};
    return {"DelSrvs", "MsgRemove3", false};
}

EABDropOperation ValidateGroupDrop(const SABDropProposal& p) {
    if (!p.onGroupsTable || p.betweenRows) return EABDropOperation::kNone;
    // The separator and the favourites are refused by name, so the threshold of 31 alone does not
    // decide.
    if (p.targetSortIndex < kFirstDropTarget || p.targetSortIndex == kGroupSeparator ||
        p.targetSortIndex == kGroupLocalFavorites)
        return EABDropOperation::kNone;
    if (p.items == 0 || p.firstItemFromTarget) return EABDropOperation::kNone;
    return p.copyHeld ? EABDropOperation::kCopy : EABDropOperation::kMove;
}
