// What each protocol code is, written once: the names it shows and writes,
// its usual port, how its connection is secured, which client it gets and
// what the windows do to a record of it before connecting, and what a pane on
// one of its servers offers. Every part that needs one of these facts reads
// this table instead of switching on the code.
#pragma once

#include <cstdint>
#include <span>

// The client a code is served by; codes that share one (FTP and FTPS, the two
// WebDAV kinds) differ only by the facts below.
enum class EProtocolClient { kFtp, kSftp, kWebDav, kS3, kVideoAccount };

// How the connection is secured from the start.
enum class EProtocolSecurity {
    kPlain,        // nothing, or what the address's scheme asks for (WebDAV's https)
    kSsh,          // an SSH channel; an address without scheme reads as sftp://
    kExplicitTls,  // FTP that asks for TLS before the log-in
    kHttps,        // a web service reached over https only
};

// What the windows add to a record's address that names no folder below its host.
enum class EAddressCorrection {
    kNone,
    kRemoteFolder,  // the record's remote folder
    kUserName,      // the record's user name (the storage service's own folder)
};

// Whether a pane's rows become editable on connecting, or keep what they were.
enum class EPaneEditable { kLeave, kYes, kNo };

struct SProtocolFacts {
    std::int16_t code = 0;
    const char* shortName = "";  // window titles: short, so the server's name fits
    const char* titleKey = "";   // the localized label of the address book's protocol menu
    const char* longName = "";   // the address book's description
    const char* iconName = "";   // the icon of its servers in lists and menus
    const char* linkScheme = ""; // copied links, "ftp://" and the like
    const char* urlScheme = "";  // item addresses handed to other programs; "s" added for https
    long port = 0;
    EProtocolSecurity security = EProtocolSecurity::kPlain;
    EProtocolClient client = EProtocolClient::kFtp;
    EAddressCorrection correction = EAddressCorrection::kNone;
    EPaneEditable editable = EPaneEditable::kLeave;
    // The record's "set permissions on upload" goes off: the client has no SITE commands.
    bool clearsSetPermissions = false;
    // A refused log-in to an address without a folder is tried once more with the user's
    // folder appended (servers that keep a collection per user).
    bool retriesLogInWithUser = false;
    // An idle connection is kept open with a NOOP (a session of its own; the web services hold none).
    bool keepsAlive = false;

    // What a pane on one of its servers offers, known from the record before any connection: the
    // menus, the drops and the commands ask these (through window/PaneLocation.h where a place
    // has the feature), never the code.

    // The server takes command lines typed by the user, and the upload umask: FTP's command language.
    bool takesRawCommands = false;
    // The raw-command console only shows what was said: the session has no command line to type into.
    bool consoleReadOnly = false;
    // Items are found, viewed and edited by their names; a video account's only through its rows.
    bool readsItems = true;
    // Its folders are synchronised with local ones.
    bool synchronizes = true;
    // An item typed by its path is fetched (WebDAV and video accounts list first).
    bool downloadsByName = true;
    bool makesFolders = true;
    // Its rows go on the pasteboard, so they are dragged, cut, copied and sent to other servers.
    bool rowsOnPasteboard = true;
    // The hits of a search on it go on the pasteboard too (a WebDAV search's are only shown).
    bool hitsOnPasteboard = true;
    // Rows dropped within the server's own folder (the same pane, or one on the same folder) are
    // taken: moved into a folder there, or copied where keys are kept.
    bool takesOwnDrops = true;
    // The top folder holds the account's buckets, not items.
    bool bucketsAtTop = false;
    // Web links are signed with the account's keys, valid until the expiry asked for.
    bool signsLinks = false;
    // Files are duplicated on the server itself, their bytes never through the program.
    bool duplicatesOnServer = false;
    // An object keeps the key it was stored under: no rename is offered, and rows dropped on a
    // folder of their own pane are copied there (files only; a folder is only a prefix of keys).
    bool keepsKeys = false;
    // The size column holds each video's duration.
    bool sizesAreDurations = false;
    // An item's link is its own page (its title and the address the listing gave).
    bool linksArePages = false;
    // The session asks again for a password the server refused (ssh's prompts), so a transfer
    // queued from the pane logs in with the password and account the session used.
    bool passwordFromSession = false;
    // Get Info shows an item's owner where no mode can be set: the server names it, and
    // nothing changes it (an object store's owner of an object).
    bool showsFixedOwner = false;
    // The scheme that names where an edited copy came from: an SSH session's, or FTP's for all
    // the others, whatever their links say.
    const char* originScheme = "ftp://";

    bool Secure() const { return security != EProtocolSecurity::kPlain; }
    bool ExplicitTls() const { return security == EProtocolSecurity::kExplicitTls; }
};

// Every protocol, in the order the address book offers them.
std::span<const SProtocolFacts> EveryProtocol();

// The row of a code, null for a code no protocol has (the address book's codes are wider).
const SProtocolFacts* FindProtocol(std::int64_t code);

// The row of a code; a code no protocol has is treated as FTP.
const SProtocolFacts& ProtocolFacts(std::int16_t code);
