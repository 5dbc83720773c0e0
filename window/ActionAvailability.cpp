/*
 * Answers, from one pane's facts alone, which actions can run on its selection. Each rule stands
 * by itself and gives no action for a null pane; FillActionDecisions runs them and stores the
 * answers in the same pane, so it has to run again once the type, the running command or the
 * selection changes. The link rule is left out of that and is asked directly. A remote pane that
 * runs a command is refused everything except the alias and link answers, which don't look at it.
 */
#include "window/ActionAvailability.h"

#include "window/PaneLocation.h"
#include "tools/ZipTypes.h"

namespace window {

namespace {

constexpr int kRemote = 1;
constexpr int kLocal = 2;
constexpr std::uint32_t kFolderBit = 0x04;
constexpr std::uint32_t kVolumeBit = 0x10;
constexpr std::uint32_t kLinkBit = 0x20;
constexpr std::uint32_t kServerBit = 0x2000;
constexpr std::uint32_t kArchiveMemberBit = 0x800;
// Archive members, standard-icon entries, broken links, links and volumes get no alias.
constexpr std::uint32_t kNoAliasBits = 0x8F0;
// Tested as a mask, so one of these bits is enough.
constexpr std::uint32_t kSizedBits = kFolderBit | kVolumeBit | kLinkBit | kServerBit;
// Links are missing here on purpose of the test below: a link's 0x20 alone does not stop an edit.
constexpr std::uint32_t kNotEditedBits = kFolderBit | kVolumeBit | kServerBit;
constexpr const char* kUpName = "..";

bool BusyRemote(const PaneFacts& pane) { return pane.type == kRemote && pane.runsCommand; }

// An entry that is not present never counts as "..", so a single such entry passes as something
// other than the way up.
bool IsUp(const SelectedEntry& entry) { return entry.present && entry.name == kUpName; }

}  // namespace

// With two or more entries the names are not looked at: ".." together with a file gives true, ".."
// alone gives false.
bool AnyFileSelectedOtherThenUpDir(const PaneFacts* pane) {
    if (!pane || pane->selection.empty()) return false;
    if (pane->selection.size() >= 2) return true;
    return !IsUp(pane->selection[0]);
}

bool CanSendLinkBeEnabled(const PaneFacts* pane) {
    if (!pane || !LocationOf(*pane).sendsLinks) return false;
    return AnyFileSelectedOtherThenUpDir(pane);
}

bool DetermineAliasFunctionFor(const PaneFacts* pane) {
    if (!pane) return false;
    // A server's alias is its signed web link (the menu names it so); other servers make none.
    if (pane->type != kLocal && !LocationOf(*pane).signsLinks) return false;
    if (pane->selection.empty()) return false;
    if (pane->selection.size() >= 2) return true;
    // Attributes decide only for a single entry. A folder (0x04 & 0x8F0 = 0) gets an alias, a link
    // (0x20 & 0x8F0 = 0x20) does not; an entry that is not present has no attributes to judge and
    // is let through.
    const SelectedEntry& entry = pane->selection[0];
    if (!entry.present) return true;
    if (IsUp(entry)) return false;
    return (entry.attributes & kNoAliasBits) == 0;
}

// One suitable entry is enough, whatever else is selected. A folder inside an archive (0x804) has
// the folder bit but is passed over for its member bit.
bool DetermineCalcFunctionFor(const PaneFacts* pane) {
    if (!pane || BusyRemote(*pane)) return false;
    if (pane->type == kLocal && pane->sizeCounts != 0) return false;
    for (const SelectedEntry& entry : pane->selection)
        if (entry.present && (entry.attributes & kSizedBits) && !(entry.attributes & kArchiveMemberBit) && !IsUp(entry))
            return true;
    return false;
}

bool DetermineRenameFunctionFor(const PaneFacts* pane, bool checkSelection) {
    if (!pane || BusyRemote(*pane)) return false;
    if (!checkSelection) return true;
    // Two entries enable it, though only one is renamed.
    return AnyFileSelectedOtherThenUpDir(pane);
}

// Without existingEdit only a busy remote pane refuses. With it every entry must pass: a folder
// (0x04) can be viewed, since only 0x2000 is refused, but not edited, since 0x2014 contains its
// bit.
bool DetermineViewFunctionFor(const PaneFacts* pane, bool existingEdit, EViewAction action) {
    if (!pane || BusyRemote(*pane)) return false;
    if (!existingEdit) return true;
    if (pane->selection.empty()) return false;
    const std::uint32_t refused = action == EViewAction::kView ? kServerBit : kNotEditedBits;
    for (const SelectedEntry& entry : pane->selection)
        if (!entry.present || (entry.attributes & refused)) return false;
    return true;
}

// The answer packs the action and its state: 0x1 delete, 0x2 eject, 0xF1 and 0xF2 the same two
// disabled. A null pane gives 0, which is neither.
int DetermineDeleteFunctionFor(const PaneFacts* pane) {
    if (!pane) return 0;
    // An archive's members are deleted from it as a server's items are; only the disk has volumes.
    if (LocationOf(*pane).onDisk) {
        if (pane->selection.empty()) return kActionDisabled | kEjectAction;
        bool volume = false, other = false, ejectable = false;
        for (const SelectedEntry& entry : pane->selection) {
            // Entries without a local reference set no flag, so a selection of nothing else ends
            // as 0xF2.
            if (!entry.localRef) continue;
            if (entry.volume) {
                volume = true;
                if (!other && !ejectable && entry.ejectable) ejectable = true;
            } else {
                other = true;
            }
        }
        // One ejectable volume among several is enough, but a volume mixed with an ordinary item
        // gives 0xF2, as neither action fits both.
        if (volume && !other && ejectable) return kEjectAction;
        if (other && !volume) return kDeleteAction;
        return kActionDisabled | kEjectAction;
    }
    if (BusyRemote(*pane) || pane->selection.empty()) return kActionDisabled | kDeleteAction;
    if (pane->selection.size() == 1 && IsUp(pane->selection[0])) return kActionDisabled | kDeleteAction;
    return kDeleteAction;
}

bool DetermineNewFolderFunctionFor(const PaneFacts* pane) {
    return pane && !BusyRemote(*pane) && LocationOf(*pane).makesFolders;
}

void FillActionDecisions(PaneFacts& pane) {
    pane.newFolderApplies = DetermineNewFolderFunctionFor(&pane);
    pane.viewApplies = DetermineViewFunctionFor(&pane, true, EViewAction::kView);
    pane.editApplies = DetermineViewFunctionFor(&pane, true, EViewAction::kEdit);
    pane.renameApplies = DetermineRenameFunctionFor(&pane, true);
    pane.calcApplies = DetermineCalcFunctionFor(&pane);
    pane.aliasApplies = DetermineAliasFunctionFor(&pane);
    pane.deleteDecision = DetermineDeleteFunctionFor(&pane);
    pane.anyOtherThanUpDir = AnyFileSelectedOtherThenUpDir(&pane);
    // Judged by the name alone, and only for a single entry.
    pane.archiveKnown = pane.selection.size() == 1 && ZipType(pane.selection[0].name) != kZipNone;
}

}  // namespace window
