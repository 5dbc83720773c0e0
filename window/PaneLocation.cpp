/*
 * Works out what a pane's place allows, as a set of flags. Both LocationOf overloads reduce their
 * source, menu facts or a live pane, to a kind, a protocol code and an archive type, and
 * LocationOfKind derives the flags from those three. The flags start out false and each kind
 * switches on what it supports, a server mostly by copying its protocol's facts. Nothing is
 * cached: a result kept while the pane moves elsewhere still describes the old place.
 */
#include "window/PaneLocation.h"

#include "browser/BrowserTypes.h"
#include "browser/NFileBrowser.h"
#include "core/ProtocolFacts.h"
#include "seams/PaneFacts.h"
#include "tools/ZipTypes.h"

namespace window {

namespace {

// tar adds to and deletes from a plain tar only; zip from its own archives.
bool TakesMembers(int archiveType) { return archiveType == kZipTar || archiveType == kZipZip; }

// The order of the tests settles overlaps. The pane type comes first, the two flags count for a
// local pane alone, and an archive wins over the volumes when both are set.
ELocationKind KindOf(int paneType, bool showsArchive, bool showsVolumes) {
    if (paneType == browser::kPaneRemote) return ELocationKind::kServer;
    if (paneType == browser::kPaneRemoteFind) return ELocationKind::kFindResults;
    if (paneType != browser::kPaneLocal) return ELocationKind::kNone;
    if (showsArchive) return ELocationKind::kArchive;
    return showsVolumes ? ELocationKind::kVolumes : ELocationKind::kFolder;
}

}  // namespace

// The protocol facts are fetched for every kind but used only for a server and a search's hits,
// and archiveType only for an archive, so the default zeros do no harm to a folder or the volumes.
PaneLocation LocationOfKind(ELocationKind kind, int protocol, int archiveType) {
    PaneLocation place;
    place.kind = kind;
    const bool ofServer = kind == ELocationKind::kServer || kind == ELocationKind::kFindResults;
    // A code no protocol has gets the FTP client and what FTP offers, but no typed commands: the
    // command line and the umask are offered only where the record says FTP.
    const SProtocolFacts& facts = ProtocolFacts(static_cast<std::int16_t>(protocol));
    const bool named = FindProtocol(protocol) != nullptr;
    // True for every kind that is not of a server, kNone included; the protocol decides for the
    // other two.
    place.readsItems = !ofServer || facts.readsItems;
    switch (kind) {
        case ELocationKind::kNone:
        // Search hits keep just their kind and readsItems. onServer stays false and protocol 0, so
        // a test of onServer does not take them for a server's folder.
        case ELocationKind::kFindResults: break;
        case ELocationKind::kFolder:
            place.showsLocalFolders = true;
            place.onDisk = place.diskFolder = true;
            place.renames = place.trashes = true;
            place.makesFolders = place.makesFiles = place.takesCopies = true;
            place.opensInPlace = true;
            place.copiesToPasteboard = place.cuts = true;
            place.packs = place.duplicates = place.makesLinks = true;
            place.countsLocally = place.sendsLinks = true;
            break;
        case ELocationKind::kVolumes:
            // Volumes are ejected, not deleted, and copied away but never moved.
            place.showsLocalFolders = place.onDisk = true;
            place.ejects = true;
            place.opensInPlace = true;
            place.copiesToPasteboard = true;
            place.sendsLinks = true;
            break;
        case ELocationKind::kArchive:
            place.archiveType = archiveType;
            place.showsLocalFolders = true;
            place.deletes = true;
            place.takesCopies = true;
            // Zip and plain tar get changesMembers; every other archive type gets refusesDeletes
            // instead. `deletes` is true for both, so it alone does not tell that a member can be
            // removed.
            place.changesMembers = TakesMembers(archiveType);
            place.refusesDeletes = !place.changesMembers;
            place.addsDroppedItems = place.dragsOutCopies = true;
            place.extractsToOpen = true;
            place.ownLevels = true;
            break;
        case ELocationKind::kServer:
            place.protocol = protocol;
            place.onServer = true;
            place.rawCommands = named && facts.takesRawCommands;
            place.consoleOnly = facts.consoleReadOnly;
            place.synchronizes = facts.synchronizes;
            place.downloadsByName = facts.downloadsByName;
            place.bucketsAtTop = facts.bucketsAtTop;
            place.signsLinks = facts.signsLinks;
            place.duplicatesOnServer = facts.duplicatesOnServer;
            place.renames = !facts.keepsKeys;
            place.deletes = true;
            place.makesFolders = facts.makesFolders;
            place.makesFiles = true;
            place.takesCopies = true;
            place.copiesToPasteboard = place.cuts = facts.rowsOnPasteboard;
            place.sendsLinks = true;
            break;
    }
    return place;
}

PaneLocation LocationOf(const PaneFacts& facts) {
    return LocationOfKind(KindOf(facts.type, facts.zipListing, facts.showsVolumes), facts.protocol, facts.zipType);
}

PaneLocation LocationOf(const browser::NFileBrowser& pane) {
    // The archive and volume questions are put to a local pane only; for any other type both
    // answers are false without a call.
    const bool local = pane.Type() == browser::kPaneLocal;
    // A pane without a server record passes protocol 0.
    return LocationOfKind(KindOf(pane.Type(), local && pane.ShowsArchive(), local && pane.ShowsVolumeList()),
                          pane.Record() ? pane.Record()->protocol : 0,
                          pane.ShownArchiveType());
}

}  // namespace window
