#include "window/PaneLocation.h"

#include "browser/BrowserTypes.h"
#include "browser/NFileBrowser.h"
#include "core/ServerInfo.h"
#include "seams/PaneFacts.h"
#include "tools/ZipTypes.h"

namespace window {

namespace {

// tar adds to and deletes from a plain tar only; zip from its own archives.
bool TakesMembers(int archiveType) { return archiveType == kZipTar || archiveType == kZipZip; }

ELocationKind KindOf(int paneType, bool showsArchive, bool showsVolumes) {
    if (paneType == browser::kPaneRemote) return ELocationKind::kServer;
    if (paneType == browser::kPaneRemoteFind) return ELocationKind::kFindResults;
    if (paneType != browser::kPaneLocal) return ELocationKind::kNone;
    if (showsArchive) return ELocationKind::kArchive;
    return showsVolumes ? ELocationKind::kVolumes : ELocationKind::kFolder;
}

}  // namespace

PaneLocation LocationOfKind(ELocationKind kind, int protocol, int archiveType) {
    PaneLocation place;
    place.kind = kind;
    const bool ofServer = kind == ELocationKind::kServer || kind == ELocationKind::kFindResults;
    place.readsItems = !ofServer || protocol != kProtocolYouTube;
    switch (kind) {
        case ELocationKind::kNone:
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
            place.changesMembers = TakesMembers(archiveType);
            place.extractsToOpen = true;
            break;
        case ELocationKind::kServer:
            place.protocol = protocol;
            place.onServer = true;
            place.rawCommands = protocol == kProtocolFTP || protocol == kProtocolFTPS;
            place.consoleOnly = protocol == kProtocolSFTP;
            place.synchronizes = protocol != kProtocolYouTube;
            place.downloadsByName = protocol != kProtocolWebDAV && protocol != kProtocolYouTube;
            place.bucketsAtTop = place.signsLinks = place.duplicatesOnServer = protocol == kProtocolS3;
            // An S3 object keeps its key; a video account makes no folders.
            place.renames = protocol != kProtocolS3;
            place.deletes = true;
            place.makesFolders = protocol != kProtocolYouTube;
            place.makesFiles = true;
            place.takesCopies = true;
            place.copiesToPasteboard = place.cuts = protocol != kProtocolYouTube;
            place.sendsLinks = true;
            break;
    }
    return place;
}

PaneLocation LocationOf(const PaneFacts& facts) {
    return LocationOfKind(KindOf(facts.type, facts.zipListing, facts.showsVolumes), facts.protocol, facts.zipType);
}

PaneLocation LocationOf(const browser::NFileBrowser& pane) {
    const bool local = pane.Type() == browser::kPaneLocal;
    return LocationOfKind(KindOf(pane.Type(), local && pane.ShowsArchive(), local && pane.ShowsVolumeList()),
                          pane.Record() ? pane.Record()->protocol : 0,
                          pane.ShownArchiveType());
}

}  // namespace window
