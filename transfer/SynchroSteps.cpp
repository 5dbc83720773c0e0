#include "transfer/SynchroSteps.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "core/MacFS.h"
#include "core/OtherClasses.h"
#include "engine/EngineAccess.h"
#include "engine/FtpClient.h"
#include "engine/StoreSupport.h"
#include "engine/TransferLists.h"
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
    return Done(row);
}

bool CSynchroSteps::Download(const SAction& row) {
    using namespace transferlist::download;
    const std::string folder = ParentOf(row.local);
    const std::string copy = Joined(folder, CopyName(LeafOf(row.local)));
    XString remote(row.remote.c_str());
    // From inside the remote folder the download neither enters it nor
    // goes back: the next file of the folder needs no folder change at all.
    if (!c.Cwd(remote.SuperPathComponent().c_str())) return false;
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
    EngineAccess::Cmd(c).paramList = std::move(list);
    const bool fetched = c.GetFiles(true);
    EngineAccess::Cmd(c).paramList.reset();
    if (copy == row.local) return fetched && Done(row);
    if (!fetched) {
        // What arrived of it is no copy of anything; a run that was killed leaves it to the next one.
        (void)unlink(copy.c_str());
        return false;
    }
    if (std::rename(copy.c_str(), row.local.c_str()) != 0) {
        c.fError = FtpFileCreateErr;
        return false;
    }
    return Done(row);
}

bool CSynchroSteps::GatherUpload(const SAction& row) {
    if (row.remote != fPendingFolder && !SendUploads()) return false;
    fPendingFolder = row.remote;
    fUploads.push_back(row);
    return true;
}

bool CSynchroSteps::SendUploads() {
    if (fUploads.empty()) return true;
    using namespace transferlist::upload;
    auto list = std::make_unique<CFileInfoList>();
    auto* header = new FileInfoClass();
    header->name = fPendingFolder.c_str();
    header->attributes = kHeaderWholeFolder;
    header->size = kSelectAuto;
    list->Add(header);
    const std::vector<SAction> uploads = std::move(fUploads);
    fUploads.clear();
    for (const SAction& row : uploads) {
        FileInfoClass* entry = UploadEntry(row.local, EngineAccess::Op(c).sizeRule);
        if (!entry) {
            // The local item went away after the comparison.
            c.fError = FtpFileReadErr;
            return false;
        }
        list->Add(entry);
    }
    // From inside the folder the upload neither enters it nor goes back.
    if (!c.Cwd(fPendingFolder.c_str())) return false;
    EngineAccess::Cmd(c).paramList = std::move(list);
    // What a folder holds takes the dates of its copies from the upload
    // itself (its date switch off); the items sent here take theirs once
    // they have their own names (AdoptServerDates).
    const bool folders = std::any_of(uploads.begin(), uploads.end(), [](const SAction& row) {
        return row.action == SynchroDatabase::kUploadFolder;
    });
    EngineAccess::Op(c).dateSwitch = !folders;
    const bool sent = c.PutFiles(true);
    EngineAccess::Op(c).dateSwitch = true;
    EngineAccess::Cmd(c).paramList.reset();
    if (!sent) return false;
    for (const SAction& row : uploads)
        if (!PlaceUpload(row)) return false;
    AdoptServerDates(uploads);
    return true;
}

void CSynchroSteps::AdoptServerDates(const std::vector<SAction>& uploads) {
    // The local items take the dates the server gives their copies, so that
    // the two sides compare as the same afterwards.
    CFileInfoList sent;
    for (const SAction& row : uploads) {
        const plat::FSSpec spec{1, row.local};
        auto* entry = new FileInfoClass(&spec, "", 0, 0, static_cast<const plat::UTCDateTime*>(nullptr), nullptr, 0);
        entry->displayName = Shown(LeafOf(row.local));
        sent.Add(entry);
    }
    // Without the folder the dates stay; the next comparison then finds the copies newer.
    if (c.Cwd(fPendingFolder.c_str())) store::AdoptServerDates(c, &sent);
    c.fError = FtpNoErr;
}

bool CSynchroSteps::PlaceUpload(const SAction& row) {
    const std::string name = LeafOf(row.local);
    const std::string copy = CopyName(name);
    if (copy == name) return Done(row);
    const std::string from = synchro::RemotePath(fPendingFolder, RemoteName(copy), c.PathType());
    const std::string to = synchro::RemotePath(fPendingFolder, RemoteName(name), c.PathType());
    const bool isFolder = row.action == SynchroDatabase::kUploadFolder;
    bool placed = c.RenameFile(from.c_str(), to.c_str(), isFolder);
    // A server that renames onto no existing name has the old copy removed first.
    if (!placed && !isFolder && c.Dele(to.c_str())) placed = c.RenameFile(from.c_str(), to.c_str(), false);
    if (!placed) {
        if (c.fError == FtpNoErr) c.fError = FtpReplyErr;
        return false;
    }
    c.fError = FtpNoErr;
    return Done(row);
}

std::string CSynchroSteps::RemoteName(const std::string& localName) {
    char buffer[ZIziClient::kRemoteNameCapacity + 1] = {};
    // False only says the UTF-8 form was taken; the buffer holds a name either way.
    (void)CMacFS::GetRealFileName(plat::UString::FromUTF8(localName).value_or(plat::UString()), buffer,
                                  ZIziClient::kRemoteNameCapacity, c.LocalConverter());
    return buffer;
}

void CSynchroSteps::LeaveOutOfRate(double started) {
    const double spent = PreciseTime() - started;
    auto& stats = EngineAccess::Stats(c);
    stats.rateStartTime += spent;
    stats.estimateStartTime += spent;
}
