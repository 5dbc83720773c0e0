// The user's places for the local favourites menus: read from the XDG user
// folders and the GTK bookmarks (SideBarSources), each with the path it names
// and an icon. Icons of places on removable media are cached on disk (an
// SQLite table "ICON_CACHE" of "sidebar.Icons" in the cache folder's
// "OSTRELDB", one file "sidebar.*" per icon beside it), so a place whose
// medium is away still shows its last icon; rows and files of places no
// longer listed are purged at each reading. Main thread only: the sources are
// two short files, read again only when one of them changed.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "browser/SideBarSources.h"
#include "transfer/SqliteUtil.h"

// One place as a menu shows it.
struct SSideBarEntry {
    std::string name;
    std::string path;       // "" when it cannot be resolved
    std::string themeIcon;  // a well-known folder's, or the generic one
    std::string iconData;   // the place's own or cached icon (PNG); "" for none
    bool operator==(const SSideBarEntry&) const = default;
};

inline constexpr const char* kSideBarDBFolder = "OSTRELDB";
inline constexpr const char* kSideBarDBName = "sidebar.Icons";
inline constexpr const char* kSideBarIconPrefix = "sidebar.";
// The icon of a place with none of its own (yet).
inline constexpr const char* kSideBarGenericIcon = "drive-harddisk";

class NSideBar {
public:
    struct Services {
        std::string configFolder;  // where the two sources lie ($XDG_CONFIG_HOME)
        std::string home;
        std::optional<std::string> cacheFolder;  // none: no icon cache
        // A path's own icon as PNG data; "" when it has none.
        std::function<std::string(const std::string& path)> iconData;
        // Whether a path lies on removable media.
        std::function<bool(const std::string& path)> isEjectable;
        std::function<std::int64_t()> now;
        // Whether a place is there, from what is known without touching the
        // disk; unset: asked of the file system.
        std::function<bool(const std::string& path)> exists;
    };

    explicit NSideBar(Services services);
    ~NSideBar();
    NSideBar(const NSideBar&) = delete;
    NSideBar& operator=(const NSideBar&) = delete;

    // Reads the places again when a source changed since the last reading.
    void ReadSideBarItems();
    const std::vector<SSideBarEntry>& Entries() const { return fEntries; }
    const std::vector<std::size_t>& UnknownIcons() const { return fUnknownIcons; }
    // The place's path; none outside the list or for a place that cannot be resolved.
    std::optional<std::string> PathForIndex(int index) const;
    // Places that showed the generic icon try for their own again.
    void ReadSideBarUnknownItems();
    void UpdateIcon(std::size_t index);
    bool FileHasChanged();
    // The next reading reads the places again, changed sources or not.
    void Forget() { fSourceTimes.reset(); }

    // ---- The icon cache
    bool HasCache() const { return fDB.IsOpen(); }
    // A new icon file for the path, written only when its row is new.
    void ArchiveImage(const std::string& data, const std::string& path, std::int64_t time);
    // The cached icon of a path, its row's time refreshed; none without one.
    std::optional<std::string> ReadImageFromArchive(const std::string& path, std::int64_t time);
    // True when a new row was made; an existing row only gets the time.
    bool WriteToDB(const std::string& path, const std::string& iconFile, std::int64_t time);
    // Rows (and their files) not used since `time` go.
    void RemoveOldDBEntries(std::int64_t time);
    // Icon files that no row names go.
    void RemoveDeadFiles();

private:
    std::vector<SSideBarPlace> Sources() const;
    void OpenCache();
    bool IsThere(const std::string& path) const;

    Services fServices;
    SqliteDb fDB{"sidebar icons"};
    std::vector<SSideBarEntry> fEntries;
    std::vector<std::size_t> fUnknownIcons;
    // The sources' modification times at the last reading.
    std::optional<std::pair<std::int64_t, std::int64_t>> fSourceTimes;
};
