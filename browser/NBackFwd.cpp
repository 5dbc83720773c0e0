/*
 * Keeps two stacks of visited folders and moves entries between them as the pane goes back and
 * forward. Each move changes the stacks first, then works out which buttons are enabled, and only
 * then hands the entry to the delegate, so a pane that records a visit or clears the history in
 * answer meets stacks that are already settled. The last back entry is the folder on show, which
 * is why going back needs two entries. Menu items carry signed tags that Action turns back into
 * stack indexes.
 */
#include "browser/NBackFwd.h"

#include <algorithm>

namespace browser {

NBackFwdObject NBackFwdObject::ObjectWith(const QString& path, std::optional<QStringList> expanded, QPoint scroll) {
    NBackFwdObject entry;
    entry.fPath = path.isNull() ? QString(QLatin1String("")) : path;
    entry.fExpanded = std::move(expanded);
    entry.fScroll = scroll;
    return entry;
}

NBackFwd::NBackFwd() { Clear(); }

void NBackFwd::AddObject(const NBackFwdObject& entry) {
    // Revisiting the current folder adds nothing.
    if (!iBackStack.empty() && iBackStack.back().isEqual(entry.pPath())) return;
    // Reached only for a folder other than the current one, so a pane that records the folder it
    // was just told to show keeps its forward entries.
    iFwdStack.clear();
    iBackStack.push_back(entry);
    // The 26th entry pushes out the oldest one at the front; the current folder at the end is
    // untouched.
    if (iBackStack.size() > static_cast<std::size_t>(kMaxBackEntries)) iBackStack.erase(iBackStack.begin());
    SetControls();
}

void NBackFwd::AddPath(const QString& innerPath, const QString& zipPath) {
    if (zipPath.isEmpty()) return;
    AddPath(zipPath + QLatin1String(NBackFwdObject::kZipSeparator) + innerPath);
}

void NBackFwd::UpdatePath(const QString& path, const QStringList& expanded, QPoint scroll) {
    const auto fresh = NBackFwdObject::ObjectWith(path, expanded, scroll);
    // Entries are replaced in place, so neither stack changes its size and the buttons need no
    // refresh. A path found in neither stack changes nothing.
    for (auto* stack : {&iFwdStack, &iBackStack}) {
        auto found = std::find_if(stack->begin(), stack->end(), [&](const auto& e) { return e.isEqual(path); });
        if (found != stack->end()) *found = fresh;
    }
}

void NBackFwd::SetFolderAsNotValid(const QString& shownPath) {
    // The empty path is the volume list, whose entries are not dropped here.
    if (shownPath.isEmpty() || iDelegate == nullptr) return;
    for (auto* stack : {&iBackStack, &iFwdStack})
        std::erase_if(*stack, [&](const auto& e) { return e.isEqual(shownPath); });
    SetControls();
}

bool NBackFwd::GoBack() {
    if (iBackStack.size() < 2) return false;
    Action(kBackTag);
    return true;
}

void NBackFwd::Clear() {
    iBackStack.clear();
    iFwdStack.clear();
    SetControls();
}

void NBackFwd::SetEnabled(bool enabled) {
    fEnabled = enabled;
    SetControls();
}

void NBackFwd::SetControls() {
    fBackEnabled = fEnabled && iBackStack.size() > 1;
    fFwdEnabled = fEnabled && !iFwdStack.empty();
    if (fButtonsChanged) fButtonsChanged();
}

void NBackFwd::Tell(int tag, const NBackFwdObject& entry) {
    // A copy: the pane may add to or clear the history while it replays it.
    const NBackFwdObject shown = entry;
    if (iDelegate != nullptr) iDelegate->BackFwdAction(tag, shown);
}

void NBackFwd::Action(int tag) {
    // A locked pane does not move through its history.
    if (!fEnabled) return;
    // Moves only shift or drop entries and a new visit empties the forward stack, so both stacks
    // together hold at most 25 entries. Menu tags therefore never reach 100 or 101.
    if (tag == kBackTag) {
        if (iBackStack.size() >= 2) {
            // Back A, B, C becomes back A, B and forward C, and the pane is told to show B.
            iFwdStack.push_back(iBackStack.back());
            iBackStack.pop_back();
            SetControls();
            Tell(kBackTag, iBackStack.back());
        }
    } else if (tag == kFwdTag) {
        if (!iFwdStack.empty()) {
            iBackStack.push_back(iFwdStack.back());
            iFwdStack.pop_back();
            SetControls();
            Tell(kFwdTag, iBackStack.back());
        }
    } else if (tag < 0) {
        // Back menu item for entry i: the entries after it are dropped.
        const auto index = static_cast<std::size_t>(-tag - 1);
        // Tag -2 is index 1: with back A, B, C, D, the current D moves to the forward stack, C is
        // dropped and B is shown. The last entry is refused, being on show already.
        if (index + 1 < iBackStack.size()) {
            iFwdStack.push_back(iBackStack.back());
            iBackStack.erase(iBackStack.begin() + static_cast<long>(index) + 1, iBackStack.end());
            SetControls();
            Tell(0, iBackStack.back());
        }
    } else if (tag > 0) {
        // Forward menu item for entry j: the nearer ones are dropped.
        const auto index = static_cast<std::size_t>(tag - 1);
        // With forward Z, Y, X, where X is nearest, tag 2 is index 1: Y becomes current, X is
        // dropped and Z stays forward.
        if (index < iFwdStack.size()) {
            iBackStack.push_back(iFwdStack[index]);
            iFwdStack.erase(iFwdStack.begin() + static_cast<long>(index), iFwdStack.end());
            SetControls();
            Tell(0, iBackStack.back());
        }
    }
    SetControls();
}

NBackFwd::MenuItem NBackFwd::ItemFor(const NBackFwdObject& entry, int tag, bool localPane,
                                     const QString& disksText) const {
    MenuItem item;
    item.tag = tag;
    const QString& path = entry.pPath();
    if (path.isEmpty()) {
        item.kind = MenuItem::kVolumes;
        item.text = disksText;
    } else if (entry.IsZipPath()) {
        item.kind = MenuItem::kArchive;
        QString shown = path;
        shown.replace(QLatin1String(NBackFwdObject::kZipSeparator), QLatin1String("/"));
        // An archive's top level has nothing after the separator, so "a.zip*_&_*" becomes "a.zip/"
        // and then "a.zip".
        if (shown.endsWith(QLatin1Char('/'))) shown.chop(1);
        item.text = shown;
        // The archive's top level shows the archive's own icon.
        if (path.endsWith(QLatin1String(NBackFwdObject::kZipSeparator))) item.iconPath = shown;
    } else {
        item.text = path;
        if (localPane && path != disksText) item.iconPath = path;
    }
    return item;
}

std::vector<NBackFwd::MenuItem> NBackFwd::GetButtonMenuFor(int buttonTag, bool localPane,
                                                           const QString& disksText) const {
    std::vector<MenuItem> items;
    if (buttonTag == kBackTag) {
        // Starts at the entry before the current one and goes back in time: three entries give
        // tags -2 and -1.
        for (int i = static_cast<int>(iBackStack.size()) - 2; i >= 0; --i)
            items.push_back(ItemFor(iBackStack[i], -(i + 1), localPane, disksText));
    } else if (buttonTag == kFwdTag) {
        for (int j = static_cast<int>(iFwdStack.size()) - 1; j >= 0; --j)
            items.push_back(ItemFor(iFwdStack[j], j + 1, localPane, disksText));
    }
    return items;
}

}  // namespace browser
