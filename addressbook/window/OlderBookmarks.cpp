/*
 * Brings bookmarks from an older file into the store as servers, with their favourites as paths
 * below them. ShouldConvert tells whether to run ConvertFrom650, which passes each bookmark to
 * Attributes; the key tables there map the older settings to server fields. A bad entry is noted
 * in the problems and left out while the rest goes on. One save at the end covers everything, and
 * its outcome is recorded in the settings for the next ShouldConvert.
 */
#include "addressbook/window/OlderBookmarks.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>

#include "addressbook/AddressBookDB.h"
#include "addressbook/NodeAttributes.h"
#include "addressbook/window/OlderFavorites.h"
#include "core/Codecs.h"
#include "seams/SettingsStore.h"

namespace olderbookmarks {

namespace {

constexpr const char* kFavoritesKey = "Favorites";
constexpr const char* kPassKey = "Pass";
// As a local folder this text stands for no folder and is stored as an empty one.
constexpr const char* kNoLocalFolder = "Computer";

using TextField = std::optional<std::string> SServerAttributes::*;
using NumberField = std::int64_t SServerAttributes::*;
using FlagField = bool SServerAttributes::*;

// Pairs an older key with a pointer to the member it fills, so one loop serves a whole table.
// There is a table for each member type, since the pointer's type fixes what can be assigned.
struct STextKey { const char* key; TextField field; };
struct SNumberKey { const char* key; NumberField field; };
struct SFlagKey { const char* key; FlagField field; };

constexpr STextKey kTextKeys[] = {
    {"User", &SServerAttributes::user},         {"Remote", &SServerAttributes::rfolder},
    {"GetFile", &SServerAttributes::getFilePath}, {"Local", &SServerAttributes::lfolder},
    {"HttpUrl", &SServerAttributes::http},        {"Addr", &SServerAttributes::address},
};
constexpr SNumberKey kNumberKeys[] = {
    {"UseProxy", &SServerAttributes::proxy},  {"Unicode", &SServerAttributes::encoding},
    {"PermVal", &SServerAttributes::chmodVal}, {"SFTP", &SServerAttributes::protocol},
    {"OSType", &SServerAttributes::osType},    {"KeepSec", &SServerAttributes::keepAliveVal},
};
constexpr SFlagKey kFlagKeys[] = {
    {"SetPerm", &SServerAttributes::chmod},   {"ProtC", &SServerAttributes::protC},
    {"Percent", &SServerAttributes::convertNN}, {"Passive", &SServerAttributes::passive},
    {"KeepAlive", &SServerAttributes::keepAlive},
};

// Accepts the kinds a number may have been stored as: true gives 1, and 2.9 is cut to 2. Text or
// other kinds give nothing, which the caller reports.
std::optional<std::int64_t> Number(const plat::Value& value) {
    if (const auto* integer = value.AsInteger()) return *integer;
    if (const auto* flag = value.AsBool()) return *flag ? 1 : 0;
    if (const auto* real = value.AsReal()) return static_cast<std::int64_t>(*real);
    return std::nullopt;
}

// The older text is a marker and the Base64 of the scrambled bytes with one
// closing byte; the store keeps the same bytes in its own "$" form.
std::optional<plat::Data> Password(const std::string& older) {
    const std::string text = older.substr(0, kMaxOlderPasswordChars);
    // Needs the marker and at least one character after it.
    if (text.size() < 2) return std::nullopt;
    const std::optional<std::string> bytes = CABase64::Decode(std::string_view(text).substr(1));
    if (!bytes || bytes->empty()) return std::nullopt;
    // Drops the closing byte and encodes the rest again: five decoded bytes are stored as four.
    // The bytes stay scrambled throughout.
    const std::string stored = std::string(1, kPassMarkerBase64) + CABase64::Encode(bytes->substr(0, bytes->size() - 1));
    return plat::Data(stored.begin(), stored.end());
}

// The server's attributes from one bookmark; keys of the wrong kind are told and left out.
SServerAttributes Attributes(const std::string& name, const plat::Dictionary& bookmark, std::vector<std::string>* problems) {
    // Starts from the values of a newly inserted server, so settings the bookmark lacks keep
    // those.
    SServerAttributes server = SServerAttributes::Inserted(plat::Date{static_cast<double>(std::time(nullptr))});
    server.name = name;
    // Writes through the pointer unchecked, so problems must not be null.
    auto wrong = [&](const char* key) { problems->push_back("Older bookmark " + name + ": \"" + key + "\" left out."); };
    // Each key is looked up in all the tables. One that matches none is passed over without a
    // report, as happens to the favourites key, which ConvertFrom650 reads itself.
    for (const auto& [key, value] : bookmark) {
        for (const STextKey& text : kTextKeys) {
            if (key != text.key) continue;
            if (!value.AsString()) { wrong(text.key); continue; }
            std::string chosen = value.AsString()->ToUTF8();
            // Comparing member pointers limits this to the local folder; the same word in another
            // field is kept.
            if (text.field == &SServerAttributes::lfolder && chosen == kNoLocalFolder) chosen.clear();
            server.*text.field = chosen;
        }
        for (const SNumberKey& number : kNumberKeys)
            if (key == number.key) {
                if (const auto n = Number(value)) server.*number.field = *n; else wrong(number.key);
            }
        for (const SFlagKey& flag : kFlagKeys)
            if (key == flag.key) {
                if (const auto n = Number(value)) server.*flag.field = *n != 0; else wrong(flag.key);
            }
        if (key == kPassKey) {
            const auto password = value.AsString() ? Password(value.AsString()->ToUTF8()) : std::nullopt;
            // Assigned directly, since Password already returns the store's own form;
            // SetPlainPassword would take it for clear text.
            if (password) server.password = password; else wrong(kPassKey);
        }
    }
    return server;
}

}  // namespace

bool ShouldConvert(const seams::SettingsStore& settings, bool storeExisted) {
    const plat::Value converted = settings.value(kConvertedKey);
    // Conversion is skipped only if the store was already there and the setting is true. A new
    // store is filled even when the setting says converted, and a setting that is not a boolean
    // counts as not converted.
    return !(storeExisted && converted.AsBool() && *converted.AsBool());
}

SConversion ConvertFrom650(CAddressBookDB& db, seams::SettingsStore& settings, const std::string& supportFolder,
                           const std::string& preferencesFolder) {
    SConversion result;
    const std::optional<ABObjectID> group = db.GetEntryFromTable(kGroupMyServers);
    // Returns before the settings are touched, so the conversion is still due the next time.
    if (!group) {
        result.problems.push_back("Can not access Address Book DB.");
        return result;
    }
    std::string bookmarksFile = kBookmarksFile;
    // With an error code, exists does not throw; a folder that can not be read counts as having no
    // file.
    std::error_code ignored;
    // The support folder's file wins. The one in the preferences folder is used only if the first
    // is missing and this one exists; otherwise the bare file name stays.
    if (!std::filesystem::exists(supportFolder + "/" + kBookmarksFile, ignored) && !preferencesFolder.empty() &&
        std::filesystem::exists(preferencesFolder + "/" + kBookmarksFile, ignored))
        bookmarksFile = preferencesFolder + "/" + kBookmarksFile;
    favorites::SOlderFavorites bookmarks = favorites::GetABFavorsFrom(bookmarksFile, supportFolder);
    result.problems = bookmarks.problems;
    favorites::SOlderFavorites lists;
    // The favourites lists are read only when there are bookmarks to attach them to.
    if (!bookmarks.lists.empty()) {
        lists = favorites::GetABFavorsFrom("", supportFolder);
        result.problems.insert(result.problems.end(), lists.problems.begin(), lists.problems.end());
    }
    for (const auto& [name, value] : bookmarks.lists) {
        if (!value.AsDictionary()) {
            result.problems.push_back("Older bookmark " + name + " is not a set of settings, left out.");
            continue;
        }
        const plat::Dictionary& bookmark = *value.AsDictionary();
        const std::optional<ABObjectID> server =
            db.Store().InsertServer(*group, Attributes(name, bookmark, &result.problems));
        // Without a server id there is nothing to hang the paths on, so the bookmark's favourites
        // are skipped too.
        if (!server) continue;
        ++result.servers;
        const auto favorites = bookmark.find(kFavoritesKey);
        const std::optional<std::int64_t> id =
            favorites == bookmark.end() ? std::nullopt : Number(favorites->second);
        // The id is cast to unsigned below, where -1 would turn into a huge number, so only
        // positive ones pass.
        if (!id || *id <= 0) continue;
        for (const SFavorItem& item :
             favorites::OlderFavorItems(lists.lists, static_cast<std::uint64_t>(*id), false, &result.problems)) {
            SPathAttributes path = SPathAttributes::Inserted(plat::Date{static_cast<double>(std::time(nullptr))});
            path.name = item.title;
            // The first character is the type and the rest the path: "x/pub" gives "x" and "/pub".
            path.type = item.represented.substr(0, 1);
            path.path = item.represented.substr(1);
            if (db.Store().InsertPath(*server, path)) ++result.paths;
        }
    }
    result.saved = db.QuickSave();
    // Stores the outcome of the save, not just true, so after a failed save ShouldConvert asks for
    // the conversion again.
    settings.setValue(kConvertedKey, plat::Value(result.saved));
    settings.synchronize();
    return result;
}

}  // namespace olderbookmarks
