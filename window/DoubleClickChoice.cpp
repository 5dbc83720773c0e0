/*
 * Chooses the action for a double click from plain facts, without touching a pane. The pane type
 * selects the remote or local rules, and any other type does nothing. In both, folders are tested
 * before files, so the order of the tests matters.
 */
#include "window/DoubleClickChoice.h"

namespace window {

namespace {

constexpr int kRemote = 1;
constexpr int kLocal = 2;
constexpr std::uint32_t kFolderBit = 0x04;
constexpr std::uint32_t kLinkBit = 0x20;
constexpr std::uint32_t kArchiveMemberBit = 0x800;
constexpr std::uint32_t kServerBit = 0x2000;
// "RemFileAction": 1 opens, 2 downloads (Alt edits), 4 edits (Alt downloads).
constexpr int kRemoteOpens = 1;
constexpr int kRemoteDownloads = 2;
constexpr int kRemoteEdits = 4;

EDoubleClick RemoteFile(const SDoubleClickFacts& f) {
    if (f.replaying) return EDoubleClick::kNothing;
    switch (f.remoteFileAction) {
        case kRemoteOpens: return f.alt ? EDoubleClick::kDownload : EDoubleClick::kOpen;
        case kRemoteDownloads: return f.alt ? EDoubleClick::kEdit : EDoubleClick::kDownload;
        case kRemoteEdits: return f.alt ? EDoubleClick::kDownload : EDoubleClick::kEdit;
        // An unlisted value such as 3 downloads, with or without Alt.
        default: return EDoubleClick::kDownload;
    }
}

EDoubleClick Remote(const SDoubleClickFacts& f) {
    if (f.locked) return EDoubleClick::kNothing;
    if (f.attributes & (kFolderBit | kServerBit)) {
        // Alt downloads a folder; an entry with only the server bit is entered regardless.
        if ((f.attributes & kFolderBit) && f.alt) return EDoubleClick::kDownload;
        return f.upRow ? EDoubleClick::kGoUp : EDoubleClick::kGoDown;
    }
    // A link whose target is unknown is tried as a folder, never downloaded as a file.
    if (f.attributes & kLinkBit) return EDoubleClick::kChangeToLink;
    return RemoteFile(f);
}

EDoubleClick Local(const SDoubleClickFacts& f) {
    if ((f.attributes & (kFolderBit | kLinkBit)) && !f.alt) {
        // Attributes 0x804 hold the folder and archive member bits, so the archive is entered,
        // even from the up row.
        if (f.attributes & kArchiveMemberBit) return EDoubleClick::kEnterArchive;
        return f.upRow ? EDoubleClick::kGoUp : EDoubleClick::kGoDown;
    }
    // Placed after the folder test: a replay follows folder changes but opens no files.
    if (f.replaying) return EDoubleClick::kNothing;
    if (!f.alt && f.archiveFile && !f.showsArchive) return EDoubleClick::kEnterArchive;
    return EDoubleClick::kOpenBySystem;
}

}  // namespace

EDoubleClick DoubleClickAction(const SDoubleClickFacts& facts) {
    if (facts.paneType == kRemote) return Remote(facts);
    if (facts.paneType == kLocal) return Local(facts);
    return EDoubleClick::kNothing;
}

}  // namespace window
