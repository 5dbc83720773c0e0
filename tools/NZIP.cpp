// The archive object's operations: each prepares one job on the main
// thread (paths, texts, settings, the listing parser) and hands it to the
// worker.
#include "tools/NZIP.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "platform/StringTable.h"
#include "services/NAppHelp.h"
#include "services/PrefsGlobals.h"
#include "tools/ArchiveLocation.h"
#include "tools/ZipNames.h"

namespace {

// mkostemp and mkdtemp replace the six X in place and need them at the very end of the name.
constexpr const char* kRawListingTemplate = "/ostrel-listing.XXXXXX";
constexpr const char* kUnpackTemplate = "/ostrel-unpack.XXXXXX";
constexpr const char* kRandomSuffix = "XXXXXX";
// A partial extraction's folder, inside the destination.
constexpr const char* kPartialPrefix = "tar.";
// A whole extraction's folder is the archive's name, this and a random part.
constexpr const char* kWholeSuffix = "_";
// The mode of the folder a whole extraction leaves for the user (mkdtemp makes it private).
constexpr mode_t kResultFolderMode = 0755;

// The random name is written into the local copy, so that copy is what the caller gets. The empty
// file stays on disk, which keeps the name taken; a failure gives an empty string.
std::string MakeTemporaryFile(const std::string& path) {
    std::string name = path;
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return {};
    close(fd);
    return name;
}

std::string MakeTemporaryFolder(const std::string& path) {
    std::string name = path;
    return mkdtemp(name.data()) ? name : std::string();
}

// "/a/b.zip" gives "/a", "/b.zip" gives "/", and a bare "b.zip" gives ".".
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// SZipTexts is filled by position, so the order of these lookups must follow the order of its
// fields.
SZipTexts JobTexts() {
    return {plat::LocalizedString("AddArch").ToUTF8(), plat::LocalizedString("DelArch").ToUTF8(),
            plat::LocalizedString("ExtractArch").ToUTF8(), plat::LocalizedString("PassReqArch").ToUTF8(),
            plat::LocalizedString("PassWrongArch").ToUTF8(), plat::LocalizedString("ZipNoRoom").ToUTF8(),
            plat::LocalizedString("FtpDiskFullErr").ToUTF8(), plat::LocalizedString("FtpFileWriteErr").ToUTF8(),
            plat::LocalizedString("ZipNoProgram").ToUTF8()};
}

// Several objects made within one microsecond still get ports of their own.
plat::UString UniquePortName() {
    static std::atomic<unsigned> counter{0};
    const plat::UString prefix = plat::UString::Lit(NZIP::kPortPrefix);
    return NAppHelp::CreateUniqueString(&prefix) + plat::UString::Lit("-" + std::to_string(++counter));
}

// The end of a job as a command result: the failure worded as the user reads it.
std::shared_ptr<const CommandResult> ResultOf(bool failed, bool stopped, const char* key, const std::string& words) {
    auto result = std::make_shared<CommandResult>();
    result->stopped = stopped;
    if (!failed) return result;
    result->error = FtpZipFailed;
    result->errorKey = key;
    // The text's first "%@" takes the program's words; a second one (a reason of ours) stays empty.
    std::string text = plat::LocalizedString(key).ToUTF8();
    // The search for leftover markers starts behind the inserted words, so a "%@" within them
    // survives: "Failed: %@ (%@)" with the words "x%@" resumes at 8 + 3 = 11 and ends as "Failed:
    // x%@ ()".
    std::size_t after = 0;
    if (const std::size_t at = text.find("%@"); at != std::string::npos) {
        text.replace(at, 2, words);
        after = at + words.size();
    }
    for (std::size_t at = text.find("%@", after); at != std::string::npos; at = text.find("%@", at)) text.erase(at, 2);
    result->errorText = std::move(text);
    return result;
}

}  // namespace

// Members are initialised in the order of their declaration: fEnvironment copies the parameter
// before fWorker moves it away, so it has to stay declared ahead of fWorker.
NZIP::NZIP(ZipOwner& owner, SToolEnvironment environment, SZipTimings timings)
    : fOwner(owner),
      fEnvironment(environment),
      fWorker(std::make_shared<CZipWorker>(std::move(environment), timings)),
      fPortName(UniquePortName()),
      fRawListing(MakeTemporaryFile(TemporaryFolder() + kRawListingTemplate)) {
    // A name another port holds is passed over: its owner would get this archive's messages.
    bool first = true;
    // The callback offers the name already in fPortName first and a new unique one on each later
    // call. The worker's channel is told the name only afterwards, because this call gets the
    // address of fPortName and may settle on another one.
    fPort = CPortComm::CreateCommPort(
        this, [&] { return std::exchange(first, false) ? fPortName : UniquePortName(); }, &NZIP::PortHandler, &fPortName);
    fWorker->Comm().SetPortName(fPortName);
    fWorker->Comm().OpenPipe();
}

