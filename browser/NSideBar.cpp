/*
 * Builds a list of menu entries from two text files, gives each an icon, and keeps icons of
 * ejectable places in a small SQLite cache. ReadSideBarItems drives it: FileHasChanged decides
 * whether to go on, Sources parses, and a place then stores its icon through ArchiveImage or, when
 * away, gets one back through ReadImageFromArchive. Both stamp the place's row with the time of
 * the reading, and RemoveOldDBEntries drops rows with an older stamp. When the database did not
 * open, the cache methods return early.
 */
#include "browser/NSideBar.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Id holds the place's path. The columns declare no type, so SQLite keeps a time bound as an
// integer and the purge compares numbers.
constexpr const char* kCreateTable = "CREATE TABLE IF NOT EXISTS ICON_CACHE (Id PRIMARY KEY, IconFileName, time);";

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Seconds and nanoseconds as one number; -1 for a missing file.
std::int64_t ModificationTime(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return -1;
    return std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

bool Exists(const std::string& path) {
    std::error_code ignored;  // what cannot be read counts as missing
    return !path.empty() && fs::exists(path, ignored);
}

}  // namespace

NSideBar::NSideBar(Services services) : fServices(std::move(services)) { OpenCache(); }

NSideBar::~NSideBar() = default;

bool NSideBar::IsThere(const std::string& path) const {
    return fServices.exists ? !path.empty() && fServices.exists(path) : Exists(path);
}

void NSideBar::OpenCache() {
    if (!fServices.cacheFolder) return;
    const std::string folder = *fServices.cacheFolder + "/" + kSideBarDBFolder;
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    // Without the database the places work without a cache.
    if (!sqlutil::MakePrivateFolder(folder)) return;
    fDB.Open(folder + "/" + kSideBarDBName, [](SqliteDb& db) { return db.Exec(kCreateTable); });
}

bool NSideBar::FileHasChanged() {
    // Taken before the sources are read, so a file saved during the reading differs at the next
    // call. A true answer also stores the times: a change is reported once, and the caller has to
    // act on it. Two missing files give {-1, -1}, which still differs from the unset value.
    const std::pair<std::int64_t, std::int64_t> times{
        ModificationTime(fServices.configFolder + "/" + kUserDirsFile),
        ModificationTime(fServices.configFolder + "/" + kGtkBookmarksFile)};
    if (fSourceTimes == times) return false;
    fSourceTimes = times;
    return true;
}

// User folders come first, then bookmarks, and this order sets the entries' indexes. A path named
// by both gets two entries but shares one cache row.
std::vector<SSideBarPlace> NSideBar::Sources() const {
    std::vector<SSideBarPlace> places =
        ParseUserDirs(ReadText(fServices.configFolder + "/" + kUserDirsFile), fServices.home);
    for (SSideBarPlace& place : ParseGtkBookmarks(ReadText(fServices.configFolder + "/" + kGtkBookmarksFile)))
        places.push_back(std::move(place));
    return places;
}

void NSideBar::ReadSideBarItems() {
    if (!FileHasChanged()) return;
    // One time serves the whole reading. With now = 500, rows touched here are stamped 500 and the
    // purge at the end takes those below 500; asking the clock again there and getting 501 would
    // purge the rows just stamped.
    const std::int64_t now = fServices.now();
    fEntries.clear();
    fUnknownIcons.clear();
    for (const SSideBarPlace& place : Sources()) {
        SSideBarEntry entry{place.name, place.path, place.wellKnownIcon, ""};
        if (IsThere(place.path)) {
            if (entry.themeIcon.empty()) entry.iconData = fServices.iconData(place.path);
            if (!entry.iconData.empty() && fServices.isEjectable(place.path)) ArchiveImage(entry.iconData, place.path, now);
        } else if (!place.path.empty()) {
            // A medium that is away: the icon it showed last.
            if (std::optional<std::string> cached = ReadImageFromArchive(place.path, now)) entry.iconData = *cached;
        }
        // Every place has an icon at its own index, the generic one at least.
        if (entry.themeIcon.empty() && entry.iconData.empty()) {
            entry.themeIcon = kSideBarGenericIcon;
            // Noted before the push_back below, so size() is the index the entry is about to take:
            // with 3 entries stored, 3.
            fUnknownIcons.push_back(fEntries.size());
        }
        fEntries.push_back(std::move(entry));
    }
    RemoveOldDBEntries(now);
}

