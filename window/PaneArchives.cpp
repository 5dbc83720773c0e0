#include "window/PaneArchives.h"
#include "window/PaneLocation.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QFile>
#include <QPointer>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "seams/AnswerToken.h"
#include "seams/SettingsStore.h"
#include "browser/BrowserTypes.h"
#include "browser/CommandParam.h"
#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "core/PortComm.h"
#include "engine/FtpClient.h"
#include "engine/FtpErrors.h"
#include "tools/NZIP.h"
#include "tools/ToolEnvironment.h"
#include "tools/ZipNames.h"
#include "tools/ZipTypes.h"
#include "window/ArchivePlace.h"
#include "window/ArchiveStaging.h"
#include "window/MainWndFtp.h"
#include "window/PaneTransfers.h"
#include "window/QuestionRules.h"
#include "window/RemoveList.h"

using browser::NFileBrowser;
using browser::NFileBrowserRow;

namespace {

// The pane's list file: the members a job works on, one a line.
constexpr const char* kListTemplate = "/ostrel-members.XXXXXX";
// The level a new zip archive is made with.
constexpr const char* kZipLevel = "9";
// Where remote items are fetched to before they join an archive.
constexpr const char* kRemoteStagingTemplate = "/ostrel-fetched.XXXXXX";
// Where a new archive is made before it takes its place.
constexpr const char* kPackTemplate = "/.ostrel-pack.XXXXXX";

std::string MakeListFile() {
    std::string name = TemporaryFolder() + kListTemplate;
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return {};
    close(fd);
    return name;
}

void RemoveStaging(const std::string& folder) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

bool IsParentRow(const NFileBrowserRow* row) { return row->iName == QLatin1String(browser::kUpName); }

// The folder that holds the item at `path`.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The level above "a/b/" is "a/"; above "a/" the top (none).
std::optional<std::string> ParentLevel(const std::string& level) {
    std::string trimmed = level;
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
    const std::size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    return trimmed.substr(0, slash + 1);
}

}  // namespace

class PaneArchives::Archive final : public ZipOwner {
public:
    Archive(PaneArchives& owner, NFileBrowser* pane)
        : fOwner(owner), fPane(pane), fZip(*this), fPlace(owner), fListFile(MakeListFile()) {
        // After an addition or a deletion the level comes from the place's index, read again.
        fZip.LeaveListingToOwner(true);
    }
    ~Archive() override {
        if (!fListFile.empty()) unlink(fListFile.c_str());
    }

    NZIP& Zip() { return fZip; }
    bool Busy() const { return fBusy; }
    void Cancel() {
        fCancelled = true;
        // A download for the archive still runs on its pane: the archive no longer waits for it.
        if (fRemoteSource && !fRemoteAbandoned) {
            fRemoteAbandoned = true;
            fBusy = false;
            fPane->UnlockForLocalZip();
            EndStopped();
        }
        if (fListing) fPlace.Stop();
        fZip.Cancel();
    }

    // Remote items to fetch and add once the pane's command begins.
    void AwaitFetch(NFileBrowser& source, const QStringList& names, const RemoteFetch& fetch) {
        fAwaitedFetch = SAwaitedFetch{&source, names, fetch};
    }
    void DropFetch() { fAwaitedFetch.reset(); }
    bool StartAwaitedFetch() {
        if (!fAwaitedFetch) return false;
        const SAwaitedFetch awaited = std::move(*fAwaitedFetch);
        fAwaitedFetch.reset();
        if (!FetchRemote(*awaited.source, awaited.names, awaited.fetch)) return false;
        fAsCommand = true;
        return true;
    }

    // Stages the remote items' names under the level shown; the download fills the deepest folder.
    bool FetchRemote(NFileBrowser& source, const QStringList& names, const RemoteFetch& fetch) {
        const std::string level = fZip.Folder().value_or(std::string());
        std::string top = TemporaryFolder() + kRemoteStagingTemplate;
        if (fListFile.empty() || !mkdtemp(top.data())) return false;
        std::string deepest = top;
        std::ofstream out(fListFile, std::ios::trunc);
        for (const QString& name : names) out << level << QFile::encodeName(name).toStdString() << '\n';
        out.close();
        if (!out.good() || !archivestaging::MakeFolderStructure(deepest, level, nullptr)) {
            RemoveStaging(top);
            return false;
        }
        fBusy = true;
        fPane->LockForLocalZip();
        fRemoteSource = &source;
        fRemoteAbandoned = false;
        fRemoteStaging = top;
        if (!fetch(names, QFile::decodeName(deepest.c_str()))) {
            fRemoteSource = nullptr;
            fRemoteStaging.clear();
            fBusy = false;
            fPane->UnlockForLocalZip();
            RemoveStaging(top);
            return false;
        }
        return true;
    }