// The port goes first, because PortHandler works on this object. The channel then learns that its
// owner is gone before the cancelled job can report its end, and the listing file is removed last.
NZIP::~NZIP() {
    CPortComm::ReleaseCommPort(fPort);
    fWorker->Comm().OwnerGone();
    fWorker->Cancel();
    CThread::StopAndRelease(fWorker);
    if (!fRawListing.empty()) unlink(fRawListing.c_str());
}

// At the end message JobEnded runs before the message is passed on, so the owner already finds the
// new result, listing and archive item when it reacts. A message whose object is no longer found
// is dropped.
void NZIP::PortHandler(plat::LocalPort&, std::int32_t id, const plat::Data* data, void* info) {
    auto* self = static_cast<NZIP*>(CPortComm::GetDestObject(info));
    if (!self) return;
    if (id == kMsgEndOfJob) self->JobEnded();
    ReadEngineMessage(id, data, self->fOwner);
}

// Moves the worker's outcome into the fields the pane reads. A job without a listing leaves
// fListing and fAbsoluteMembers as they were, so the level shown stays valid after an extraction.
void NZIP::JobEnded() {
    fFailed = fWorker->Failed();
    fResult = ResultOf(fFailed, fWorker->Stopped(), fWorker->FailureKey(), fWorker->FailureWords());
    if (fJobLists) fListing = std::make_shared<const CFileInfoList>(fWorker->TakeListing());
    if (fJobLists && fListingParser) fAbsoluteMembers = fListingParser->AbsoluteMembers();
    fListingParser.reset();
    fJobLists = false;
    // The new archive took the old one's place: the same path, a new item.
    if (fWorker->ArchiveReplaced()) SetFile(nullptr, plat::FSSpec{fSpec.volume, fFilePath});
}

// A new path forgets the level, the kept index and what was known of absolute members, since all
// of them belong to the old archive. With a null path these stay, and only the item and the type
// are set again; JobEnded relies on this after a replacement.
void NZIP::SetFile(const std::string* path, const plat::FSSpec& spec) {
    if (path) {
        fFilePath = *path;
        fFileFolder = FolderOf(*path);
        fFolder.reset();
        fAbsoluteMembers = false;
        fKeptIndex.reset();
    }
    fSpec = spec;
    fType = ::ZipType(fFilePath);
}

// The two null cases differ: a null server keeps the earlier one, while a null folder clears the
// earlier folder.
void NZIP::SetServer(const CServerInfo* server, const XString* uploadFolder) {
    if (server) fServer = *server;
    fUploadFolder = uploadFolder ? std::optional<XString>(*uploadFolder) : std::nullopt;
}

// A name that is not valid UTF-8 is still shown, taken literally from its bytes.
plat::UString NZIP::ArchiveName() const {
    const std::string name = zipnames::LastComponent(fFilePath);
    return plat::UString::FromUTF8(name).value_or(plat::UString::Lit(name));
}

// Copies the archive's paths, the settings and the texts into the job, so the worker runs on
// values fixed at this moment. The type is that of the current archive; a caller working on
// another one must replace it.
SZipJob NZIP::NewJob(SZipCommand command, int action) {
    SZipJob job;
    job.command = std::move(command);
    job.type = fType;
    job.action = action;
    job.archivePath = fFilePath;
    job.archiveFolder = fFileFolder;
    job.thousandsSeparator = gpThSep();
    job.byteText = gpByteText();
    job.texts = JobTexts();
    return job;
}

// Each call makes a new parser, so listings prepared for different purposes never share parsing
// state.
SZipListing NZIP::ListingOf(const std::optional<std::string>& folder) const {
    SZipCommand command = ziparguments::List(fType, fFilePath, folder);
    // Only a listing limited to a folder has a name for tar to match, so the whole archive needs
    // no change of matching.
    if (folder && fAbsoluteMembers && fType != kZipZip) ziparguments::Unanchored(command);
    return {std::move(command), std::make_shared<CZipListingParser>(fType, folder), fSpec, fRawListing, !folder};
}

