// What each kind of place a pane shows can do, as the menus, the drops and
// the commands ask it; and the place as read from the menus' facts.
#include <gtest/gtest.h>

#include <string>

#include "core/ServerInfo.h"
#include "seams/PaneFacts.h"
#include "tools/ZipTypes.h"
#include "window/PaneLocation.h"

namespace {

using window::ELocationKind;
using window::LocationOf;
using window::LocationOfKind;
using window::PaneLocation;

// Each feature as a letter, in the order the table's columns give them.
std::string Features(const PaneLocation& p) {
    const bool features[] = {p.onDisk,       p.diskFolder,     p.renames,      p.trashes,     p.deletes,
                             p.ejects,       p.makesFolders,   p.makesFiles,   p.takesCopies, p.changesMembers,
                             p.opensInPlace, p.extractsToOpen, p.copiesToPasteboard, p.cuts,  p.packs,
                             p.duplicates,   p.makesLinks,     p.countsLocally, p.sendsLinks,
                             p.showsLocalFolders, p.onServer, p.rawCommands, p.consoleOnly, p.readsItems,
                             p.synchronizes, p.downloadsByName, p.bucketsAtTop, p.signsLinks, p.duplicatesOnServer,
                             p.ownLevels, p.refusesDeletes, p.addsDroppedItems, p.dragsOutCopies};
    std::string shown;
    for (bool on : features) shown += on ? 'x' : '.';
    return shown;
}

struct SKindCase {
    const char* name;
    ELocationKind kind;
    int protocol;
    int archiveType;
    // disk, folder, rename, trash, delete, eject, folders, files, copies in, members,
    // open, extract, pasteboard, cut, pack, duplicate, links, sizes here, send links,
    // local folders open, on a server, raw commands, console only, read by name,
    // synchronised, fetched by path, buckets, signed links, server-side duplicates, own levels,
    // deletes refused, dropped items added by the place, rows dragged out as the place's copies
    const char* features;
};

TEST(PaneLocation, EachKindOfPlaceHasItsFeatures) {
    const SKindCase cases[] = {
        {"nothing shown", ELocationKind::kNone, 0, 0, ".......................x........."},
        {"a folder of the disk", ELocationKind::kFolder, 0, 0, "xxxx..xxx.x.xxxxxxxx...x........."},
        {"the volumes", ELocationKind::kVolumes, 0, 0, "x....x....x.x.....xx...x........."},
        {"a zip archive", ELocationKind::kArchive, 0, kZipZip, "....x...xx.x.......x...x.....x.xx"},
        {"a plain tar", ELocationKind::kArchive, 0, kZipTar, "....x...xx.x.......x...x.....x.xx"},
        {"a gzip tar", ELocationKind::kArchive, 0, kZipTgz, "....x...x..x.......x...x.....xxxx"},
        {"a bzip2 tar", ELocationKind::kArchive, 0, kZipTbz, "....x...x..x.......x...x.....xxxx"},
        {"an FTP server", ELocationKind::kServer, kProtocolFTP, 0, "..x.x.xxx...xx....x.xx.xxx......."},
        {"an FTPS server", ELocationKind::kServer, kProtocolFTPS, 0, "..x.x.xxx...xx....x.xx.xxx......."},
        {"an SFTP server", ELocationKind::kServer, kProtocolSFTP, 0, "..x.x.xxx...xx....x.x.xxxx......."},
        {"a WebDAV server", ELocationKind::kServer, kProtocolWebDAV, 0, "..x.x.xxx...xx....x.x..xx........"},
        {"a WebDAV storage service", ELocationKind::kServer, kProtocolWebDAVStorage, 0,
         "..x.x.xxx...xx....x.x..xxx......."},
        {"an S3 account", ELocationKind::kServer, kProtocolS3, 0, "....x.xxx...xx....x.x..xxxxxx...."},
        {"a video account", ELocationKind::kServer, kProtocolYouTube, 0, "..x.x..xx.........x.x............"},
        // A code no protocol has is served as FTP, but takes no typed commands.
        {"a published record's server", ELocationKind::kServer, kProtocolPublished, 0,
         "..x.x.xxx...xx....x.x..xxx......."},
        {"a server of an unknown code", ELocationKind::kServer, 13, 0, "..x.x.xxx...xx....x.x..xxx......."},
        {"a video account's search hits", ELocationKind::kFindResults, kProtocolYouTube, 0,
         "................................."},
        {"a server search's hits", ELocationKind::kFindResults, kProtocolFTP, 0, ".......................x........."},
        {"an S3 search's hits", ELocationKind::kFindResults, kProtocolS3, 0, ".......................x........."},
    };
    for (const SKindCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PaneLocation place = LocationOfKind(c.kind, c.protocol, c.archiveType);
        EXPECT_EQ(place.kind, c.kind);
        EXPECT_EQ(Features(place), c.features);
    }
}

struct SFactsCase {
    const char* name;
    int type;
    bool zipListing;
    bool showsVolumes;
    ELocationKind kind;
};

TEST(PaneLocation, TheFactsOfAPaneNameItsPlace) {
    const SFactsCase cases[] = {
        {"a pane of no type", 0, false, false, ELocationKind::kNone},
        {"a local folder", 2, false, false, ELocationKind::kFolder},
        {"the volumes", 2, false, true, ELocationKind::kVolumes},
        {"an archive", 2, true, false, ELocationKind::kArchive},
        {"a server", 1, false, false, ELocationKind::kServer},
        {"a server search's hits", 3, false, false, ELocationKind::kFindResults},
    };
    for (const SFactsCase& c : cases) {
        SCOPED_TRACE(c.name);
        PaneFacts facts;
        facts.type = c.type;
        facts.zipListing = c.zipListing;
        facts.showsVolumes = c.showsVolumes;
        facts.protocol = kProtocolS3;
        facts.zipType = kZipTgz;
        const PaneLocation place = LocationOf(facts);
        EXPECT_EQ(place.kind, c.kind);
        // The server's protocol and the archive's kind refine only their own places.
        EXPECT_EQ(place.protocol, c.kind == ELocationKind::kServer ? kProtocolS3 : 0);
        EXPECT_EQ(place.archiveType, c.kind == ELocationKind::kArchive ? kZipTgz : 0);
    }
}

}  // namespace