    // The download ended: what arrived joins the archive (which removes the staging folder).
    void RemoteFetched(NFileBrowser* source, bool succeeded) {
        if (!WaitsFor(source)) return;
        const std::string top = std::exchange(fRemoteStaging, std::string());
        const bool waiting = !fRemoteAbandoned;
        fRemoteSource = nullptr;
        if (waiting && succeeded && fPane->ShowsArchive()) {
            fZip.AppendFile(&fListFile, top);
            return;
        }
        RemoveStaging(top);
        if (!waiting) return;
        fBusy = false;
        fPane->UnlockForLocalZip();
        // The download's own command told of its failure: the pane's ends without a word.
        EndStopped();
    }

    // The pane's command ends with nothing done and nothing more to tell.
    void EndStopped() {
        if (!std::exchange(fAsCommand, false)) return;
        auto stopped = std::make_shared<CommandResult>();
        stopped->stopped = true;
        fOwner.fLayer.FinishPlaceCommand(fPane, std::move(stopped));
    }
    bool WaitsFor(const NFileBrowser* source) const { return fRemoteSource && fRemoteSource == source; }

    void Open(const std::string& path) { ListOf(path, std::string(), std::string()); }

    // The level of the archive at `path`, from the archive place's index, `select` chosen there.
    void ListOf(const std::string& path, const std::string& level, const std::string& select) {
        fBusy = true;
        fListing = true;
        fPane->LockForLocalZip();
        fPlace.List(path, level, [this, path, level, select](window::SArchiveLevel shown) {
            Listed(path, level, select, std::move(shown));
        });
    }

    void List(const std::optional<std::string>& level, const std::string& select) {
        ListOf(fZip.Archive(), level.value_or(std::string()), select);
    }

    // The archive changed on disk: the next listing reads it again.
    void ReadAgain() { fPlace.Forget(); }

    // The members' full names inside the archive, one a line; false when
    // none can be written (a name with a line feed cannot be listed).
    bool WriteList(const std::vector<NFileBrowserRow*>& rows, bool filesOnly = false) {
        std::ofstream out(fListFile, std::ios::trunc);
        if (fListFile.empty() || !out) return false;
        const std::string level = fZip.Folder().value_or(std::string());
        bool any = false;
        for (const NFileBrowserRow* row : rows) {
            if (!row->iItemID || IsParentRow(row)) continue;
            if (filesOnly && (row->iItemID->attributes & browser::kEntryFolder)) continue;
            const std::string name = row->iItemID->name.c_str();
            if (name.empty() || name.find('\n') != std::string::npos) continue;
            out << level << name << ((row->iItemID->attributes & browser::kEntryFolder) ? "/" : "") << '\n';
            any = true;
        }
        out.close();
        return any && out.good();
    }