// Every job passes through here. The last job's outcome is reset and the parser is noted before
// the job is moved away, and the owner hears of the start before the worker can send anything.
void NZIP::Start(SZipJob job, EZipIcon icon, bool listing) {
    fLastAction = job.action;
    fFailed = false;
    // A new object, not a change to the old one: whoever still holds the previous result keeps it
    // unchanged.
    fResult = std::make_shared<const CommandResult>();
    fJobLists = job.listing.has_value();
    fListingParser = job.listing ? job.listing->parser : nullptr;
    fOwner.ZipJobStarting(icon, listing);
    fWorker->Start(std::move(job));
}

// kNoSelection is turned into an action of its own and a null selection, so the marker never ends
// up in fSelect. The return value says nothing of the outcome, which comes with the end message.
int NZIP::GetListingForFolder(const char* folder, const char* select) {
    const bool noSelection = select && std::string_view(select) == kNoSelection;
    fLastAction = noSelection ? kZipActionListNoSelection : kZipActionList;
    StartListing(folder, noSelection ? nullptr : select);
    return 0;
}

// Sets the same fields as StartListing but starts no job, so no end message follows.
void NZIP::ShowLevel(std::optional<std::string> folder, std::shared_ptr<const CFileInfoList> listing,
                     bool absoluteMembers) {
    fSelect.reset();
    if (folder) {
        const std::string name = zipnames::LastComponent(*folder);
        fCFolder = zipnames::ConvertName(name).value_or(plat::UString::Lit(name));
    } else {
        fCFolder = ArchiveName();
    }
    fFolder = std::move(folder);
    // Listing() dereferences this pointer, so a missing listing becomes an empty one and never
    // null.
    fListing = listing ? std::move(listing) : std::make_shared<const CFileInfoList>();
    fAbsoluteMembers = absoluteMembers;
}

void NZIP::GetListing() {
    fOwner.ClearTimeStrings();
    const std::optional<std::string> select = fOwner.FileSelAfterRemoving();
    fLastAction = kZipActionRelist;
    const std::optional<std::string> folder = fFolder;
    StartListing(folder ? folder->c_str() : nullptr, select ? select->c_str() : nullptr);
}

// The job's action is taken from fLastAction, so callers must set it before calling.
void NZIP::StartListing(const char* folder, const char* select) {
    fSelect = select ? std::optional<std::string>(select) : std::nullopt;
    if (folder) {
        std::string level = folder;
        // "dir" and "dir/" both become "dir/"; CopySource later puts a member's name directly
        // behind fFolder and needs the slash.
        if (level.empty() || level.back() != '/') level += '/';
        const std::string name = zipnames::LastComponent(level);
        fCFolder = zipnames::ConvertName(name).value_or(plat::UString::Lit(name));
        fFolder = level;
    } else {
        fCFolder = ArchiveName();
        fFolder.reset();
    }
    // The old list may be shared with the pane or an extraction, so it is replaced and not
    // emptied.
    fListing = std::make_shared<const CFileInfoList>();
    // The job's own command is empty here: the program to run is in job.listing.
    SZipJob job = NewJob({EZipBody::kListing, {}, {}, std::nullopt}, fLastAction);
    job.listing = ListingOf(fFolder);
    Start(std::move(job), EZipIcon::kList, true);
}

// After adding or deleting, the folder is listed again (action 9) with what
// the pane proposes to select.
void NZIP::StartRelisting(SZipJob& job) {
    // Replaces the action the caller gave the job, also when the owner lists by itself. In that
    // case the job carries no listing, and JobEnded keeps the old one.
    fOwner.ClearTimeStrings();
    fSelect = fOwner.FileSelAfterRemoving();
    job.action = kZipActionRelist;
    if (fOwnerLists) return;
    fListing = std::make_shared<const CFileInfoList>();
    job.listing = ListingOf(fFolder);
}

void NZIP::Create(const std::string& listFile, const std::string& sourceFolder, EZipType type,
                  const std::string& archivePath, const std::vector<std::string>& params) {
    fFilePath.clear();
    SZipJob job = NewJob(ziparguments::Create(type, listFile, sourceFolder, archivePath, params), kZipActionCreate);
    // NewJob filled in the type of the previous archive, which can differ from that of the new
    // one.
    job.type = type;
    job.listFile = listFile;
    job.createsArchive = true;
    Start(std::move(job), EZipIcon::kPack, false);
}

void NZIP::AppendFile(const std::string* listFile, const std::string& sourceFolder) {
    // No job starts here, so no end message comes either.
    if (!listFile) return;
    SZipJob job = NewJob(ziparguments::Append(fType, *listFile, sourceFolder, fFilePath), kZipActionList);
    job.listFile = *listFile;
    job.sourceFolder = sourceFolder;
    StartRelisting(job);
    Start(std::move(job), EZipIcon::kPack, false);
}

