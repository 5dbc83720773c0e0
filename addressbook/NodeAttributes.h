// The stored attributes of the address book's nodes, one struct per entity,
// with the values a new object starts with. Texts are UTF-8 and may be unset
// (nothing), which reads differently from the empty text in a few places.
// Passwords and proxy texts are kept scrambled, as the connection records'
// stored forms keep secrets (core/Codecs.h); only the accessors below see
// them in clear.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Value.h"

// What a group's sortIndex says it is.
enum EGroupRole : std::int64_t {
    kGroupLocalNetwork = 10,
    kGroupBonjour = 20,
    kGroupRecent = 30,
    kGroupQuickConnect = 33,
    kGroupLocalFavorites = 34,
    kGroupSeparator = 35,
    kGroupMyServers = 40,
    kGroupUser = 50,
};
// Groups from this sortIndex up hold the user's own servers.
inline constexpr std::int64_t kFirstUserGroupIndex = kGroupMyServers;

// Protocol codes that exist only inside the address book.
inline constexpr std::int64_t kProtocolPublishedBookHost = 20;
inline constexpr std::int64_t kProtocolLocalFavorite = 34;

// What a node whose name is unset reads as.
inline constexpr const char* kNoName = "no name";

plat::Date DateNow();

struct SGroupAttributes {
    std::optional<std::string> name;
    std::optional<plat::Date> date;
    bool isSpecialGroup = false;
    bool isEditable = true;
    std::int64_t sortIndex = 0;

    static SGroupAttributes Inserted(plat::Date now);
    bool operator==(const SGroupAttributes&) const = default;
};

// Remote favourite of a server.
inline constexpr const char* kPathTypeFolder = "D";

struct SPathAttributes {
    std::optional<std::string> name;
    std::optional<plat::Date> date;
    std::optional<std::string> type;
    std::optional<std::string> path;

    static SPathAttributes Inserted(plat::Date now);
    bool operator==(const SPathAttributes&) const = default;
};

// Values of a new Server.
inline constexpr std::int64_t kDefaultKeepAliveSeconds = 90;
// The permission mask, as the record keeps it: 022 sets 755 on uploads.
inline constexpr std::int64_t kDefaultChmodValue = 022;
inline constexpr std::int64_t kDefaultOSType = 1;
inline constexpr std::int64_t kDefaultServerEncoding = 0x08000100;  // UTF-8

struct SServerAttributes {
    std::optional<std::string> name;
    std::optional<plat::Date> date;
    std::optional<std::string> address;
    std::optional<std::string> user;
    std::optional<plat::Data> password;  // scrambled
    std::optional<std::string> rfolder;
    std::optional<std::string> lfolder;  // POSIX path; empty for none
    std::int64_t protocol = 0;
    bool passive = false;
    bool protC = false;
    std::int64_t proxy = 0;              // proxy method; applies only with proxySet
    bool proxySet = false;
    std::optional<plat::Data> proxyVal;  // "host@user:password", scrambled
    bool keepAlive = false;
    std::int64_t keepAliveVal = 0;
    bool convertNN = false;
    bool chmod = false;
    std::int64_t chmodVal = 0;  // the mask of the permissions set: 0777 & ~chmodVal
    std::int64_t osType = 0;
    std::optional<std::string> http;
    std::int64_t encoding = 0;
    std::optional<std::string> getFilePath;

    // A new stored Server: FTP, passive, keep-alive off at 90 s, permissions
    // 755 (the mask 022), Unix, UTF-8, dated now.
    static SServerAttributes Inserted(plat::Date now);

    // The stored name, or the address when the name is empty (a stored
    // Server's name as shown and converted).
    std::optional<std::string> NameOrAddress() const;

    // The clear texts; nothing when the stored form is damaged. Unset reads "".
    std::optional<std::string> PlainPassword() const;
    std::optional<std::string> PlainProxyVal() const;
    // False (nothing changed) when the text is too long to scramble.
    bool SetPlainPassword(std::string_view clear);
    bool SetPlainProxyVal(std::string_view clear);

    bool operator==(const SServerAttributes&) const = default;
};