    // Stages the items beside the first of them and adds them to the level shown.
    bool Add(const std::vector<std::string>& paths) {
        const std::string level = fZip.Folder().value_or(std::string());
        const auto names = archivestaging::ListEntries(paths, level);
        if (!names || fListFile.empty()) return false;
        const std::string top = archivestaging::MakeStagingFolder(FolderOf(paths.front()));
        if (top.empty()) return false;
        std::string deepest = top;
        if (!archivestaging::MakeFolderStructure(deepest, level, nullptr)) {
            RemoveStaging(top);
            return false;
        }
        std::ofstream out(fListFile, std::ios::trunc);
        std::size_t staged = 0;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            // An item that cannot be mirrored is left out; the others go on.
            const std::string name = zipnames::LastComponent(paths[i]);
            if (!archivestaging::LinkObject(paths[i], deepest + "/" + name)) continue;
            out << (*names)[i] << '\n';
            ++staged;
        }
        out.close();
        if (!out.good() || staged == 0) {
            RemoveStaging(top);
            return false;
        }
        fAsCommand = true;
        fZip.AppendFile(&fListFile, top);
        return true;
    }

    void Delete() {
        fAsCommand = true;
        fZip.DeleteFile(&fListFile);
    }

    void Extract(NFileBrowser* destination, const std::string& folder) {
        fAsCommand = true;
        fDestination = destination;
        fZip.CopyOutFile(fListFile, &folder, kZipActionExtractToFolder);
    }

    // Straight to the server by its session, member by member, where the archive can be read so;
    // false when only the program's extraction can serve.
    bool CopyToServer(const std::vector<NFileBrowserRow*>& rows, NFileBrowser& destination) {
        std::vector<std::string> names;
        for (const NFileBrowserRow* row : rows) {
            if (!row->iItemID || IsParentRow(row)) continue;
            const std::string name = row->iItemID->name.c_str();
            if (!name.empty()) names.push_back(name);
        }
        locationcopy::SourceMaker source = names.empty() ? locationcopy::SourceMaker() : fZip.CopySource(names);
        if (!source || !destination.Ftp()) return false;
        // The list the program's extraction would read, kept should the source decline.
        std::ifstream in(fListFile, std::ios::binary);
        fCopiedList.assign(std::istreambuf_iterator<char>(in), {});
        destination.Ftp()->SetCopySource(std::move(source));
        const browser::EBegin begun = fOwner.fLayer.Issue(
            cmdCopyIn, browser::SCommandParam::Texts({destination.RemoteFolder()}), &destination);
        if (begun == browser::EBegin::kRefused) {
            destination.Ftp()->SetCopySource({});
            return false;
        }
        fCopyingTo = &destination;
        fCopiedArchive = fZip.Archive();
        // As during an extraction: the archive stays shown and no other job starts on it, so a
        // source that declines can still go the program's way.
        fBusy = true;
        fPane->LockForLocalZip();
        return true;
    }

    bool CopiesTo(const NFileBrowser* pane) const { return fCopyingTo && fCopyingTo == pane; }

    // The copy to a server ended; a source that declined goes the program's way.
    void CopyEnded(NFileBrowser* destination, bool declined) {
        fCopyingTo = nullptr;
        fBusy = false;
        fPane->UnlockForLocalZip();
        if (!declined || !fPane->ShowsArchive() || fZip.Archive() != fCopiedArchive) return;
        std::ofstream out(fListFile, std::ios::trunc | std::ios::binary);
        out << fCopiedList;
        out.close();
        if (out.good()) ExtractForUpload(destination);
    }

    // For a remote pane: into a temporary folder, uploaded at the end.
    void ExtractForUpload(NFileBrowser* destination) {
        fDestination = destination;
        fZip.SetServer(&destination->ConnectInfo(), nullptr);
        fZip.CopyOutFile(fListFile, nullptr, kZipActionExtractToUpload);
    }

    // Who waits for copies of members (`action`: for the editor, a viewer or the desktop's program).
    void AwaitCopies(int action, std::function<void(const QStringList&)> extracted) {
        fCopiesAction = action;
        fEditExtracted = std::move(extracted);
    }
    void DropWaiter() { fEditExtracted = nullptr; }

    // Those rows' member files into a temporary folder of the archive object's, for whoever
    // waits for them; false when no one waits or no file is named.
    bool ExtractToTemporary(const std::vector<NFileBrowserRow*>& rows) {
        if (!fEditExtracted || !WriteList(rows, true)) return false;
        fAsCommand = true;
        fZip.UnpackFile(&fListFile, nullptr, fCopiesAction);
        return true;
    }

    // The names of the pane's selected items, relative to its folder; false when none.
    bool WriteItemList(const std::vector<NFileBrowserRow*>& rows) {
        std::ofstream out(fListFile, std::ios::trunc);
        if (fListFile.empty() || !out) return false;
        bool any = false;
        for (const NFileBrowserRow* row : rows) {
            if (!row->iItemID || !row->iItemID->spec || IsParentRow(row)) continue;
            const std::string name = zipnames::LastComponent(row->iItemID->spec->path);
            if (name.empty() || name.find('\n') != std::string::npos) continue;
            out << name << '\n';
            any = true;
        }
        out.close();
        return any && out.good();
    }

    bool Create(const std::string& folder, const std::string& archivePath) {
        // Zip at its best compression; the others have no level. Archives are made without a password.
        const EZipType type = ZipType(zipnames::LastComponent(archivePath));
        const std::vector<std::string> params = type == kZipZip ? std::vector<std::string>{kZipLevel}
                                                                : std::vector<std::string>{};
        // Made in a folder of its own beside the target and moved over it only
        // when the job ran to its end: zip would otherwise add to an existing
        // archive, and a stopped tar would leave half an archive behind.
        std::string scratch = FolderOf(archivePath) + kPackTemplate;
        if (!mkdtemp(scratch.data())) return false;
        fMade = archivePath;
        fMaking = scratch + "/" + zipnames::LastComponent(archivePath);
        fCancelled = false;
        fZip.Create(fListFile, folder, type, fMaking, params);
        return true;
    }

    void UnpackWhole(const std::string& archivePath, const std::string& folder) {
        fZip.SetFile(&archivePath, plat::FSSpec{1, archivePath});
        fZip.UnpackFile(nullptr, &folder, kZipActionExtractToFolder);
    }

    void DestinationGone(NFileBrowser* pane) {
        if (fDestination == pane) fDestination = nullptr;
        if (fCopyingTo == pane) {
            fCopyingTo = nullptr;
            fBusy = false;
            fPane->UnlockForLocalZip();
        }
        if (fRemoteSource == pane) RemoteFetched(pane, false);
    }

    // ---- ZipOwner
    void EngineQuestion(CPortComm& sender, void* request, std::uint32_t question) override {
        if (&sender != &fZip.Channel()) return;
        fOwner.fLayer.ShowWorkerQuestion(fPane, window::EAsker::kArchiveJob, fZip.QuestionCode(), fZip.AnswerMask(),
                                         request, seams::AnswerToken::ForWorker(fZip.SharedChannel(), question));
    }
    void EngineEnded(CPortComm*) override { Ended(); }
    // The job's progress and the member it is at show in the pane's status, as an engine's do.
    void EngineProgress(const SProgressEvent& progress) override {
        fOwner.fLayer.Sink().ShowProgress(progress.reading, fPane);
        // A job is one item: its percent is the whole job's.
        if (progress.reading.percent != kUnknown) fPane->SetTabProgress(progress.reading.percent);
    }
    void EngineItemName(std::string_view name) override {
        fOwner.fLayer.Sink().SetName(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())), fPane);
    }
    void ZipJobStarting(EZipIcon, bool) override {
        fBusy = true;
        fPane->LockForLocalZip();
    }
    std::optional<std::string> FileSelAfterRemoving() override { return std::nullopt; }
    void ClearTimeStrings() override {}
    bool WarnExisting() override {
        return fOwner.fSettings.boolValue(window::MainWndFtp::kWarnExistingKey, true);
    }

