// The user-defaults store: the program's settings as one property-list file
// (XML form) that keeps every value's kind across a save and a load.
//
// Two domains answer a read: the stored values, then the registration domain
// (defaults registered at start, never saved). Changes stay in memory until
// Synchronize() writes the whole file atomically. A file that cannot be read
// or parsed is renamed aside ("<file>.corrupt-<time>") instead of being
// overwritten, and the store starts empty.
//
// Every operation takes the store's own lock, so worker threads may read while
// the main thread writes.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Value.h"

namespace plat {

class UserDefaults {
public:
    enum class LoadStatus {
        Loaded,      // the file was read
        Missing,     // no file yet: the store starts empty
        KeptAside,   // unreadable or corrupt: renamed aside, the store starts empty
        Blocked      // unreadable or corrupt and could not be renamed: saving is refused
    };

    struct LoadReport {
        LoadStatus status = LoadStatus::Missing;
        std::string message;      // what went wrong (empty for Loaded and Missing)
        std::string keptAsPath;   // where a bad file now lies (KeptAside only)
        int droppedEntries = 0;   // stored entries of a kind the store does not hold
    };

    // Name of the file inside the settings folder.
    static constexpr const char* kFileName = "Defaults.plist";
    // Name of the program's folder inside the user's configuration folder.
    static constexpr const char* kFolderName = "Ostrel";
    // A larger file is treated as corrupt rather than parsed.
    static constexpr std::size_t kMaxFileBytes = 64u * 1024u * 1024u;

    // A store kept in the file at `path`; loads it at once. An empty path
    // keeps the store in memory only: nothing is read or written.
    explicit UserDefaults(std::string path);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The program's shared store at DefaultPath(), made on first use.
    static UserDefaults& Standard();
    // $XDG_CONFIG_HOME/Ostrel/Defaults.plist, else $HOME/.config/Ostrel/...
    // (the home folder from the password database when $HOME is unset).
    static std::string DefaultPath();

    const std::string& Path() const { return path_; }

    // Re-reads the file, dropping unsaved changes. Also run by the constructor.
    LoadReport Load();
    LoadReport LastLoad() const;

    // Values seen for keys that hold no stored value. Merged into what was
    // registered before; never written to the file.
    void RegisterDefaults(const Dictionary& defaults);

    // The stored value, else the registered one, else a None value.
    Value Get(std::string_view key) const;
    // True when the key holds a stored (not merely registered) value.
    bool HasStoredValue(std::string_view key) const;

    // Stores a value. A None value removes the key. Refuses (false, with the
    // reason in *why) a value the file cannot hold faithfully: texts with
    // control characters other than tab, line feed and carriage return or
    // with unpaired surrogates, dates outside the stored range (December 1932
    // to January 2069), empty or malformed keys, None inside a container.
    // Dates keep whole seconds.
    bool Set(std::string_view key, const Value& value, std::string* why = nullptr);
    // The check Set makes of a value, for callers that fill a dictionary
    // first and must not let one bad entry cost them the whole dictionary.
    static bool IsStorable(const Value& value, std::string* why = nullptr);
    void Remove(std::string_view key);

    // Typed reads: nothing when the key is missing or holds another kind.
    std::optional<bool> GetBool(std::string_view key) const;
    std::optional<std::int64_t> GetInteger(std::string_view key) const;
    std::optional<double> GetReal(std::string_view key) const;
    std::optional<UString> GetString(std::string_view key) const;
    std::optional<Data> GetData(std::string_view key) const;
    std::optional<Date> GetDate(std::string_view key) const;
    std::optional<Array> GetArray(std::string_view key) const;
    std::optional<Dictionary> GetDictionary(std::string_view key) const;

    // The stored values alone (what Synchronize writes).
    Dictionary StoredValues() const;

    // Writes the stored values when they changed since the last load or
    // write (or when no file exists yet). Creates the folder (mode 0700) and
    // the file (mode 0600) as needed. False, with the reason in *error, when
    // the write failed or is refused; the old file then stays as it was.
    bool Synchronize(std::string* error = nullptr);

private:
    Value GetLocked(std::string_view key) const;

    std::string path_;
    mutable std::mutex mutex_;
    Dictionary stored_;
    Dictionary registered_;
    LoadReport lastLoad_;
    bool dirty_ = false;
    bool fileExists_ = false;
};

}  // namespace plat
