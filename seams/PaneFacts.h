// What a window's menu validation and commands know of one file pane and its
// selection, as plain values: the pane fills them, the rules read them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SelectedEntry {
    std::string name;
    std::uint32_t attributes = 0;
    bool present = true;  // false: the row has no entry behind it
    bool localRef = false;   // the entry carries a local file reference
    bool volume = false;     // a local entry that is a mounted volume
    bool ejectable = false;  // such a volume can be ejected
};

// The pane as the rules see it, with the command layer's own decisions
// already taken for its selection.
struct PaneFacts {
    int type = 0;                   // 1 remote, 2 local, 0 none
    int protocol = 0;               // of the server record
    bool runsCommand = false;
    bool listing = false;           // a local pane whose folder is being read
    bool zipListing = false;
    int zipType = 0;                // of the shown archive
    bool s3BucketsView = false;
    std::string remotePath;
    std::vector<SelectedEntry> selection;
    bool allSelected = false;
    bool outlineHasSelection = false;
    bool upEnabled = false;
    bool backEnabled = false;
    bool forwardEnabled = false;
    bool showsVolumes = false;      // a local pane listing the volumes
    std::string currentPathString;
    bool fromAddressBook = false;   // the record has an address-book object
    bool oppositeRemote = false;
    bool oppositeLocalIdle = false;  // the other pane shows a local folder it is not reading
    bool canDragTabs = false;
    bool archiveKnown = false;      // the one selected name is a known archive type
    int sizeCounts = 0;             // folder sizes a local pane is counting
    // The command layer's decisions for this pane.
    bool newFolderApplies = false;
    bool viewApplies = false;
    bool editApplies = false;
    bool renameApplies = false;
    bool calcApplies = false;
    bool aliasApplies = false;
    int deleteDecision = 0;         // low 4 bits the kind, bits 4-7 set: not available
    bool anyOtherThanUpDir = false;
    bool pasteApplies = false;      // the pasteboard's items can go into the folder it shows
};