private:
    void Listed(const std::string& path, const std::string& level, const std::string& select,
                window::SArchiveLevel shown) {
        fListing = false;
        fBusy = false;
        fPane->UnlockForLocalZip();
        // A change's command ends once the archive it changed shows (or could not be listed).
        struct SFinish {
            Archive& archive;
            ~SFinish() {
                if (auto result = std::exchange(archive.fChangeResult, nullptr))
                    archive.fOwner.fLayer.FinishPlaceCommand(archive.fPane, std::move(result));
            }
        } finish{*this};
        if (shown.stopped) return;
        // A pane that became a server's meanwhile keeps its own listing.
        if (fPane->Type() != browser::kPaneLocal) return;
        // An archive that cannot be read is told, and not entered: the pane keeps what it shows.
        if (shown.failed) {
            fOwner.fLayer.ShowJobResult(fPane, *window::ArchivePlace::FailureOf(shown.failure));
            return;
        }
        if (!fPane->ShowsArchive() || fZip.Archive() != path) fZip.SetFile(&path, plat::FSSpec{1, path});
        fZip.ShowLevel(level.empty() ? std::nullopt : std::optional<std::string>(level), shown.listing,
                       shown.absoluteMembers);
        fZip.KeepIndex(shown.index);
        fPane->ShowArchiveListing(shown.listing, path, level, QString::fromStdString(select), fZip.Type());
        // Back and forward come here again (revisiting the current level adds nothing).
        fPane->History().AddPath(QFile::decodeName(level.c_str()), QFile::decodeName(path.c_str()));
    }

    void Ended() {
        fBusy = false;
        fPane->UnlockForLocalZip();
        // The job's figures and the member it was at go with it.
        fPane->SetProgress(std::nullopt);
        fPane->ClearTimeStrings();
        fPane->ShowItemName(QString(), QString());
        // A failed job is told once it has ended and cleaned up, as a failed command is; a job
        // issued as the pane's command ends as one, once its own completion ran.
        const bool asCommand = std::exchange(fAsCommand, false);
        if (!asCommand) fOwner.fLayer.ShowJobResult(fPane, *fZip.LastResult());
        if (ListsAfterChange()) {
            // The command ends once the changed archive shows.
            if (asCommand) fChangeResult = fZip.LastResult();
            return;
        }
        Complete();
        if (asCommand) fOwner.fLayer.FinishPlaceCommand(fPane, fZip.LastResult());
    }

    // An addition or a deletion ended: the level shown is listed again from the archive as it is
    // now. A failed one keeps the rows shown: its alert says why, and a listing would fail again.
    // False when nothing is listed.
    bool ListsAfterChange() {
        if (fZip.LastAction() != kZipActionRelist || fZip.Failed()) return false;
        // A pane that became a server's meanwhile keeps its own listing.
        if (fPane->Type() != browser::kPaneLocal || !fPane->ShowsArchive()) return false;
        ListOf(fZip.Archive(), fZip.Folder().value_or(std::string()), fZip.NameToSelect().value_or(std::string()));
        return true;
    }

    void Complete() {
        switch (fZip.LastAction()) {
            case kZipActionCreate: ShowMade(); return;
            case kZipActionExtractToFolder:
                if (!fDestination) {
                    ShowUnpacked();
                    return;
                }
                if (NFileBrowser* destination = fDestination) {
                    fDestination = nullptr;
                    if (window::LocationOf(*destination).onDisk)
                        ShowAgain(destination, QString());
                }
                return;
            case kZipActionExtractToUpload:
                // A failed extraction was reported by the job and left nothing to upload.
                if (NFileBrowser* destination = fDestination) {
                    fDestination = nullptr;
                    if (!fZip.Failed()) Upload(*destination);
                }
                return;
            case kZipActionExtractToEdit:
            case kZipActionExtractToView:
            case kZipActionExtractToOpen:
                if (auto extracted = std::move(fEditExtracted)) {
                    fEditExtracted = nullptr;
                    if (fZip.Failed()) return;
                    const QStringList paths = ExtractedMembers();
                    if (!paths.isEmpty()) extracted(paths);
                }
                return;
            default: return;
        }
    }

    // The pane shows the folder of the archive it made again, the archive selected.
    void ShowMade() {
        const std::string made = std::exchange(fMade, std::string());
        const std::string making = std::exchange(fMaking, std::string());
        if (making.empty()) return;
        std::error_code failed;
        // An archive the program did not finish is half an archive: it never takes the name.
        const bool whole = !fCancelled && !fZip.Failed() && std::filesystem::is_regular_file(making, failed);
        if (whole) std::filesystem::rename(making, made, failed);
        RemoveStaging(FolderOf(making));
        if (!whole || failed) return;
        if (made.empty() || !window::LocationOf(*fPane).diskFolder) return;
        if (fPane->CurrentDirSpec().path != FolderOf(made)) return;
        fPane->ShowLocalFolderAsync(fPane->CurrentDirSpec(), QFile::decodeName(zipnames::LastComponent(made).c_str()));
    }

    // The pane lists its folder again on a worker, `select` chosen; the window
    // hears of the extraction once it shows, or once a later listing of the
    // pane (its folder watch seeing the new items) has taken this one's place.
    void ShowAgain(NFileBrowser* pane, const QString& select) {
        pane->ShowLocalFolderAsync(pane->CurrentDirSpec(), select,
                                   [owner = QPointer<PaneArchives>(&fOwner), pane](NFileBrowser::ELocalShow shown) {
                                       if (owner && shown != NFileBrowser::ELocalShow::kFailed) emit owner->extracted(pane);
                                   });
    }

    // A whole archive unpacked: the window's panes that show the folder it went into list it again.
    void ShowUnpacked() {
        for (NFileBrowser* pane : {fPane, fOwner.fLayer.Opposite(fPane)}) {
            if (!pane || !window::LocationOf(*pane).diskFolder) continue;
            if (pane->CurrentDirSpec().path != fZip.DestFolder()) continue;
            const std::string made = zipnames::LastComponent(fZip.TmpDest());
            ShowAgain(pane, QFile::decodeName(made.c_str()));
        }
    }

    // The listed members, each under its last name in the folder the
    // extraction wrote, go to the remote pane's folder through the queue.
    void Upload(NFileBrowser& destination) {
        if (!fOwner.fTransfers || !destination.ClientConnected()) return;
        const QStringList paths = ExtractedMembers();
        if (!paths.isEmpty()) fOwner.fTransfers->CopyLocalFilesToRemoteFromArray(paths, std::nullopt, destination, false);
    }

    // The listed members that arrived, each under its last name in the folder the extraction wrote.
    QStringList ExtractedMembers() const {
        QStringList paths;
        if (fZip.DestFolder().empty()) return paths;
        std::ifstream in(fListFile);
        for (std::string line; std::getline(in, line);) {
            const std::string name = zipnames::LastComponent(zipnames::MemberBytes(fZip.Type(), line));
            const std::string path = fZip.DestFolder() + "/" + name;
            if (!name.empty() && std::filesystem::exists(std::filesystem::symlink_status(path)))
                paths << QFile::decodeName(path.c_str());
        }
        return paths;
    }

    PaneArchives& fOwner;
    NFileBrowser* fPane;
    NZIP fZip;
    window::ArchivePlace fPlace;
    bool fListing = false;  // a level is being listed from the place's index
    std::shared_ptr<const CommandResult> fChangeResult;  // a change's, told once its level shows
    std::string fListFile;
    NFileBrowser* fDestination = nullptr;
    std::function<void(const QStringList&)> fEditExtracted;
    int fCopiesAction = kZipActionExtractToView;
    std::string fMade;    // the archive a running creation makes
    std::string fMaking;  // where it is made until it ends
    NFileBrowser* fCopyingTo = nullptr;     // the server pane a copy of members runs on
    std::string fCopiedList;                // its members as the program's list has them
    std::string fCopiedArchive;
    NFileBrowser* fRemoteSource = nullptr;  // the remote pane whose download the archive waits for
    std::string fRemoteStaging;             // where that download goes
    bool fRemoteAbandoned = false;          // stopped: what arrives is thrown away
    bool fCancelled = false;
    bool fBusy = false;
    bool fAsCommand = false;  // the running job is the pane's command, ended through the layer
    struct SAwaitedFetch {
        NFileBrowser* source;
        QStringList names;
        RemoteFetch fetch;
    };
    std::optional<SAwaitedFetch> fAwaitedFetch;
};