void NZIP::DeleteFile(const std::string* listFile) {
    if (!listFile) return;
    SZipJob job = NewJob(ziparguments::Delete(fType, *listFile, fFilePath), kZipActionRelist);
    job.listFile = *listFile;
    StartRelisting(job);
    Start(std::move(job), EZipIcon::kNone, false);
}

void NZIP::UnpackFile(const std::string* listFile, const std::string* destFolder, int action) {
    Unpack(listFile, destFolder, action, false);
}

void NZIP::CopyOutFile(const std::string& listFile, const std::string* destFolder, int action) {
    Unpack(&listFile, destFolder, action, true);
}

// Prepares two folders: fDestFolder, where the user wants the items, and fTmpDest inside it, which
// the program writes into. For "a.zip" and "/d" a whole extraction uses "/d/a.zip_" plus six
// random characters, a partial one "/d/tar." plus six. The job gets both paths.
void NZIP::Unpack(const std::string* listFile, const std::string* destFolder, int action, bool copyOut) {
    fDestFolder = destFolder ? *destFolder : MakeTemporaryFolder(TemporaryFolder() + kUnpackTemplate);
    const std::string prefix = listFile ? std::string(kPartialPrefix) : zipnames::LastComponent(fFilePath) + kWholeSuffix;
    fTmpDest = fDestFolder.empty() ? std::string() : MakeTemporaryFolder(fDestFolder + "/" + prefix + kRandomSuffix);
    // Without a folder of its own the extraction would write over the destination's items: it does not run.
    if (fTmpDest.empty()) {
        // The empty job still goes through the worker, so the pane gets an end message as after
        // any other job.
        Start(NewJob({EZipBody::kNothing, {}, {}, std::nullopt}, action), EZipIcon::kUnpack, false);
        return;
    }
    if (!listFile) chmod(fTmpDest.c_str(), kResultFolderMode);
    const std::optional<std::string> list = listFile ? std::optional<std::string>(*listFile) : std::nullopt;
    SZipCommand command = ziparguments::Extract(fType, list, fFilePath, fTmpDest);
    // The listing shows such members without their "/", which tar matches only unanchored.
    if (list && fAbsoluteMembers && fType != kZipZip) ziparguments::Unanchored(command);
    SZipJob job = NewJob(std::move(command), action);
    job.listFile = list.value_or(std::string());
    job.extractFolder = fTmpDest;
    job.destFolder = fDestFolder;
    job.warnExisting = fOwner.WarnExisting();
    // Shares the list as it is now; a later listing puts a new object into fListing and leaves
    // this one alone.
    job.members = fListing;
    // Copies out and the whole archive read it as a location; the editor's and viewer's members
    // are the program's to extract.
    if (copyOut || !listFile) {
        // A partial UnpackFile gets neither index nor sizing, a partial copy out only the index, a
        // whole zip the index, and a whole tar both.
        job.index = ListingOf(std::nullopt);
        // This listing is not for display, so it is not given the file that RawListingPath()
        // names.
        job.index->rawListingPath.clear();
        job.keptIndex = fKeptIndex;
    }
    // A whole tar announces its size only through a listing (zipinfo's totals serve a zip).
    if (!listFile && fType != kZipZip) {
        job.sizing = ListingOf(std::nullopt);
        job.sizing->rawListingPath.clear();
    }
    Start(std::move(job), EZipIcon::kUnpack, false);
}

void NZIP::Cancel() { fWorker->Cancel(); }

// Builds the source from the names as shown, without starting a job or touching the worker. An
// empty result tells the caller to take the extraction by program.
locationcopy::SourceMaker NZIP::CopySource(const std::vector<std::string>& listed) const {
    // A tar whose members begin with "/" is matched only unanchored, which its program does.
    if (fAbsoluteMembers && fType != kZipZip) return {};
    std::vector<std::string> names;
    for (const std::string& name : listed) {
        // The name is converted together with its folder and then cut to its last part, because
        // SourceOf receives the folder separately.
        const std::string bytes = zipnames::LastComponent(zipnames::MemberBytes(fType, fFolder.value_or("") + name));
        // One name without a usable form refuses the whole selection, so no copy silently lacks an
        // item.
        if (bytes.empty()) return {};
        names.push_back(bytes);
    }
    // Only the parser of this whole-archive listing is used; its command is dropped.
    return CArchiveLocation::SourceOf(fFilePath, fType, fEnvironment, ListingOf(std::nullopt).parser,
                                      fFolder.value_or(std::string()), std::move(names), fKeptIndex);
}
