// The segmented downloads whose parts still wait to be joined: "Combine
// Info" in the preferences domain "Ostrel TM" (a property list of its own
// beside the user defaults). Each entry is keyed by the destination's full
// path and holds the names of its four part files (empty for an unused slot)
// and its state, 0 waiting or 1 being joined.
//
// A download records its entry before it joins and removes it once the join
// succeeded, so a join that is stopped, meets a full disk or dies with the
// program is finished at the next start (SegmentCombiner).
//
// One process-wide list; every read and change of it holds Mutex().
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace plat {
class UserDefaults;
}

class CombineList {
public:
    static constexpr const char* kDomainFileName = "Ostrel TM.plist";
    static constexpr const char* kKey = "Combine Info";
    static constexpr int kPartCount = 4;
    enum EState : int { kWaiting = 0, kCombining = 1 };

    struct SEntry {
        std::array<std::string, kPartCount> parts;
        int state = kWaiting;
    };

    explicit CombineList(std::string domainPath);
    ~CombineList();
    CombineList(const CombineList&) = delete;
    CombineList& operator=(const CombineList&) = delete;

    // "Ostrel TM.plist" in the folder of the user defaults.
    static std::string DefaultPath();
    // The program's list, at DefaultPath() unless a test moved it.
    static CombineList& Shared();
    static void SetSharedPathForTesting(const std::string& path);

    std::mutex& Mutex() { return fMutex; }

    // ---- With Mutex() held

    // Loads the stored list unless it is loaded; false when there is none
    // (the list then stays unloaded).
    bool LoadLocked();
    bool LoadedLocked() const { return fLoaded; }
    std::vector<std::string> KeysLocked() const;
    std::optional<SEntry> EntryLocked(const std::string& key) const;
    void PutLocked(const std::string& key, const SEntry& entry);
    void RemoveLocked(const std::string& key);
    // Writes the list back (the old value removed first) and the domain to
    // its file; false, reported, when it could not be written.
    bool SaveLocked();

    // ---- Taking the lock themselves: what a download does around its join

    void Record(const std::string& key, const SEntry& entry);
    void Forget(const std::string& key);
    // The names of the parts every entry holds.
    std::set<std::string> PartNames();

private:
    plat::UserDefaults& Domain();

    std::string fPath;
    std::unique_ptr<plat::UserDefaults> fDomain;
    std::mutex fMutex;
    bool fLoaded = false;
    std::vector<std::pair<std::string, SEntry>> fEntries;
};