PaneArchives::PaneArchives(window::MainWndFtp& layer, seams::SettingsStore& settings, PaneTransfers* transfers,
                           QObject* parent)
    : QObject(parent), fLayer(layer), fSettings(settings), fTransfers(transfers) {
    connect(&fLayer, &window::MainWndFtp::commandFinished, this, &PaneArchives::RemoteCommandEnded);
    fLayer.SetPlaceCommands(this);
}

bool PaneArchives::RunsCommandsOf(const NFileBrowser& pane) const {
    return window::LocationOf(pane).kind == window::ELocationKind::kArchive;
}

std::vector<NFileBrowserRow*> PaneArchives::RowsOf(NFileBrowser& pane, const browser::SCommandParam& param) {
    std::vector<NFileBrowserRow*> rows;
    if (!param.list) return rows;
    // The list names each row as the pane names it to a session; the member's own bytes are the row's.
    std::map<std::string, NFileBrowserRow*> named;
    for (const auto& row : pane.Nodes())
        if (row && row->iItemID && !IsParentRow(row.get())) named.emplace(pane.RealFileName(row->RelativePath()), row.get());
    for (int i = 0; i < param.list->GetCount(); ++i) {
        const FileInfoClass* entry = param.list->At(i);
        const auto found = entry ? named.find(entry->name.c_str()) : named.end();
        if (found != named.end()) rows.push_back(found->second);
    }
    return rows;
}