std::optional<std::string> NSideBar::PathForIndex(int index) const {
    if (index < 0 || index >= int(fEntries.size()) || fEntries[index].path.empty()) return std::nullopt;
    return fEntries[index].path;
}

void NSideBar::ReadSideBarUnknownItems() {
    // Walks a copy, since UpdateIcon erases from fUnknownIcons when it finds an icon.
    for (const std::size_t index : std::vector<std::size_t>(fUnknownIcons)) UpdateIcon(index);
}

void NSideBar::UpdateIcon(std::size_t index) {
    if (index >= fEntries.size() || !IsThere(fEntries[index].path)) return;
    SSideBarEntry& entry = fEntries[index];
    const std::string data = fServices.iconData(entry.path);
    if (data.empty()) return;
    ArchiveImage(data, entry.path, fServices.now());
    entry.iconData = data;
    entry.themeIcon.clear();
    std::erase(fUnknownIcons, index);
}

// ---- The icon cache

void NSideBar::ArchiveImage(const std::string& data, const std::string& path, std::int64_t time) {
    if (data.empty() || !fServices.cacheFolder || !HasCache()) return;
    std::string file;
    std::string why;
    if (!sqlutil::MakeUniqueFile(*fServices.cacheFolder, kSideBarIconPrefix, &file, &why)) return;
    if (!WriteToDB(path, file, time)) {
        // The place keeps the icon file it has.
        std::error_code ignored;
        fs::remove(file, ignored);
        return;
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc) << data;
}

// False also covers an empty path, a closed cache and a failed insert; ArchiveImage then removes
// the file it made.
bool NSideBar::WriteToDB(const std::string& path, const std::string& iconFile, std::int64_t time) {
    if (path.empty() || !HasCache()) return false;
    if (fDB.RecordExists("SELECT 1 FROM ICON_CACHE WHERE Id = ?;", {path})) {
        fDB.Exec("UPDATE ICON_CACHE SET time = ? WHERE Id = ?;", {time, path});
        return false;
    }
    return fDB.Exec("INSERT INTO ICON_CACHE (Id, IconFileName, time) VALUES (?, ?, ?);", {path, iconFile, time});
}

std::optional<std::string> NSideBar::ReadImageFromArchive(const std::string& path, std::int64_t time) {
    if (!HasCache() || !fDB.Compile("SELECT IconFileName FROM ICON_CACHE WHERE Id = ?;", {path})) return std::nullopt;
    std::optional<std::string> file;
    if (fDB.NextStep() == 1) file = sqlutil::ColumnText(fDB.Statement(), 0);
    fDB.Finalize();
    if (!file) return std::nullopt;
    fDB.Exec("UPDATE ICON_CACHE SET time = ? WHERE Id = ?;", {time, path});
    std::string data = ReadText(*file);
    if (data.empty()) return std::nullopt;
    return data;
}

void NSideBar::RemoveOldDBEntries(std::int64_t time) {
    if (!HasCache() || !fDB.Compile("SELECT IconFileName FROM ICON_CACHE WHERE time < ?;", {time})) return;
    std::vector<std::string> files;
    while (fDB.NextStep() == 1) files.push_back(sqlutil::ColumnText(fDB.Statement(), 0));
    fDB.Finalize();
    if (files.empty()) return;
    for (const std::string& file : files) {
        std::error_code ignored;  // a file already gone is what was wanted
        fs::remove(file, ignored);
    }
    // Same condition as the SELECT, so the rows that go are those whose files were just handled.
    // Coming last, it lets an interrupted purge leave rows that still name their files for the
    // next one.
    fDB.Exec("DELETE FROM ICON_CACHE WHERE time < ?;", {time});
}

void NSideBar::RemoveDeadFiles() {
    // Without the list of named files nothing may be deleted: an empty set would make every icon
    // file look unused.
    if (!HasCache() || !fServices.cacheFolder || !fDB.Compile("SELECT IconFileName FROM ICON_CACHE;")) return;
    std::set<std::string> named;
    while (fDB.NextStep() == 1) named.insert(fs::path(sqlutil::ColumnText(fDB.Statement(), 0)).filename().string());
    fDB.Finalize();
    std::error_code error;
    // Looks at the cache folder itself, not below it: the database, whose name also starts with
    // the prefix, lies one folder deeper and is not met.
    for (const fs::directory_entry& item : fs::directory_iterator(*fServices.cacheFolder, error)) {
        const std::string name = item.path().filename().string();
        if (name.starts_with(kSideBarIconPrefix) && !named.count(name) && item.is_regular_file(error))
            fs::remove(item.path(), error);
    }
}
