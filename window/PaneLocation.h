// What the place a pane shows can do, decided once from what the pane shows
// (a folder on this computer, the list of volumes, an archive, a server's
// folder, a search's hits) and asked by the menus' rules, the drops and the commands, which
// never look at the pane's type or at what it shows themselves.
#pragma once

struct PaneFacts;

namespace browser {
class NFileBrowser;
}

namespace window {

// kFindResults: a server search's hits, which the search window itself acts on.
enum class ELocationKind { kNone, kFolder, kVolumes, kArchive, kServer, kFindResults };

struct PaneLocation {
    ELocationKind kind = ELocationKind::kNone;
    int protocol = 0;     // a server's (the record's protocol code)
    int archiveType = 0;  // an archive's kind (tools' EZipType)

    // The pane is on this computer (a folder, the volumes, an archive): any local
    // folder opens in it, and it keeps and refreshes its place by the disk's path.
    bool showsLocalFolders = false;
    // The pane is on a server, its folders reached through the pane's connection.
    bool onServer = false;
    // The server takes commands typed by the user, and the upload umask (FTP's command language).
    bool rawCommands = false;
    // The session's console only shows what was said: nothing can be typed to it.
    bool consoleOnly = false;
    // Its items are found, viewed and edited by name (a video account's only through its rows).
    bool readsItems = false;
    // A server folder that is synchronised with a local one.
    bool synchronizes = false;
    // An item typed by its path is fetched from it (WebDAV and video accounts list first).
    bool downloadsByName = false;
    // S3: the top folder holds the account's buckets, links are signed with its keys (read only
    // between commands), and items are duplicated on the server itself.
    bool bucketsAtTop = false;
    bool signsLinks = false;
    bool duplicatesOnServer = false;
    // A folder of this computer's disk, or its volumes: rows carry local files.
    bool onDisk = false;
    // A folder of this computer's disk (not the volumes, not an archive).
    bool diskFolder = false;
    // Items are renamed where they are.
    bool renames = false;
    // Deleted items go to the trash.
    bool trashes = false;
    // Deleted items go from where they are for good (a server's, an archive's members).
    bool deletes = false;
    // Delete is refused outright, its menu item off: the archive cannot lose members in place (a gzip
    // or bzip2 tar is only ever written whole).
    bool refusesDeletes = false;
    // Removable volumes are ejected in place of a delete.
    bool ejects = false;
    bool makesFolders = false;
    bool makesFiles = false;
    // Items of another place can be copied into it.
    bool takesCopies = false;
    // An archive that takes additions and deletions (zip, plain tar).
    bool changesMembers = false;
    // Items copied or dropped into it are added by the place itself (PlaceItems), not copied into a
    // folder of the disk by their paths; whether they are taken is the place's kind to say.
    bool addsDroppedItems = false;
    // Rows dragged, or copied to the other pane, are copied out by the place's own command where
    // they land, never moved and never named by a path on the disk (PlaceItems).
    bool dragsOutCopies = false;
    // Items open in the desktop's programs and editors as they are.
    bool opensInPlace = false;
    // Items are read through a copy taken out first (an archive's members).
    bool extractsToOpen = false;
    // The place lists, enters and leaves its own levels (an archive, from its index: PlaceLevels).
    bool ownLevels = false;
    // Rows go on the pasteboard; `cuts`: to be moved away from here.
    bool copiesToPasteboard = false;
    bool cuts = false;
    // Items are packed into a new archive, duplicated beside themselves, linked to.
    bool packs = false;
    bool duplicates = false;
    bool makesLinks = false;
    // Folder sizes are counted on this computer.
    bool countsLocally = false;
    // Its items have addresses that can be sent or copied as links.
    bool sendsLinks = false;
};

// The features of each kind of place; `protocol` and `archiveType` refine a server and an archive
// (a server's are its protocol's facts, core/ProtocolFacts.h).
PaneLocation LocationOfKind(ELocationKind kind, int protocol = 0, int archiveType = 0);
// The place the pane shows, as the menus' facts describe it.
PaneLocation LocationOf(const PaneFacts& facts);
// The place the pane shows.
PaneLocation LocationOf(const browser::NFileBrowser& pane);

}  // namespace window