bool PaneArchives::BeginPlaceCommand(int command, const browser::SCommandParam& param, NFileBrowser& pane) {
    switch (command) {
        case cmdRemoveFiles: return DeleteMembers(pane, RowsOf(pane, param));
        case cmdGetFiles: {
            // Into a folder of the disk; a pane of the window that shows it (or a folder above) lists it again.
            if (param.texts.empty() || param.texts.front().empty()) return false;
            const std::string& folder = param.texts.front();
            NFileBrowser* shows = nullptr;
            if (NFileBrowser* other = fLayer.Opposite(&pane); other && window::LocationOf(*other).diskFolder) {
                const std::string& shown = other->CurrentDirSpec().path;
                if (folder == shown || folder.rfind(shown == "/" ? shown : shown + "/", 0) == 0) shows = other;
            }
            return CopyOutTo(pane, RowsOf(pane, param), folder, shows);
        }
        case cmdGetFiles2: return ArchiveOf(&pane).ExtractToTemporary(RowsOf(pane, param));
        case cmdPutFiles: {
            // The local items named join the level shown; none named: the remote items awaited, once fetched.
            if (RefusesChanges(pane)) return false;
            if (param.texts.empty()) return ArchiveOf(&pane).StartAwaitedFetch();
            return ArchiveOf(&pane).Add(param.texts);
        }
        default: return false;
    }
}

void PaneArchives::RemoteCommandEnded(NFileBrowser* pane, int command, int error) {
    if (command == cmdCopyIn) {
        const bool declined = pane->Ftp() && pane->Ftp()->LastResult()->sourceDeclined;
        for (auto& [archivePane, archive] : fArchives)
            if (archive->CopiesTo(pane)) archive->CopyEnded(pane, declined);
        return;
    }
    if (command != cmdGetFiles) return;
    for (auto& [archivePane, archive] : fArchives)
        if (archive->WaitsFor(pane)) archive->RemoteFetched(pane, error == FtpNoErr);
}

bool PaneArchives::RefusesChanges(NFileBrowser& archivePane) {
    const NZIP& zip = ArchiveOf(&archivePane).Zip();
    // What the archive's kind allows is the place's feature, decided once for menus, drops and commands.
    if (window::LocationOf(archivePane).changesMembers) return false;
    fLayer.ShowNotice("ZipUnchangeable", QFile::decodeName(zipnames::LastComponent(zip.Archive()).c_str()));
    return true;
}

