// Names shared by the file panes: pane types, the listing-entry attribute
// bits the panes read, the column identifiers and the listing request tags.
#pragma once

#include <cstdint>

namespace browser {

// What a pane shows (NBrowser::Type).
enum EPaneType : int {
    kPaneNone = 0,
    kPaneRemote = 1,
    kPaneLocal = 2,
    kPaneRemoteFind = 3,
    kPaneLocalFind = 4,
    kPaneBurnList = 7,
};

// Attribute bits of FileInfoClass::attributes as the panes read them.
enum : std::uint32_t {
    kEntryFolder = 0x04,
    kEntryHidden = 0x08,
    kEntryVolume = 0x10,
    kEntryLink = 0x20,
    kEntryBrokenLink = 0x40,
    kEntryStandardIcon = 0x80,
    kEntryInArchive = 0x800,
    kEntryArchive = 0x1000,
    kEntryServer = 0x2000,
};

// Column identifiers "1" to "5"; the model's column index is the id - 1.
enum EColumnId : int {
    kColumnName = 1,
    kColumnSize = 2,
    kColumnDate = 3,  // the used-capacity bar in the volume list
    kColumnKind = 4,
    kColumnAttributes = 5,
};
inline constexpr int kColumnCount = 5;

// What the date column shows.
enum EDateColumnType : int { kDateColumnDates = 0, kDateColumnVolumeUse = 1 };

// Placard width classes.
inline constexpr int kPlacardNarrow = 80;
inline constexpr int kPlacardWide = 170;

// A sub-folder listing request may start with one of these tags: expand the
// folder when its listing arrives, or re-list it without expanding.
inline constexpr const char* kTagExpand = "*#sta1#poz#*";
inline constexpr const char* kTagRelist = "*#sta2#poz#*";
inline constexpr int kTagLength = 12;

// The row that stands for the parent folder.
inline constexpr const char* kUpName = "..";

}  // namespace browser
