#include "transfer/SynchroSteps.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>

#include "core/MacFS.h"
#include "core/OtherClasses.h"
#include "engine/EngineAccess.h"
#include "engine/FtpClient.h"
#include "engine/TransferLists.h"
#include "transfer/SynchroConnections.h"
#include "transfer/SynchroRules.h"

namespace {

using SAction = SynchroDatabase::SAction;

constexpr mode_t kNewFolderMode = 0755;

std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string LeafOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Joined(const std::string& folder, const std::string& name) {
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// The name a copy is made under: its part name, or the name itself when
// that would grow too long.
std::string CopyName(const std::string& name) {
    const std::string part = synchro::PartName(name);
    return part.empty() ? name : part;
}

CString Shown(const std::string& utf8) {
    return CString(plat::UString::FromUTF8(utf8).value_or(plat::UString()));
}

// A local item of an upload list, as the window makes one from a dropped item.
FileInfoClass* UploadEntry(const std::string& path, ESizeCalcSize rule) {
    const plat::FSSpec spec{1, path};
    auto entry = std::make_unique<FileInfoClass>(&spec, "", 0, 0, static_cast<const plat::UTCDateTime*>(nullptr),
                                                 nullptr, 0);
    XString name;
    if (!entry->ResolveFSSpec(&name, rule)) return nullptr;
    entry->name = name;
    // Sent under its part name; PlaceUpload gives it its own name once it is whole.
    entry->displayName = Shown(CopyName(name.str()));
    return entry.release();
}

}  // namespace

bool CSynchroSteps::Execute(const SAction& row) {
    switch (row.action) {
        case SynchroDatabase::kMakeLocalFolder: return MakeLocalFolder(row);
        case SynchroDatabase::kUploadFolder:
        case SynchroDatabase::kUploadFile: return GatherUpload(row);
        case SynchroDatabase::kDeleteLocal: return DeleteLocal(row);
        case SynchroDatabase::kDeleteRemote: return DeleteRemote(row);
        case SynchroDatabase::kDownload: return Download(row);
        default: return Done(row);  // nothing to do
    }
}

bool CSynchroSteps::Done(const SAction& row) {
    // A step that could not be struck off (the database reported why) is
    // only done again, harmlessly, should the same plan run once more.
    (void)fDatabase.MarkDone(row.row);
    return true;
}

bool CSynchroSteps::MakeLocalFolder(const SAction& row) {
    struct stat info {};
    const bool made = mkdir(row.local.c_str(), kNewFolderMode) == 0 ||
                      (errno == EEXIST && lstat(row.local.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
    if (!made) {
        c.fError = FtpDirCreateErr;
        return false;
    }
    return Done(row);
}

bool CSynchroSteps::DeleteLocal(const SAction& row) {
    const double started = PreciseTime();
    struct stat info {};
    const bool gone = lstat(row.local.c_str(), &info) != 0 && errno == ENOENT;
    // Links are removed themselves, never what they lead to.
    const bool removed = gone || CMacFS::RemoveDirectory(row.local.c_str());
    LeaveOutOfRate(started);
    if (!removed) {
        c.fError = FtpDelErr;
        return false;
    }
    if (fMemory) fMemory->ForgetBelow(fServer, row.local, false);
    return Done(row);
}

bool CSynchroSteps::DeleteRemote(const SAction& row) {
    const double started = PreciseTime();
    std::string path = row.remote;
    const bool folder = path.size() > 1 && path.ends_with('/');
    if (folder) path.pop_back();
    bool removed = false;
    if (!folder) {
        removed = c.Dele(path.c_str());
    } else {
        // A whole tree goes through the removal command's own walk, from the folder that holds it.
        XString item(path.c_str());
        const XString parent = item.SuperPathComponent();
        if (c.Cwd(parent.c_str())) {
            auto list = std::make_unique<CFileInfoList>();
            list->Add(new FileInfoClass(item.LastPathComponent().c_str(), 0, kFileAttrFolder,
                                        static_cast<const FTIME_T*>(nullptr), nullptr, nullptr, nullptr));
            EngineAccess::Cmd(c).paramList = std::move(list);
            removed = c.RemoveFiles();
            EngineAccess::Cmd(c).paramList.reset();
        }
    }
    LeaveOutOfRate(started);
    if (!removed) {
        if (c.fError == FtpNoErr) c.fError = FtpDelErr;
        return false;
    }
    if (fMemory) fMemory->ForgetBelow(fServer, row.remote, true);
    return Done(row);
}

bool CSynchroSteps::Download(const SAction& row) {
    // Fetched over several connections at once where the client opens them (SendDownloads).
    if (c.Features().fetchesAlongside) {
        fDownloads.push_back(row);
        return true;
    }
    return Fetch(c, row) && Noted(row);
}

bool CSynchroSteps::SendDownloads() {
    const std::vector<SAction> rows = std::move(fDownloads);
    fDownloads.clear();
    if (rows.empty()) return true;
    CSynchroConnections downloads(c, fConnections);
    // A file whose copy is there already or that is fetched under its own name may ask the
    // window whether to replace it: only the client's connection asks.
    const auto ownOnly = [](const SAction& row) {
        const std::string copy = Joined(ParentOf(row.local), CopyName(LeafOf(row.local)));
        struct stat info {};
        return copy == row.local || lstat(copy.c_str(), &info) == 0 || errno != ENOENT;
    };
    const bool done = downloads.Run(rows, ownOnly, [&](ZIziClient& connection, const SAction& row) {
        if (!Fetch(connection, row)) return false;
        const std::lock_guard<std::mutex> guard(downloads.Guard());
        return Noted(row);
    });
    SayHelped(downloads.Helped(), "downloaded");
    return done;
}

void CSynchroSteps::SayHelped(int helped, const char* moved) {
    if (helped <= 0) return;
    const std::string line = std::string("Files were ") + moved + " over " + std::to_string(helped) +
                             " more connection" + (helped > 1 ? "s" : "") + " at once.\r";
    c.SendToTranscript(line.c_str(), kRTFNotice);
}

bool CSynchroSteps::Noted(const SAction& row) {
    RememberDownload(row);
    return Done(row);
}

bool CSynchroSteps::Fetch(ZIziClient& on, const SAction& row) {
    using namespace transferlist::download;
    const std::string folder = ParentOf(row.local);
    const std::string copy = Joined(folder, CopyName(LeafOf(row.local)));
    XString remote(row.remote.c_str());
    // From inside the remote folder the download neither enters it nor
    // goes back: the next file of the folder needs no folder change at all.
    if (!on.Cwd(remote.SuperPathComponent().c_str())) return false;
    auto list = std::make_unique<CFileInfoList>();
    auto* header = new FileInfoClass();
    const plat::FSSpec spec{1, folder};
    header->SetInfo(&spec);
    header->attributes = kHeaderNoTotal;
    header->size = kModeAuto;
    header->displayName = Shown(LeafOf(copy));  // the name it is saved under
    list->Add(header);
    const plat::UTCDateTime date = row.remoteDate ? plat::UnixToUTCDateTime(row.remoteDate) : plat::UTCDateTime{};
    list->Add(new FileInfoClass(remote.LastPathComponent().c_str(), row.remoteSize, 0, &date, nullptr, nullptr,
                                nullptr));
    EngineAccess::Cmd(on).paramList = std::move(list);
    const bool fetched = on.GetFiles(true);
    EngineAccess::Cmd(on).paramList.reset();
    if (copy == row.local) return fetched;
    if (!fetched) {
        // What arrived of it is no copy of anything; a run that was killed leaves it to the next one.
        (void)unlink(copy.c_str());
        return false;
    }
    if (std::rename(copy.c_str(), row.local.c_str()) != 0) {
        (void)unlink(copy.c_str());
        on.fError = FtpFileCreateErr;
        return false;
    }
    return true;
}

bool CSynchroSteps::GatherUpload(const SAction& row) {
    fUploads.push_back(row);
    return true;
}

bool CSynchroSteps::SendUploads() {
    const std::vector<SAction> rows = std::move(fUploads);
    fUploads.clear();
    if (rows.empty()) return true;
    CSynchroConnections uploads(c, fConnections);
    if (!uploads.Spreads(rows.size())) {
        for (auto first = rows.begin(); first != rows.end();) {
            const auto end = std::find_if(first, rows.end(), [&](const SAction& row) { return row.remote != first->remote; });
            if (first != rows.begin() && c.UserStopRequest()) {
                if (c.fError == FtpNoErr) c.fError = FtpUserErr;
                return false;
            }
            if (!Send(c, std::vector<SAction>(first, end), nullptr)) return false;
            first = end;
        }
        return true;
    }
    // Each file goes up on its own, on whichever connection is free; nothing it sends asks the
    // window (a sent file replaces what the server holds).
    const bool done = uploads.Run(rows, {}, [&](ZIziClient& connection, const SAction& row) {
        return Send(connection, {row}, &uploads.Guard());
    });
    SayHelped(uploads.Helped(), "uploaded");
    return done;
}

bool CSynchroSteps::Send(ZIziClient& on, const std::vector<SAction>& rows, std::mutex* shared) {
    using namespace transferlist::upload;
    const std::string& folder = rows.front().remote;
    auto list = std::make_unique<CFileInfoList>();
    auto* header = new FileInfoClass();
    header->name = folder.c_str();
    header->attributes = kHeaderWholeFolder;
    header->size = kSelectAuto;
    list->Add(header);
    for (const SAction& row : rows) {
        FileInfoClass* entry = UploadEntry(row.local, EngineAccess::Op(on).sizeRule);
        if (!entry) {
            // The local item went away after the comparison.
            on.fError = FtpFileReadErr;
            return false;
        }
        list->Add(entry);
    }
    // From inside the folder the upload neither enters it nor goes back.
    if (!on.Cwd(folder.c_str())) return false;
    EngineAccess::Cmd(on).paramList = std::move(list);
    // Local dates stay as they are (the date switch on): the memory knows the pairs instead.
    EngineAccess::Op(on).dateSwitch = true;
    const bool sent = on.PutFiles(true);
    EngineAccess::Cmd(on).paramList.reset();
    if (!sent) return false;
    for (const SAction& row : rows)
        if (!PlaceUpload(on, row, shared)) return false;
    return true;
}

void CSynchroSteps::RememberDownload(const SAction& row) {
    if (!fMemory) return;
    const std::optional<SynchroMemory::SLocalState> local = SynchroMemory::LocalStateOf(row.local);
    if (!local) return;
    SynchroMemory::SPair pair;
    pair.local = *local;
    pair.remote.size = row.remoteSize;
    if (row.remoteDate != 0) pair.remote.date = row.remoteDate;
    fMemory->Remember(fServer, row.remote, row.local, pair);
}

void CSynchroSteps::RememberSent(const std::string& remote, const std::string& local) {
    const std::optional<SynchroMemory::SLocalState> state = SynchroMemory::LocalStateOf(local);
    if (!state) return;
    SynchroMemory::SPair pair;
    pair.local = *state;
    pair.remote.size = state->size;
    fMemory->Remember(fServer, remote, local, pair);
}

void CSynchroSteps::RememberUpload(ZIziClient& on, const SAction& row) {
    if (!fMemory) return;
    const std::string remote = synchro::RemotePath(row.remote, RemoteName(on, LeafOf(row.local)), on.PathType());
    if (row.action != SynchroDatabase::kUploadFolder) {
        RememberSent(remote, row.local);
        return;
    }
    // What the folder held went with it, name by name.
    std::error_code failed;
    for (auto it = std::filesystem::recursive_directory_iterator(row.local, failed);
         !failed && it != std::filesystem::recursive_directory_iterator(); it.increment(failed)) {
        if (!it->is_regular_file(failed)) continue;
        std::string path = remote;
        for (const auto& part : std::filesystem::relative(it->path(), row.local, failed))
            path = synchro::RemotePath(path, RemoteName(on, part.string()), on.PathType());
        if (!failed) RememberSent(path, it->path().string());
    }
}

bool CSynchroSteps::PlaceUpload(ZIziClient& on, const SAction& row, std::mutex* shared) {
    const std::string name = LeafOf(row.local);
    const std::string copy = CopyName(name);
    if (copy != name) {
        const std::string from = synchro::RemotePath(row.remote, RemoteName(on, copy), on.PathType());
        const std::string to = synchro::RemotePath(row.remote, RemoteName(on, name), on.PathType());
        const bool isFolder = row.action == SynchroDatabase::kUploadFolder;
        // A file's copy takes its name as an upload's part does: over FTP RNFR and RNTO in one write.
        bool placed = isFolder ? on.RenameFile(from.c_str(), to.c_str(), true) : on.ReplaceWithPart(from.c_str(), to.c_str());
        // A server that renames onto no existing name has the old copy removed first.
        if (!placed && !isFolder && on.Dele(to.c_str())) placed = on.RenameFile(from.c_str(), to.c_str(), false);
        if (!placed) {
            if (on.fError == FtpNoErr) on.fError = FtpReplyErr;
            return false;
        }
        on.fError = FtpNoErr;
    }
    std::unique_lock<std::mutex> guard;
    if (shared) guard = std::unique_lock<std::mutex>(*shared);
    RememberUpload(on, row);
    return Done(row);
}

std::string CSynchroSteps::RemoteName(ZIziClient& on, const std::string& localName) {
    char buffer[ZIziClient::kRemoteNameCapacity + 1] = {};
    // False only says the UTF-8 form was taken; the buffer holds a name either way.
    (void)CMacFS::GetRealFileName(plat::UString::FromUTF8(localName).value_or(plat::UString()), buffer,
                                  ZIziClient::kRemoteNameCapacity, on.LocalConverter());
    return buffer;
}

void CSynchroSteps::LeaveOutOfRate(double started) {
    const double spent = PreciseTime() - started;
    auto& stats = EngineAccess::Stats(c);
    stats.rateStartTime += spent;
    stats.estimateStartTime += spent;
}