bool PaneArchives::CopyRemoteIn(NFileBrowser& source, NFileBrowser& archivePane, const RemoteFetch& fetch) {
    if (!archivePane.ShowsArchive() || Busy(&archivePane) || archivePane.Locked()) return false;
    if (source.Type() != browser::kPaneRemote || !source.ClientConnected() || source.Locked() || !fetch) return false;
    QStringList names;
    for (const NFileBrowserRow* row : source.SelectedRows())
        if (row->iItemID && !IsParentRow(row) && !row->iName.contains(QLatin1Char('\n')) &&
            !row->iName.contains(QLatin1Char('/')))
            names << row->iName;
    if (names.isEmpty()) return false;
    // The fetch and the addition are the archive pane's command.
    Archive& archive = ArchiveOf(&archivePane);
    archive.AwaitFetch(source, names, fetch);
    if (browser::WillRun(fLayer.Issue(cmdPutFiles, browser::SCommandParam::None(), &archivePane))) return true;
    archive.DropFetch();
    return false;
}

PaneArchives::~PaneArchives() {
    fLayer.DropPlaceCommands(this);
}

PaneArchives::Archive& PaneArchives::ArchiveOf(NFileBrowser* pane) {
    auto& slot = fArchives[pane];
    if (!slot) slot = std::make_unique<Archive>(*this, pane);
    return *slot;
}

bool PaneArchives::Busy(const NFileBrowser* pane) const {
    auto found = fArchives.find(const_cast<NFileBrowser*>(pane));
    return found != fArchives.end() && found->second->Busy();
}

void PaneArchives::Cancel(NFileBrowser* pane) {
    auto found = fArchives.find(pane);
    if (found != fArchives.end() && found->second->Busy()) found->second->Cancel();
}

void PaneArchives::ForgetPane(NFileBrowser* pane) {
    for (auto& [other, archive] : fArchives) archive->DestinationGone(pane);
    fArchives.erase(pane);
}

bool PaneArchives::OpenArchive(NFileBrowser* pane, NFileBrowserRow* row) {
    if (row->IsFolder() || !row->iItemID || !row->iItemID->spec) return false;
    const std::string& path = row->iItemID->spec->path;
    if (ZipType(zipnames::LastComponent(path)) == kZipNone) return false;
    ArchiveOf(pane).Open(path);
    return true;
}

bool PaneArchives::OpenRow(NFileBrowser* pane, NFileBrowserRow* row) {
    if (!pane || !row || pane->Type() != browser::kPaneLocal) return false;
    // One job at a time: a double click while one runs does nothing more.
    if (Busy(pane)) return true;
    if (!pane->ShowsArchive()) return OpenArchive(pane, row);
    if (IsParentRow(row)) return GoUp(pane);
    if (!row->iItemID || !(row->iItemID->attributes & browser::kEntryFolder)) return false;
    Archive& archive = ArchiveOf(pane);
    archive.List(archive.Zip().Folder().value_or(std::string()) + row->iItemID->name.c_str() + "/", std::string());
    return true;
}

bool PaneArchives::GoUp(NFileBrowser* pane) {
    if (!pane || !pane->ShowsArchive()) return false;
    if (Busy(pane)) return true;
    Archive& archive = ArchiveOf(pane);
    const std::optional<std::string>& level = archive.Zip().Folder();
    if (level) {
        archive.List(ParentLevel(*level), zipnames::LastComponent(*level));
        return true;
    }
    // Out of the archive: its folder, with the archive selected.
    const std::string& path = archive.Zip().Archive();
    const QString folder = QFile::decodeName(FolderOf(path).c_str());
    // Read on a worker; the history takes the folder once it shows.
    pane->ShowLocalFolderAsync(plat::FSSpec{1, FolderOf(path)}, QFile::decodeName(zipnames::LastComponent(path).c_str()),
                               [pane, folder](NFileBrowser::ELocalShow shown) {
                                   if (shown == NFileBrowser::ELocalShow::kShown) pane->History().AddPath(folder);
                               });
    return true;
}

bool PaneArchives::ShowVisited(NFileBrowser* pane, const std::string& archivePath, const std::string& level,
                               const std::string& select) {
    if (!pane || pane->Type() != browser::kPaneLocal || Busy(pane) || pane->Locked()) return false;
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(archivePath, ignored) || ZipType(zipnames::LastComponent(archivePath)) == kZipNone)
        return false;
    ArchiveOf(pane).ListOf(archivePath, level, select);
    return true;
}

bool PaneArchives::Refresh(NFileBrowser* pane) {
    if (!pane || !pane->ShowsArchive() || Busy(pane) || pane->Locked()) return false;
    Archive& archive = ArchiveOf(pane);
    archive.ReadAgain();
    const NFileBrowserRow* selected = pane->SelectedRow();
    archive.List(archive.Zip().Folder(),
                 selected && !IsParentRow(selected) ? QFile::encodeName(selected->iName).toStdString() : std::string());
    return true;
}

