#include "transfer/FolderComparison.h"

#include <ctime>
#include <filesystem>
#include <optional>
#include <set>

#include "core/MacFS.h"
#include "core/SyncFileRule.h"
#include "engine/FtpClient.h"
#include "engine/LocalSizes.h"
#include "transfer/ListingsAhead.h"
#include "transfer/SynchroDatabase.h"
#include "transfer/SynchroMemory.h"
#include "transfer/SynchroRules.h"

namespace {

using namespace synchro;
using EKind = SLocalItem::EKind;

constexpr std::uint32_t kAttrLinkToFolder = 0x2000;
constexpr const char* kDSStoreName = ".DS_Store";
constexpr const char* kUnixSystem = "UNIX Type: L8";
// The key of the top folder's FOLDERS id in SYNSPEC.
constexpr const char* kRootIdKey = "RootId";

// The local file's state as the memory keeps it, from the folder's read instead of another stat.
std::optional<SynchroMemory::SLocalState> StateOf(const SLocalItem* item) {
    if (!item || item->kind != EKind::kFile) return std::nullopt;
    return SynchroMemory::SLocalState{item->size, item->modifiedNs};
}

std::int64_t Seconds(const plat::UTCDateTime& date) {
    return date == plat::UTCDateTime{} ? 0 : plat::UTCDateTimeToUnix(date);
}

std::string LocalPath(const std::string& folder, const std::string& name) {
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// A Unix listing gives a time of day only for the last half year; older (and
// future) items show their day and year, read as midnight.
constexpr std::int64_t kTimeOfDayShownSeconds = 180LL * 86400;
constexpr std::int64_t kDaySeconds = 86400;
// Zones differ by whole quarters of an hour, and by no more than this.
constexpr std::int64_t kZoneStepSeconds = 900;
constexpr std::int64_t kZoneLimitSeconds = 15LL * 3600;

struct tm WallClock(std::int64_t seconds) {
    const std::time_t when = static_cast<std::time_t>(seconds);
    struct tm fields {};
    (void)localtime_r(&when, &fields);
    return fields;
}

// A listed date that carries its day alone: midnight, far from now.
// The local zone's distance from UTC at that moment (summer time included).
std::int64_t LocalUtcOffset(std::int64_t seconds) { return WallClock(seconds).tm_gmtoff; }

bool DayOnly(std::int64_t listed) {
    const struct tm fields = WallClock(listed);
    if (fields.tm_hour != 0 || fields.tm_min != 0 || fields.tm_sec != 0) return false;
    const std::int64_t now = std::time(nullptr);
    return listed < now - kTimeOfDayShownSeconds || listed > now + kDaySeconds;
}

// The UTC seconds of an MDTM reply's "YYYYMMDDHHMMSS[.fff]".
std::optional<std::int64_t> MdtmSeconds(const char* text) {
    while (*text == ' ') ++text;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (std::sscanf(text, "%4d%2d%2d%2d%2d%2d", &year, &month, &day, &hour, &minute, &second) != 6) return std::nullopt;
    struct tm fields {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    const std::time_t utc = timegm(&fields);
    if (utc == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<std::int64_t>(utc);
}

}  // namespace

CFolderComparison::CFolderComparison(ZIziClient& client, SynchroDatabase& database, const SSynchroOptions& options,
                                     SynchroMemory* memory, std::string server)
    : c(client), fDatabase(database), fOptions(options), fHidden(client.ShowPermissions()), fMemory(memory),
      fServer(std::move(server)) {
    if (fOptions.listingOffsetSeconds) {
        fOffset = *fOptions.listingOffsetSeconds;
        fServerUtcOffset = fOffset + LocalUtcOffset(std::time(nullptr));
        fOffsetTries = 0;
    }
    if (fOptions.mode == SSynchroOptions::kModeTextSizes)
        NameTemplates::PrepareFileNameTemplates(fTextTemplates, c.Prefs().asTextTemplates.c_str());
}

CFolderComparison::~CFolderComparison() = default;

bool CFolderComparison::Run(const std::string& localFolder, const std::string& remoteFolder,
                            SynchroDatabaseService::STotals* totals) {
    SFolder top;
    // The folder the user named may be a link; nothing below it is followed.
    std::error_code failed;
    top.local = std::filesystem::canonical(localFolder, failed).string();
    if (failed) {
        Notice("The local folder cannot be read: " + localFolder);
        c.fError = FtpDirOpenErr;
        return false;
    }
    top.localExists = true;
    XString absolute;
    if (!c.Cwd(remoteFolder.c_str()) || !c.Pwd(&absolute)) return false;
    top.remote = absolute.str();
    // A wide tree's folders are listed over several connections at once where the client opens them.
    if (c.Features().listsAhead && fOptions.subfolders)
        fAhead = std::make_unique<CListingsAhead>(
            c, CListingsAhead::SSwitches{fHidden ? kSwitchOn : kSwitchOff, kSwitchOn,
                                         c.Prefs().followLinks ? kSwitchOn : kSwitchOff});
    const bool compared = CompareFolder(top);
    if (fAhead) {
        const int helped = fAhead->Finish();
        fAhead.reset();
        if (helped > 0)
            Notice("Folders were listed over " + std::to_string(helped) + " more connection" + (helped > 1 ? "s" : "") +
                   " at once.");
    }
    if (compared) fDatabase.SetSpecial(kRootIdKey, static_cast<int>(top.id));
    if (totals) *totals = fTotals;
    return compared;
}

bool CFolderComparison::CompareFolder(SFolder& folder) {
    if (c.UserStopRequest()) {
        if (c.fError == FtpNoErr) c.fError = FtpUserErr;
        return false;
    }
    if (folder.depth > kDepthLimit) {
        Notice("Folders nested too deep to compare: " + folder.remote);
        c.fError = FtpCdListErr;
        return false;
    }
    CFileInfoList listing;
    if (!ListRemote(folder, &listing)) return false;
    NoteTimedFile(folder, listing);
    // Queued before the local folder is read: the other connections begin at once.
    std::vector<std::string> ahead;
    if (fAhead) {
        ahead = Subfolders(folder, listing);
        fAhead->Queue(ahead);
    }
    std::map<std::string, SLocalItem> local;
    if (folder.localExists) {
        auto read = ReadLocalFolder(folder.local, fHidden, c.Prefs().localLinks);
        if (!read) {
            Notice("The local folder cannot be read: " + folder.local);
            c.fError = FtpDirOpenErr;
            return false;
        }
        local = std::move(*read);
    }
    folder.id = fDatabase.AddParent(folder.remote, folder.local, 0);
    std::set<std::string> paired;
    FileInfoClass* entry = nullptr;
    for (int index = 0; listing.Get(entry, index);) {
        const std::string name = ShownName(*entry);
        if (entry->name == "." || entry->name == ".." || entry->name.IsEmpty() || Skipped(name)) continue;
        paired.insert(name);
        if (!CompareRemoteItem(folder, *entry, name, local)) return false;
    }
    // What was listed ahead and not gone into (a kind that differs, a folder removed whole).
    if (fAhead) fAhead->Drop(ahead);
    if (fOptions.localOnly != SSynchroOptions::kLeave)
        for (const auto& [name, item] : local)
            if (!paired.count(name) && !Skipped(name)) RecordLocalOnly(folder, name, item);
    return true;
}

std::string CFolderComparison::ShownName(const FileInfoClass& entry) {
    const CString shown = entry.displayName.IsEmpty() ? c.ConvertFileName(entry.name.c_str()) : entry.displayName;
    return shown.Get() ? shown.Get()->ToUTF8() : std::string();
}

std::vector<std::string> CFolderComparison::Subfolders(const SFolder& folder, CFileInfoList& listing) {
    std::vector<std::string> folders;
    if (folder.depth >= kDepthLimit) return folders;
    FileInfoClass* entry = nullptr;
    for (int index = 0; listing.Get(entry, index);) {
        const bool isLink = (entry->attributes & kFileAttrLink) != 0;
        const bool isFolder = (entry->attributes & kFileAttrFolder) != 0 ||
                              (isLink && (entry->attributes & kAttrLinkToFolder) != 0);
        if (!isFolder || (isLink && !c.Prefs().followLinks)) continue;
        if (entry->name == "." || entry->name == ".." || entry->name.IsEmpty()) continue;
        const std::string name = ShownName(*entry);
        if (Skipped(name) || !IsPairableName(name)) continue;
        folders.push_back(RemotePath(folder.remote, entry->name.str()));
    }
    return folders;
}

bool CFolderComparison::ListRemote(const SFolder& folder, CFileInfoList* listing) {
    if (fAhead && fAhead->Take(folder.remote, listing)) return true;
    if (!c.CwdToList(folder.remote.c_str())) return false;
    // A fresh listing: a cached one may no longer hold what the server has.
    return c.DoList(listing, fHidden ? kSwitchOn : kSwitchOff, kSwitchOn,
                    c.Prefs().followLinks ? kSwitchOn : kSwitchOff, nullptr, false);
}

bool CFolderComparison::CompareRemoteItem(SFolder& folder, const FileInfoClass& entry, const std::string& name,
                                          const std::map<std::string, SLocalItem>& local) {
    if (!IsPairableName(name)) {
        Notice("Left out, the name cannot be a local one: " + RemotePath(folder.remote, entry.name.str()));
        return true;
    }
    const bool isLink = (entry.attributes & kFileAttrLink) != 0;
    if (isLink && !c.Prefs().followLinks) return true;
    const bool isFolder = (entry.attributes & kFileAttrFolder) != 0 ||
                          (isLink && (entry.attributes & kAttrLinkToFolder) != 0);
    const auto found = local.find(name);
    const SLocalItem* item = found == local.end() ? nullptr : &found->second;
    if (item && (item->kind == EKind::kOther || (item->kind == EKind::kFolder) != isFolder)) {
        // A file beside a folder, or a link that is not followed: neither side is touched.
        Notice("Left out, the two sides hold different kinds of item: " + LocalPath(folder.local, name));
        return true;
    }
    if (!isFolder) {
        CompareFile(folder, entry, name, item);
        return true;
    }
    if (!fOptions.subfolders) return true;
    return CompareSubfolder(folder, entry, name, item);
}

void CFolderComparison::CompareFile(SFolder& folder, const FileInfoClass& entry, const std::string& name,
                                    const SLocalItem* item) {
    const std::string remote = RemotePath(folder.remote, entry.name.str());
    const std::string localPath = LocalPath(folder.local, name);
    const std::optional<SynchroMemory::SLocalState> state = StateOf(item);
    int reason = kRemoteOnly;
    std::int64_t localDate = 0;
    std::uint64_t localSize = 0;
    if (const std::optional<int> remembered = RememberedReason(entry, remote, localPath, state)) {
        reason = *remembered;
        if (reason == kSame || !IsRecorded(reason, fOptions)) return;
        // Only the server's copy changed: when it now lists with the local file's own size and
        // date (dated to match it, as a mirror does), the pair is alike again.
        if (reason == kRemoteNewer) {
            int dated = kRemoteOnly;
            std::uint64_t size = 0;
            std::int64_t date = 0;
            if (!DatesDiffer(entry, folder, name, item, &dated, &size, &date) && size == entry.size) {
                RememberAlike(entry, remote, localPath, state);
                return;
            }
        }
        if (state) {
            localSize = state->size;
            localDate = state->modifiedNs / 1000000000;
        }
    } else {
        if (!DatesDiffer(entry, folder, name, item, &reason, &localSize, &localDate)) {
            if (localSize == entry.size) RememberAlike(entry, remote, localPath, state);
            return;
        }
        if (reason == kSame || !IsRecorded(reason, fOptions)) return;
    }
    fDatabase.AddChild(folder.id, entry.name.str(), remote, 0, entry.size, Seconds(entry.modTime), localSize,
                       localDate, StoredReason(reason));
    if (reason == kRemoteOnly) fDatabase.AddOffline(folder.id, entry.name.str());
    Record(folder, reason, entry.size, localSize);
    Plan(reason, false, remote, folder.remote, localPath, entry.size, Seconds(entry.modTime));
}

bool CFolderComparison::DatesDiffer(const FileInfoClass& entry, const SFolder& folder, const std::string& name,
                                    const SLocalItem* item, int* reason, std::uint64_t* localSize,
                                    std::int64_t* localDate) {
    const bool textSizes = CountsTextSizes(name);
    const std::int64_t listed = Seconds(entry.modTime);
    if (!fOptions.sizeOnly && listed != 0 && !(entry.attributes & kFileAttrLink)) {
        // The first file compared may show its day alone (a subfolder's, or one listed before a
        // recent file): its day is read in the server's zone, so the zone is learned first.
        if (DayOnly(listed) && !folder.timedFile.empty()) LearnOffset(folder.timedFile, folder.timedFileListed);
        LearnOffset(RemotePath(folder.remote, entry.name.str()), listed);
    }
    // The listed time read in the server's zone. A server that lists in another zone than ours
    // is taken to keep one distance from UTC all year (UTC itself, most often): the listing was
    // read as local wall-clock time, so our summer time is taken back out first.
    FileInfoClass shifted(entry);
    if (listed != 0 && fOffset != 0)
        shifted.modTime = plat::UnixToUTCDateTime(listed + LocalUtcOffset(listed) - fServerUtcOffset);
    plat::UTCDateTime date;
    bool differs = false;
    if (!textSizes && (!item || !item->link)) {
        // A plain file (or none): the folder's read already gave its size and time.
        const syncrule::SLocalFile file{item ? item->size : 0, item ? item->modifiedNs : 0};
        differs = syncrule::ShouldBeSynchronized(shifted, item ? &file : nullptr, fOptions.sizeOnly, *reason, date,
                                                 *localSize);
    } else {
        // A followed link is measured through it, a text file by reading it.
        CMacFS::SSyncOptions test;
        test.sizeOnly = fOptions.sizeOnly;
        test.followLocalLinks = c.Prefs().localLinks;
        if (textSizes)
            test.clientTextSize = [this](const plat::FSRef& file) { return c.CalculateDOSTextFileSize(&file); };
        const plat::FSRef localFolder{folder.local};
        differs = CMacFS::ShouldBeSynchronized(shifted, folder.localExists ? &localFolder : nullptr, test, *reason,
                                               date, *localSize);
    }
    *localDate = Seconds(date);
    if (!differs || fOptions.sizeOnly || *localDate == 0 || listed == 0) return differs;
    if (*reason != kRemoteNewer && *reason != kRemoteOlder) return true;
    if (!DayOnly(listed)) return true;
    // A line that gives only the day: the local time falls on that day in the server's zone, or it differs.
    const struct tm day = WallClock(listed);
    struct tm local {};
    if (fOffset == 0) {
        local = WallClock(*localDate);
    } else {
        const std::time_t there = static_cast<std::time_t>(*localDate + fServerUtcOffset);
        (void)gmtime_r(&there, &local);
    }
    bool sameDay = day.tm_year == local.tm_year && day.tm_yday == local.tm_yday;
    // No file so far has told the server's zone: the server's own time of the file, to the second,
    // stands in for the day in that zone.
    if (!sameDay && fOffsetTries > 0 && c.Features().tellsFileTimes && !(entry.attributes & kFileAttrLink)) {
        const std::optional<std::int64_t> utc = ServerTime(RemotePath(folder.remote, entry.name.str()));
        if (!utc) fOffsetTries = 0;
        else sameDay = *utc == *localDate;
    }
    if (sameDay) *reason = kSame;
    return !sameDay;
}

void CFolderComparison::NoteTimedFile(SFolder& folder, CFileInfoList& listing) const {
    if (fOffsetTries <= 0 || fOptions.sizeOnly || !c.Features().tellsFileTimes) return;
    FileInfoClass* entry = nullptr;
    for (int index = 0; listing.Get(entry, index);) {
        const std::int64_t listed = Seconds(entry->modTime);
        if ((entry->attributes & (kFileAttrFolder | kFileAttrLink)) || listed == 0 || DayOnly(listed)) continue;
        folder.timedFile = RemotePath(folder.remote, entry->name.str());
        folder.timedFileListed = listed;
        return;
    }
}

std::optional<std::int64_t> CFolderComparison::ServerTime(const std::string& remote) {
    // A refusal is no fault of the comparison.
    const ZOvaError before = c.fError;
    std::optional<std::int64_t> utc;
    if (c.SendCmd("MDTM", remote.c_str()) >= 1 && c.FinishControlCommand()) utc = MdtmSeconds(c.fReply.Message());
    c.fError = before;
    return utc;
}

void CFolderComparison::LearnOffset(const std::string& remote, std::int64_t listed) {
    // One file (not a link) listed with its time of day tells the server's zone, where the server tells file times.
    if (fOffsetTries <= 0 || !c.Features().tellsFileTimes || DayOnly(listed)) return;
    --fOffsetTries;
    const std::optional<std::int64_t> utc = ServerTime(remote);
    if (!utc) return;
    // The listing shows whole minutes: the rest of a minute is no zone.
    const std::int64_t difference = listed - *utc;
    const std::int64_t rounded =
        (difference >= 0 ? difference + kZoneStepSeconds / 2 : difference - kZoneStepSeconds / 2) / kZoneStepSeconds *
        kZoneStepSeconds;
    if (rounded < -kZoneLimitSeconds || rounded > kZoneLimitSeconds) return;
    fOffset = rounded;
    fServerUtcOffset = rounded + LocalUtcOffset(*utc);
    fOffsetTries = 0;
    if (rounded == 0) return;
    const std::int64_t minutes = (rounded < 0 ? -rounded : rounded) / 60;
    std::string by = std::to_string(minutes / 60) + " h";
    if (minutes % 60 != 0) by += " " + std::to_string(minutes % 60) + " min";
    Notice("The server lists its times " + by + (rounded < 0 ? " behind" : " ahead of") +
           " the local zone; they are compared as the server means them.");
}

std::optional<int> CFolderComparison::RememberedReason(const FileInfoClass& entry, const std::string& remote,
                                                       const std::string& local,
                                                       const std::optional<SynchroMemory::SLocalState>& now) {
    if (!fMemory) return std::nullopt;
    const std::optional<SynchroMemory::SPair> pair = fMemory->Find(fServer, remote, local);
    if (!pair) return std::nullopt;
    const std::int64_t listed = Seconds(entry.modTime);
    const bool remoteSame = entry.size == pair->remote.size && (!pair->remote.date || *pair->remote.date == listed);
    if (!now) {
        // Removed here since the last run: both ways it is not brought back unless the server's copy changed.
        if (!Both()) return std::nullopt;
        if (!remoteSame) return kRemoteOnly;
        Notice("Removed locally since the last synchronisation, not copied back: " + local);
        return kSame;
    }
    const bool localSame = *now == pair->local;
    if (localSame && remoteSame) {
        // An upload's copy is known by its size until a listing gives its date.
        if (!pair->remote.date) {
            SynchroMemory::SPair seen = *pair;
            seen.remote.date = listed;
            fMemory->Remember(fServer, remote, local, seen);
        }
        return kSame;
    }
    if (localSame) return fOptions.sizeOnly && entry.size != now->size ? kSizeDiffers : kRemoteNewer;
    if (remoteSame) return fOptions.sizeOnly && entry.size != now->size ? kSizeDiffers : kRemoteOlder;
    if (!Both()) return std::nullopt;
    // Changed on both sides: neither copy replaces the other unasked.
    Notice("Changed on both sides since the last synchronisation, both kept as they are: " + local);
    return kSame;
}

void CFolderComparison::RememberAlike(const FileInfoClass& entry, const std::string& remote, const std::string& local,
                                      const std::optional<SynchroMemory::SLocalState>& now) {
    if (!fMemory || !now) return;
    SynchroMemory::SPair pair;
    pair.local = *now;
    pair.remote.size = entry.size;
    pair.remote.date = Seconds(entry.modTime);
    fMemory->Remember(fServer, remote, local, pair);
}

bool CFolderComparison::RemovedFromServer(const std::string& remote, const std::string& local, bool isFolder,
                                          const std::optional<SynchroMemory::SLocalState>& now) {
    if (!fMemory) return false;
    if (isFolder) return RememberedFolder(remote, true);
    const std::optional<SynchroMemory::SPair> pair = fMemory->Find(fServer, remote, local);
    // A file changed here since then is new work of the user's: it is sent.
    return pair && now == std::optional<SynchroMemory::SLocalState>(pair->local);
}

bool CFolderComparison::RememberedFolder(const std::string& path, bool remote) {
    return fMemory && fMemory->HoldsBelow(fServer, path, remote);
}

bool CFolderComparison::CompareSubfolder(SFolder& folder, const FileInfoClass& entry, const std::string& name,
                                         const SLocalItem* item) {
    const std::string remoteName = entry.name.str();
    const std::int64_t date = Seconds(entry.modTime);
    SFolder child;
    child.timedFile = folder.timedFile;
    child.timedFileListed = folder.timedFileListed;
    child.remote = RemotePath(folder.remote, remoteName);
    child.local = LocalPath(folder.local, name);
    child.localExists = item != nullptr;
    child.depth = folder.depth + 1;
    if (item) {
        fDatabase.AddChild(folder.id, remoteName, child.remote, 0, 0, date, 0, Seconds(item->modified), kSame);
        if (!CompareFolder(child)) return false;
        fDatabase.SetFolderSize(folder.id, remoteName, child.size, child.localSize, child.reason, child.id, 0);
        bool onlyLocal = false;
        if (fDatabase.RemoveFolderIfEmpty(child.remote, &onlyLocal)) return true;
        folder.reason = MergeStates(folder.reason, child.reason);
        folder.size += child.size;
        folder.localSize += child.localSize;
        return true;
    }
    // Only on the server: the folder is an item of its own, empty or not.
    if (!IsRecorded(kRemoteOnly, fOptions)) return true;
    if (Both() && RememberedFolder(child.local, false)) {
        Notice("Removed locally since the last synchronisation, not copied back: " + child.local);
        return true;
    }
    fDatabase.AddChild(folder.id, remoteName, child.remote, 0, 0, date, 0, 0, kRemoteOnly);
    fDatabase.AddOffline(folder.id, remoteName);
    folder.reason = MergeStates(folder.reason, ReasonForFolder(kRemoteOnly, fOptions));
    Plan(kRemoteOnly, true, child.remote, folder.remote, child.local, 0, date);
    const bool removedWhole = GoverningChoice(kRemoteOnly, fOptions) == SSynchroOptions::kAct &&
                              ActionFor(kRemoteOnly, true, fOptions) == SynchroDatabase::kDeleteRemote;
    if (removedWhole) {
        fDatabase.SetFolderSize(folder.id, remoteName, 0, 0, kRemoteOnly, 0, 0);
        return true;
    }
    if (!CompareFolder(child)) return false;
    fDatabase.SetFolderSize(folder.id, remoteName, child.size, 0, MergeStates(kRemoteOnly, child.reason), child.id, 0);
    folder.size += child.size;
    return true;
}

void CFolderComparison::RecordLocalOnly(SFolder& folder, const std::string& name, const SLocalItem& item) {
    if (item.kind == EKind::kOther) return;
    const bool isFolder = item.kind == EKind::kFolder;
    if (isFolder && !fOptions.subfolders) return;
    const std::optional<plat::UString> shown = plat::UString::FromUTF8(name);
    const std::string local = LocalPath(folder.local, name);
    if (!shown) {
        Notice("Left out, the name cannot be sent: " + local);
        return;
    }
    char buffer[ZIziClient::kRemoteNameCapacity + 1] = {};
    // False only says the UTF-8 form was taken; the buffer holds a name either way.
    (void)CMacFS::GetRealFileName(*shown, buffer, ZIziClient::kRemoteNameCapacity, c.LocalConverter());
    const std::string remoteName = buffer;
    std::uint64_t size = item.size;
    if (isFolder) {
        CLocalSizes sizes;
        sizes.SetStopTest([this] { return c.UserStopRequest(); });
        size = sizes.FolderSize(local);
        if (size == CLocalSizes::kStopped) size = 0;
    }
    const std::string remote = RemotePath(folder.remote, remoteName);
    if (Both() && RemovedFromServer(remote, local, isFolder, StateOf(&item))) {
        Notice("Removed from the server since the last synchronisation, not copied back: " + local);
        return;
    }
    fDatabase.AddChild(folder.id, remoteName, remote, 0, 0, 0, size, Seconds(item.modified), kLocalOnly);
    if (isFolder) fDatabase.SetFolderSize(folder.id, remoteName, 0, size, kLocalOnly, 0, 0);
    fDatabase.AddOffline(folder.id, remoteName);
    Record(folder, kLocalOnly, 0, size);
    Plan(kLocalOnly, isFolder, remote, folder.remote, local, 0, 0);
}

void CFolderComparison::Record(SFolder& folder, int reason, std::uint64_t size, std::uint64_t localSize) {
    folder.reason = MergeStates(folder.reason, ReasonForFolder(reason, fOptions));
    folder.localSize += localSize;
    if (reason == kRemoteOnly || reason == kRemoteNewer || reason == kSizeDiffers) {
        folder.size += size;
        fTotals.downloadBytes += size;
        ++fTotals.downloadFiles;
    }
}

void CFolderComparison::Plan(int reason, bool isFolder, const std::string& remote, const std::string& remoteFolder,
                             const std::string& local, std::uint64_t size, std::int64_t date) {
    if (GoverningChoice(reason, fOptions) == SSynchroOptions::kListOnly) return;
    const int action = ActionFor(reason, isFolder, fOptions);
    switch (action) {
        case SynchroDatabase::kDownload: ++fTotals.plannedDownloads; break;
        case SynchroDatabase::kUploadFile: case SynchroDatabase::kUploadFolder: ++fTotals.plannedUploads; break;
        case SynchroDatabase::kDeleteRemote: case SynchroDatabase::kDeleteLocal: ++fTotals.plannedDeletions; break;
        default: break;
    }
    switch (action) {
        case SynchroDatabase::kMakeLocalFolder: fDatabase.AddAction(SynchroDatabase::kMakeLocalFolder, remote, local, 0, 0); break;
        case SynchroDatabase::kDownload: fDatabase.AddAction(SynchroDatabase::kDownload, remote, local, size, date); break;
        case SynchroDatabase::kDeleteRemote:
            fDatabase.AddAction(SynchroDatabase::kDeleteRemote, isFolder ? remote + "/" : remote, "", 0, 0);
            break;
        case SynchroDatabase::kUploadFile: fDatabase.AddAction(SynchroDatabase::kUploadFile, remoteFolder, local, 0, 0); break;
        case SynchroDatabase::kUploadFolder: fDatabase.AddAction(SynchroDatabase::kUploadFolder, remoteFolder, local, 0, 0); break;
        case SynchroDatabase::kDeleteLocal: fDatabase.AddAction(SynchroDatabase::kDeleteLocal, "", local, 0, 0); break;
        default: break;
    }
}

std::string CFolderComparison::RemotePath(const std::string& folder, const std::string& name) const {
    return synchro::RemotePath(folder, name, c.PathType());
}

bool CFolderComparison::Skipped(const std::string& name) const {
    if (name.empty() || IsPartName(name)) return true;
    if (!fHidden && name.front() == '.') return true;
    return name == kDSStoreName && !c.Prefs().dsStore;
}

void CFolderComparison::Notice(const std::string& text) {
    const std::string line = text + "\r";
    c.SendToTranscript(line.c_str(), kRTFNotice);
}

bool CFolderComparison::CountsTextSizes(const std::string& name) const {
    if (fOptions.mode != SSynchroOptions::kModeTextSizes) return false;
    if (c.SystemText().Find(kUnixSystem) >= 0) return false;
    return NameTemplates::MatchFileNameTemplates(fTextTemplates.get(), name.c_str());
}
