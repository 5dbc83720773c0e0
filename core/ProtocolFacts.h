// What each protocol code is, written once: the names it shows and writes,
// its usual port, how its connection is secured, which client it gets and
// what the windows do to a record of it before connecting. Every part that
// needs one of these facts reads this table instead of switching on the code.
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
    std::int16_t code;
    const char* shortName;  // window titles: short, so the server's name fits
    const char* titleKey;   // the localized label of the address book's protocol menu
    const char* longName;   // the address book's description
    const char* iconName;   // the icon of its servers in lists and menus
    const char* linkScheme; // copied links, "ftp://" and the like
    const char* urlScheme;  // item addresses handed to other programs; "s" added for https
    long port;
    EProtocolSecurity security;
    EProtocolClient client;
    EAddressCorrection correction;
    EPaneEditable editable;
    // The record's "set permissions on upload" goes off: the client has no SITE commands.
    bool clearsSetPermissions;
    // A refused log-in to an address without a folder is tried once more with the user's
    // folder appended (servers that keep a collection per user).
    bool retriesLogInWithUser;
    // An idle connection is kept open with a NOOP (a session of its own; the web services hold none).
    bool keepsAlive;

    bool Secure() const { return security != EProtocolSecurity::kPlain; }
    bool ExplicitTls() const { return security == EProtocolSecurity::kExplicitTls; }
};

// Every protocol, in the order the address book offers them.
std::span<const SProtocolFacts> EveryProtocol();

// The row of a code, null for a code no protocol has (the address book's codes are wider).
const SProtocolFacts* FindProtocol(std::int64_t code);

// The row of a code; a code no protocol has is treated as FTP.
const SProtocolFacts& ProtocolFacts(std::int16_t code);