bool PaneArchives::CopyIn(NFileBrowser& source, NFileBrowser& archivePane) {
    if (!archivePane.ShowsArchive() || Busy(&archivePane)) return false;
    if (!window::LocationOf(source).onDisk) return false;
    std::vector<std::string> paths;
    for (const NFileBrowserRow* row : source.SelectedRows())
        if (row->iItemID && row->iItemID->spec) paths.push_back(row->iItemID->spec->path);
    return AddPaths(archivePane, paths);
}

bool PaneArchives::AddPaths(NFileBrowser& archivePane, const std::vector<std::string>& paths) {
    if (!archivePane.ShowsArchive() || Busy(&archivePane) || paths.empty()) return false;
    // The archive pane's own command.
    return browser::WillRun(fLayer.Issue(cmdPutFiles, browser::SCommandParam::Texts(paths), &archivePane));
}

bool PaneArchives::CopyOutTo(NFileBrowser& pane, const std::vector<NFileBrowserRow*>& rows, const std::string& folder,
                             NFileBrowser* destination) {
    if (!pane.ShowsArchive() || Busy(&pane) || folder.empty()) return false;
    Archive& archive = ArchiveOf(&pane);
    if (!archive.WriteList(rows)) return false;
    archive.Extract(destination, folder);
    return true;
}

bool PaneArchives::ExtractForEdit(NFileBrowser& pane, std::function<void(const QStringList&)> extracted) {
    return CopiesFor(pane, kZipActionExtractToEdit, std::move(extracted));
}

bool PaneArchives::ExtractForView(NFileBrowser& pane, bool open, std::function<void(const QStringList&)> extracted) {
    return CopiesFor(pane, open ? kZipActionExtractToOpen : kZipActionExtractToView, std::move(extracted));
}

bool PaneArchives::CopiesFor(NFileBrowser& pane, int action, std::function<void(const QStringList&)> extracted) {
    if (!pane.ShowsArchive() || Busy(&pane) || pane.Locked()) return false;
    const std::shared_ptr<CFileInfoList> list = RemoveListFor(pane, pane.SelectedRows());
    if (!list) return false;
    Archive& archive = ArchiveOf(&pane);
    archive.AwaitCopies(action, std::move(extracted));
    // The copies are the pane's command, as an editor's download from a server is.
    browser::SCommandParam param;
    param.list = list;
    if (browser::WillRun(fLayer.Issue(cmdGetFiles2, param, &pane))) return true;
    archive.DropWaiter();
    return false;
}

bool PaneArchives::Pack(NFileBrowser& pane, const std::string& archivePath) {
    if (!window::LocationOf(pane).packs || pane.Locked() || Busy(&pane))
        return false;
    if (archivePath.empty() || ZipType(zipnames::LastComponent(archivePath)) == kZipNone) return false;
    Archive& archive = ArchiveOf(&pane);
    if (!archive.WriteItemList(pane.SelectedRows())) return false;
    return archive.Create(pane.CurrentDirSpec().path, archivePath);
}

bool PaneArchives::Unpack(NFileBrowser& pane, const std::string& archivePath, const std::string& folder) {
    if (!window::LocationOf(pane).onDisk || pane.Locked() || Busy(&pane)) return false;
    if (ZipType(zipnames::LastComponent(archivePath)) == kZipNone || folder.empty()) return false;
    ArchiveOf(&pane).UnpackWhole(archivePath, folder);
    return true;
}

bool PaneArchives::DeleteMembers(NFileBrowser& pane, const std::vector<NFileBrowserRow*>& rows) {
    if (!pane.ShowsArchive() || Busy(&pane)) return false;
    if (RefusesChanges(pane)) return false;
    Archive& archive = ArchiveOf(&pane);
    if (!archive.WriteList(rows)) return false;
    archive.Delete();
    return true;
}

bool PaneArchives::CopyOut(NFileBrowser& pane, NFileBrowser& destination) {
    if (!pane.ShowsArchive() || Busy(&pane)) return false;
    const window::PaneLocation place = window::LocationOf(destination);
    const bool remote = place.kind == window::ELocationKind::kServer;
    if (remote ? !fTransfers || !destination.ClientConnected()
               : !place.diskFolder)
        return false;
    // Into a folder of the disk: the archive pane's own command.
    if (!remote)
        return browser::WillRun(fLayer.Issue(cmdGetFiles, CopyParamFor(pane, pane.SelectedRows(), destination.CurrentDirSpec().path), &pane));
    Archive& archive = ArchiveOf(&pane);
    if (!archive.WriteList(pane.SelectedRows())) return false;
    if (archive.CopyToServer(pane.SelectedRows(), destination)) return true;
    archive.ExtractForUpload(&destination);
    return true;
}
