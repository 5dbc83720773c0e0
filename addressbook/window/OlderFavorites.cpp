/*
 * Turns a property list of favourites into menu items in two steps. GetABFavorsFrom settles the
 * path, reads the bytes under a size limit and parses them into a dictionary; OlderFavorItems then
 * picks one list out of that dictionary by its decimal id and filters the entries. Nothing is kept
 * between calls, so a caller can hold the dictionary and ask it for several lists. Failures come
 * back as lines of text beside a usable, possibly empty result.
 */
#include "addressbook/window/OlderFavorites.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "addressbook/NodeAttributes.h"
#include "platform/PropertyListBytes.h"

namespace favorites {

namespace {

constexpr const char* kExtension = ".plist";
constexpr const char* kTypeKey = "Type";
constexpr const char* kPathKey = "Path";
constexpr const char* kNameKey = "Name";
constexpr std::size_t kShortestCorrectedName = 2;

// Gives "" both for a missing key and for a value that is not text; HoldsOtherThanText tells the
// two apart and has to be asked first.
std::string Text(const plat::Dictionary& entry, const char* key) {
    const auto found = entry.find(key);
    if (found == entry.end() || !found->second.AsString()) return {};
    return found->second.AsString()->ToUTF8();
}

bool HoldsOtherThanText(const plat::Dictionary& entry, const char* key) {
    const auto found = entry.find(key);
    return found != entry.end() && !found->second.AsString();
}

// With the folder "/s", "Work" becomes "/s/Work.plist", while "/t/Work" ignores the folder and
// becomes "/t/Work.plist".
std::string InFolder(const std::string& name, const std::string& supportFolder) {
    const std::string file = name.empty() ? std::string(kOlderFavoritesFile) : CorrectFilePath(name);
    if (!file.empty() && file.front() == '/') return file;
    return supportFolder + "/" + file;
}

// The file's bytes; nothing with `problem` set when it is there but cannot be taken.
std::optional<plat::Data> ReadFile(const std::string& path, std::string* problem) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // A missing file leaves `problem` empty, which GetABFavorsFrom takes as nothing to report.
    if (!fs::exists(status)) return std::nullopt;
    // Tested before the file is opened, since opening a pipe could block. The status follows
    // links, so a link to a regular file passes.
    if (!fs::is_regular_file(status)) {
        *problem = "is not a file";
        return std::nullopt;
    }
    // The size is checked before reading so that an oversized file never fills memory; exactly the
    // maximum is still accepted.
    const std::uintmax_t size = fs::file_size(path, error);
    if (error || size > kMaxOlderFavoritesBytes) {
        *problem = error ? "cannot be sized: " + error.message() : "is too large to be a favourites file";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *problem = "cannot be opened";
        return std::nullopt;
    }
    // The extra parentheses keep this from being parsed as a function declaration.
    plat::Data bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        *problem = "cannot be read";
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

std::string CorrectFilePath(const std::string& name) {
    if (name.size() < kShortestCorrectedName) return name;
    const std::string extension = kExtension;
    // The match is case-sensitive and needs something before the extension: "a.plist" stays,
    // "a.PLIST" becomes "a.PLIST.plist", and ".plist" alone becomes ".plist.plist".
    if (name.size() > extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
        return name;
    return name + extension;
}

SOlderFavorites GetABFavorsFrom(const std::string& name, const std::string& supportFolder) {
    SOlderFavorites result;
    const std::string path = InFolder(name, supportFolder);
    std::string problem;
    const std::optional<plat::Data> bytes = ReadFile(path, &problem);
    if (!bytes) {
        if (!problem.empty()) result.problems.push_back("The older file " + path + " " + problem + ".");
        return result;
    }
    const std::optional<plat::Value> value = plat::ValueFromAnyPropertyList(*bytes);
    // A list that parses but has an array or a text at its top is refused as well.
    if (!value || !value->AsDictionary()) {
        result.problems.push_back("The older file " + path +
                                  " is not a property list of the expected form; it was left as it is and not read.");
        return result;
    }
    result.lists = *value->AsDictionary();
    return result;
}

std::vector<SFavorItem> OlderFavorItems(const plat::Dictionary& lists, std::uint64_t id, bool onlyFolders,
                                        std::vector<std::string>* problems) {
    std::vector<SFavorItem> items;
    // Id 0 means no list, even if the file has a key "0"; like an unknown id it gives no items and
    // no problem.
    if (id == 0) return items;
    const std::string key = std::to_string(id);
    const auto found = lists.find(key);
    if (found == lists.end()) return items;
    auto tell = [&](const std::string& what) {
        if (problems) problems->push_back("Older favourites list " + key + ": " + what);
    };
    if (!found->second.AsArray()) {
        tell("not a list of favourites, left out.");
        return items;
    }
    int index = 0;
    for (const plat::Value& value : *found->second.AsArray()) {
        // Counts skipped entries too, so "entry 2" is the third element of the stored array.
        const std::string at = "entry " + std::to_string(index++);
        const plat::Dictionary* entry = value.AsDictionary();
        if (!entry || HoldsOtherThanText(*entry, kTypeKey) || HoldsOtherThanText(*entry, kPathKey) ||
            HoldsOtherThanText(*entry, kNameKey)) {
            tell(at + " is not a favourite of texts, left out.");
            continue;
        }
        const std::string type = Text(*entry, kTypeKey);
        const std::string path = Text(*entry, kPathKey);
        const std::string name = Text(*entry, kNameKey);
        // Comes before the type and path check, so a nameless entry is dropped without a message
        // even if it lacks those as well.
        if (name.empty()) continue;
        // Without both a type and a path the item has nothing to open.
        if (type.empty() || path.empty()) {
            tell(at + " (" + name + ") has no type or no path, left out.");
            continue;
        }
        const bool folder = type == kPathTypeFolder;
        // Filtered only after the shape checks, so broken entries are reported with `onlyFolders`
        // too.
        if (onlyFolders && !folder) continue;
        items.push_back({name, type + path, path, 0, folder});
    }
    return items;
}

}  // namespace favorites
