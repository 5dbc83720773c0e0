/*
 * Shows an archive as a tree of folders that can be read but not changed. Load runs the listing
 * program and keeps its output in fIndex; LevelEntries parses that text for one level at a time
 * and keeps the result in fLevels. Enter, EnterLevel and Up move fLevel, where List, Stat and
 * OpenRead look for names. A member's bytes come from a child process of their own: OpenRead, then
 * ReadBlock until it gives 0, then EndRead, which judges whether they were whole. Levels and kept
 * entries hold names as the program printed them; MemberBytes turns these into the real names
 * callers use.
 */
#include "tools/ArchiveLocation.h"

#include <sys/stat.h>

#include <utility>

#include "engine/FolderWalk.h"
#include "tools/ZipArguments.h"
#include "tools/ZipNames.h"

namespace {

constexpr std::size_t kReadBytes = 16384;

// zipinfo's code for a listing with warnings only.
constexpr int kZipInfoWarnings = 1;

// zipinfo's fifth column: "t" text or "b" binary, capitalised for an encrypted member.
constexpr int kZipKindColumn = 4;

// Walks each line word by word up to the fifth. In "-rw-r--r-- 3.0 unx 12 Tx 9 defN" that word is
// "Tx", so the member is encrypted; "tx" would not be.
bool AnyEncrypted(const std::string& output) {
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        // A last line without a newline ends with the text; start then passes the size and the
        // loop ends.
        if (end == std::string::npos) end = output.size();
        std::size_t at = start;
        for (int column = 0; column <= kZipKindColumn && at < end; ++column) {
            while (at < end && output[at] == ' ') ++at;
            const std::size_t word = at;
            while (at < end && output[at] != ' ') ++at;
            // The line must also begin as a member's mode does, so that a heading or a total with
            // a fitting fifth word is not taken for a member.
            if (column == kZipKindColumn && at - word == 2 && (output[word] == 'T' || output[word] == 'B') &&
                (output[start] == '-' || output[start] == 'd' || output[start] == 'l'))
                return true;
        }
        start = end + 1;
    }
    return false;
}

bool IsFolder(const FileInfoClass& entry) { return (entry.attributes & kFileAttrFolder) != 0; }

// What the copy cannot carry: a link (no location makes one yet), a name the stream cannot ask
// for (a zip's "^X") or no folder can hold; and the files it would stream.
class CStreamCheck final : public CFolderWalk::CVisitor {
public:
    explicit CStreamCheck(EZipType type) : fZip(type == kZipZip) {}
    bool programOnly = false;
    unsigned files = 0;
    // The walk stops at the first entry that cannot stream, so files is only a part of the count
    // once programOnly is true.
    CFolderWalk::EStep File(FileInfoClass& entry, int) override {
        ++files;
        return Streams(entry) ? CFolderWalk::EStep::kDone : CFolderWalk::EStep::kStop;
    }
    CFolderWalk::EStep Folder(FileInfoClass& entry, int) override {
        return Streams(entry) ? CFolderWalk::EStep::kEnter : CFolderWalk::EStep::kStop;
    }

private:
    // programOnly is never set back: after one odd entry every later answer is false as well.
    bool Streams(const FileInfoClass& entry) {
        // The walk passes over "." and ".." itself: the index's Dotted() tells of those.
        const std::string_view name = entry.name.str();
        const bool odd = name.find('/') != std::string_view::npos || (fZip && zipnames::ShowsControlBytes(name));
        if (odd || (entry.attributes & kFileAttrLink)) programOnly = true;
        return !programOnly;
    }
    bool fZip;
};

// Gives 0 when the file cannot be looked at, which makes the reread estimate in SourceOf 0 too.
std::uint64_t FileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

}  // namespace

// Tells whether the items must be left to the archive program instead of being streamed. The three
// flags concern the whole archive and are settled in Indexed, so Load or Adopt has to succeed
// first. When one of them is set the items are not walked and files stays 0.
bool CArchiveLocation::ProgramOnly(CFileInfoList& items, unsigned* files) {
    if (files) *files = 0;
    if (fEncrypted || fRepeated || fDotted) return true;
    CStreamCheck check(fType);
    CFolderWalk look(*this, check);
    look.Walk(items);
    if (files) *files = check.files;
    return check.programOnly;
}

// The returned maker holds copies of its arguments and builds a new location on each call, so it
// does not depend on the location the pane shows; only the parser and the kept index are shared. A
// source comes back with a location to read from, marked as declined, or with neither when a step
// failed.
locationcopy::SourceMaker CArchiveLocation::SourceOf(std::string archivePath, EZipType type,
                                                     SToolEnvironment environment,
                                                     std::shared_ptr<CZipListingParser> parser, std::string level,
                                                     std::vector<std::string> names,
                                                     std::shared_ptr<const SArchiveIndex> kept) {
    return [=](std::function<bool()> stopped) {
        locationcopy::SSource source;
        auto archive = std::make_unique<CArchiveLocation>(archivePath, type, environment, parser);
        archive->SetStopTest(std::move(stopped));
        // The result is not needed: if the kept index no longer fits the file, Load below runs the
        // listing program.
        archive->Adopt(kept);
        if (!archive->Load() || !archive->EnterLevel(level)) {
            source.why = archive->Warnings();
            return source;
        }
        for (const std::string& name : names) {
            FileInfoClass entry;
            if (!archive->Stat(name.c_str(), entry)) {
                // Gone since the pane listed it (the archive changed on disk).
                source.why = archive->Warnings().empty() ? name + ": no such member" : archive->Warnings();
                return source;
            }
            source.items.Add(new FileInfoClass(entry));
        }
        unsigned files = 0;
        // Each file of a tar starts the program on the archive again, so 11 files of a 50 MB
        // archive count as 10 * 50 = 500 MB of rereading. ProgramOnly must come first because it
        // fills files, and files > 1 keeps the unsigned files - 1 from wrapping round at 0.
        if (archive->ProgramOnly(source.items, &files) ||
            (type != kZipZip && files > 1 && (files - 1) * FileSize(archivePath) > kTarRereadAtMost)) {
            source.declined = true;
            return source;
        }
        // Taken before the move, which leaves archive null. The object stays where it is, so
        // reasons may be called as long as source.location lives.
        const CArchiveLocation* read = archive.get();
        source.reasons = [read] { return read->Warnings(); };
        source.location = std::move(archive);
        return source;
    };
}

CArchiveLocation::CArchiveLocation(std::string archivePath, EZipType type, SToolEnvironment environment,
                                   std::shared_ptr<CZipListingParser> parser)
    : fArchive(std::move(archivePath)), fType(type), fEnvironment(std::move(environment)), fParser(std::move(parser)) {}

// Kills a program still running, so that a reading left open leaves no process behind.
CArchiveLocation::~CArchiveLocation() { EndChild(false); }

// Gives false so that a caller can set the error and leave in one statement.
bool CArchiveLocation::Fail(ZOvaError error) {
    fError = error;
    return false;
}

// Device, inode, size and time of change, down to nanoseconds, stand for the file's contents:
// another file moved to the same path differs in its inode even at equal size.
std::optional<SArchiveFileState> SArchiveFileState::Of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return SArchiveFileState{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::int64_t(st.st_size),
                             std::int64_t(st.st_mtim.tv_sec), st.st_mtim.tv_nsec};
}

// Takes over an index read earlier, to save running the listing program. It is refused when this
// location already has one, when it belongs to another path, or when the file's state is unknown
// or differs from the one kept with the index.
bool CArchiveLocation::Adopt(std::shared_ptr<const SArchiveIndex> index) {
    if (fIndex || !index || !fParser || index->path != fArchive) return false;
    const std::optional<SArchiveFileState> now = SArchiveFileState::Of(fArchive);
    if (!now || !index->state || *now != *index->state) return false;
    // Indexed reads through fIndex, so it is set first and taken back if the parse fails, along
    // with any levels made from it; a later Load then starts afresh.
    fIndex = std::move(index);
    if (Indexed()) return true;
    fIndex.reset();
    fLevels.clear();
    return false;
}

// Settles what holds for the whole archive. fIndex must be set already, or LevelEntries would call
// Load again.
bool CArchiveLocation::Indexed() {
    fEncrypted = fType == kZipZip && AnyEncrypted(fIndex->output);
    // The top's parse meets every member once.
    if (!LevelEntries(std::string())) return false;
    // The parser can be shared with other locations, so its findings are copied straight after
    // this archive's parse.
    fRepeated = fParser->RepeatedMembers();
    fDotted = fParser->DottedMembers();
    return true;
}

// Does nothing when the index is there. A stop gives false with the error set by Stopped and no
// warning; other failures to list leave the program's words in the warnings.
bool CArchiveLocation::Load() {
    if (fIndex) return true;
    if (!fParser) return Fail(FtpListErr);
    // Looked at before the program reads it: a change while it runs makes the index another version's.
    const std::optional<SArchiveFileState> before = SArchiveFileState::Of(fArchive);
    const SZipCommand command = ziparguments::List(fType, fArchive, std::nullopt);
    CChildProcess child;
    if (!child.Start(command.argv, fEnvironment, {}, {.output = true, .error = true})) {
        Warn(("cannot start " + command.argv.front()).c_str());
        return Fail(FtpZipFailed);
    }
    std::string output;
    std::string errors;
    char buffer[kReadBytes];
    bool outputEnded = false;
    bool errorEnded = false;
    // Both pipes are emptied in one loop: a program blocked on a full error pipe would never end
    // its output.
    while (!outputEnded || !errorEnded) {
        if (Stopped()) {
            // The killed child is still waited for, so that it does not remain as a zombie.
            child.Kill();
            child.Wait();
            return false;
        }
        // An ended pipe is left out, since it would count as ready at once and turn the wait into
        // a busy loop. The time limit lets the stop test be asked again while the program is
        // silent.
        childio::WaitFor(outputEnded ? -1 : child.OutputFd(), errorEnded ? -1 : child.ErrorFd(), -1, kPollMillis);
        std::size_t length = 0;
        if (!outputEnded) {
            const childio::EIo io = childio::ReadSome(child.OutputFd(), buffer, sizeof buffer, &length);
            if (io == childio::EIo::kData) output.append(buffer, length);
            outputEnded = io == childio::EIo::kEnd;
        }
        if (!errorEnded) {
            const childio::EIo io = childio::ReadSome(child.ErrorFd(), buffer, sizeof buffer, &length);
            // Past the limit the bytes are still read but dropped, so the program can go on
            // writing. Here the first part is kept, in KeepErrors the last.
            if (io == childio::EIo::kData && errors.size() < kKeptErrorBytes) errors.append(buffer, length);
            errorEnded = io == childio::EIo::kEnd;
        }
    }
    fExitCode = child.Wait();
    // zipinfo and tar end with 0 for an archive they read to its end (zipinfo with 1 for warnings
    // only, as an empty archive gives); a damaged one gives its reason: tar on its error output,
    // zipinfo on its output, whose last part is kept for that.
    if (fExitCode != 0 && !(fType == kZipZip && fExitCode == kZipInfoWarnings)) {
        if (errors.empty() && output.size() > kKeptErrorBytes) output.erase(0, output.size() - kKeptErrorBytes);
        const std::string& words = errors.empty() ? output : errors;
        Warn(words.empty() ? ("the listing of " + fArchive + " failed").c_str() : words.c_str());
        return Fail(FtpZipFailed);
    }
    auto index = std::make_shared<SArchiveIndex>();
    index->path = fArchive;
    index->state = before;
    index->output = std::move(output);
    // Set before Indexed, whose parse comes back to Load and must find the index there.
    fIndex = std::move(index);
    return Indexed();
}

// The level is empty for the top and otherwise ends in a slash, such as "docs/img/", in printed
// names. The list stays owned by fLevels; null means that the archive could not be loaded, with
// the error set there.
const CFileInfoList* CArchiveLocation::LevelEntries(const std::string& level) {
    if (auto found = fLevels.find(level); found != fLevels.end()) return &found->second;
    if (!Load()) return nullptr;
    // The last argument is true for the top only, the parse from which Indexed takes its findings.
    fParser->SetLevel(level.empty() ? std::nullopt : std::optional<std::string>(level), level.empty());
    // The parser cuts lines in place: a copy of the index is parsed, the index stays.
    std::string text = fIndex->output;
    // Gives a last line without a newline a byte for its end: for "a\nb" the length is 3, and
    // text[3] is this zero.
    text.push_back('\0');
    CFileInfoList entries;
    const std::size_t length = text.size() - 1;
    std::size_t start = 0;
    // Line by line, so no length of the whole output meets the parser's buffer limit.
    while (start < length) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = length;
        text[end] = '\0';
        fParser->DecodeLine(text.data() + start, entries);
        start = end + 1;
    }
    // No text is left to pass; the call only tells the parser that the listing is over.
    fParser->Finish(text.data(), 0, entries);
    // On a first call for the top, Load has already filled this level through Indexed; emplace
    // then keeps that list and returns it. Empty levels are kept as well and not parsed again.
    return &fLevels.emplace(level, std::move(entries)).first->second;
}

// Goes from a real name to the printed one by turning each entry of the current level into its
// real name and comparing. The folder flag keeps a file and a folder of one name apart.
std::optional<std::string> CArchiveLocation::PrintedName(const XString& name, bool folder) {
    const CFileInfoList* entries = LevelEntries(fLevel);
    if (!entries) return std::nullopt;
    for (int index = 0; index < entries->GetCount(); ++index) {
        const FileInfoClass* entry = entries->At(index);
        if (IsFolder(*entry) != folder) continue;
        if (zipnames::MemberBytes(fType, entry->name.str()) == name.str()) return entry->name.str();
    }
    return std::nullopt;
}

bool CArchiveLocation::Here(XString& folder) {
    folder = PathOf("").c_str();
    return true;
}

// Takes a level in printed names, unlike Enter. For "docs/img/" the parent is "docs/" and the last
// part "img", which the parent must list as a folder; "docs/" is looked for at the top. The top
// itself is accepted without loading the archive, and a refused level leaves fLevel as it was.
bool CArchiveLocation::EnterLevel(const std::string& level) {
    if (!level.empty() && level.back() != '/') return Fail(FtpCdListErr);
    if (!level.empty()) {
        // The level's parent must list it as a folder.
        std::string trimmed = level.substr(0, level.size() - 1);
        const std::size_t slash = trimmed.rfind('/');
        const std::string parent = slash == std::string::npos ? std::string() : trimmed.substr(0, slash + 1);
        const std::string last = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
        const CFileInfoList* entries = LevelEntries(parent);
        const FileInfoClass* entry = entries ? entries->FileExist(last.c_str()) : nullptr;
        if (!entry || !IsFolder(*entry)) return Fail(FtpCdListErr);
    }
    fLevel = level;
    fError = FtpNoErr;
    return true;
}

// Takes a whole path or the name of one folder in the current level. The slash test keeps "x.zip2"
// from passing for a path inside "x.zip".
bool CArchiveLocation::Enter(const XString& folder) {
    const std::string path = folder.str();
    // A whole path, as Here gives it: the archive's path, then the level.
    if (path.starts_with(fArchive) && (path.size() == fArchive.size() || path[fArchive.size()] == '/')) {
        std::string level = path.size() > fArchive.size() + 1 ? path.substr(fArchive.size() + 1) : std::string();
        if (!level.empty() && level.back() != '/') level += '/';
        // Whole paths carry real names: each component finds its printed one.
        const std::string saved = fLevel;
        // The components count from the top: "x.zip/docs/img" enters "docs", then "img". If one is
        // missing, the old level comes back, so a failed call does not move the location. An empty
        // component, as in "docs//img", fails too.
        fLevel.clear();
        std::size_t start = 0;
        while (start < level.size()) {
            const std::size_t end = level.find('/', start);
            if (!Enter(level.substr(start, end - start).c_str())) {
                fLevel = saved;
                return false;
            }
            start = end + 1;
        }
        return true;
    }
    if (path.empty() || path.find('/') != std::string::npos) return Fail(FtpCdListErr);
    const std::optional<std::string> printed = PrintedName(folder, true);
    if (!printed) return Fail(FtpCdListErr);
    // fLevel grows by the printed name and a slash, the form LevelEntries looks for.
    fLevel += *printed + "/";
    fError = FtpNoErr;
    return true;
}

// "docs/img/" becomes "docs/", and "docs/" becomes the empty top level, from which there is no way
// up.
bool CArchiveLocation::Up() {
    if (fLevel.empty()) return Fail(FtpCdListErr);
    std::string trimmed = fLevel.substr(0, fLevel.size() - 1);
    const std::size_t slash = trimmed.rfind('/');
    fLevel = slash == std::string::npos ? std::string() : trimmed.substr(0, slash + 1);
    return true;
}

XString CArchiveLocation::Known() const { return PathOf("").c_str(); }

// Builds the form that Enter takes back, in real names: "x.zip", level "docs/" and name "a.txt"
// give "x.zip/docs/a.txt". An empty name gives the current folder without a final slash.
std::string CArchiveLocation::PathOf(const XString& name) const {
    std::string path = fArchive;
    const std::string level = zipnames::MemberBytes(fType, fLevel);
    if (!level.empty()) path += "/" + zipnames::WithoutFinalSlash(level);
    if (!name.IsEmpty()) path += "/" + name.str();
    return path;
}

// Adds copies under their real names, so the caller may change them while fLevels keeps the
// printed ones. If an Add fails, the entries added before it stay in the list.
bool CArchiveLocation::List(CFileInfoList& list, const SListing& how) {
    const CFileInfoList* entries = LevelEntries(fLevel);
    if (!entries) return false;
    for (int index = 0; index < entries->GetCount(); ++index) {
        const FileInfoClass* listed = entries->At(index);
        if (how.hidden == kSwitchOff && listed->name.c_str()[0] == '.') continue;
        // Held here until Add has succeeded, so that a refused entry is freed.
        auto entry = std::make_unique<FileInfoClass>(*listed);
        entry->name = zipnames::MemberBytes(fType, listed->name.str()).c_str();
        if (!list.Add(entry.get())) return Fail(FtpMemErr);
        entry.release();  // the list owns it now
    }
    fError = FtpNoErr;
    return true;
}

// Looks for a file of that name, then for a folder. The result carries the name asked for in place
// of the printed one.
bool CArchiveLocation::Stat(const XString& name, FileInfoClass& entry) {
    const CFileInfoList* entries = LevelEntries(fLevel);
    if (!entries) return false;
    for (bool folder : {false, true}) {
        if (const std::optional<std::string> printed = PrintedName(name, folder)) {
            entry = *entries->FileExist(printed->c_str());
            entry.name = name;
            return true;
        }
    }
    return Fail(FtpFileReadErr);
}

// The programs change an archive only as a whole: the writing primitives say so.
bool CArchiveLocation::MakeFolder(const XString&) { return Fail(FtpDirCreateErr); }
bool CArchiveLocation::RemoveFolder(const XString&) { return Fail(FtpDelErr); }
bool CArchiveLocation::Delete(const XString&) { return Fail(FtpDelErr); }
bool CArchiveLocation::Rename(const XString&, const XString&, bool) { return Fail(FtpFileWriteErr); }
bool CArchiveLocation::SetTime(const XString&, std::int64_t) { return Fail(FtpFileWriteErr); }
bool CArchiveLocation::SetMode(const XString&, unsigned) { return Fail(FtpFileWriteErr); }
bool CArchiveLocation::OpenWrite(const XString&, std::uint64_t, std::uint64_t*) { return Fail(FtpFileCreateErr); }
int CArchiveLocation::WriteBlock(const char*, int) {
    fError = FtpFileWriteErr;
    return -1;
}
// OpenWrite never succeeds, so there is no written file to complete.
bool CArchiveLocation::EndWrite(bool) { return false; }

// Starts the program that writes one member to its output. A reading still open is killed first,
// as there is one child at a time; start tells the caller that the bytes begin at 0 whatever
// offset it asked for.
bool CArchiveLocation::OpenRead(const XString& name, std::uint64_t offset, std::uint64_t* start) {
    EndChild(false);
    // A member streams from its start only: a resume reads it whole again.
    if (start) *start = 0;
    (void)offset;
    const std::optional<std::string> printed = PrintedName(name, false);
    if (!printed) return Fail(FtpFileReadErr);
    const FileInfoClass* entry = LevelEntries(fLevel)->FileExist(printed->c_str());
    // A link's bytes are its target: it is no member to stream.
    if (entry->attributes & kFileAttrLink) return Fail(FtpFileReadErr);
    // The listed size, which EndRead compares with the bytes counted in fRead.
    fExpected = entry->size;
    fRead = 0;
    fErrors.clear();
    fExitCode = CChildProcess::kNoExitCode;
    const std::string member = zipnames::MemberBytes(fType, fLevel + *printed);
    const bool tar = fType != kZipZip;
    const SZipCommand command = ziparguments::ReadMember(fType, fArchive, member, tar && fParser->AbsoluteMembers());
    fChild = std::make_unique<CChildProcess>();
    // Only tar gets an input pipe, because its member name is sent there below.
    if (!fChild->Start(command.argv, fEnvironment, {}, {.input = tar, .output = true, .error = true})) {
        // With no child left, ReadBlock and EndRead refuse instead of using one that never
        // started.
        fChild.reset();
        Warn(("cannot start " + command.argv.front()).c_str());
        return Fail(FtpZipFailed);
    }
    fOutputEnded = false;
    fErrorEnded = false;
    if (tar) {
        // The name and its zero byte, then the end of tar's list.
        const std::string line = member + '\0';
        std::size_t put = 0;
        // The pipe may take the name in parts, so put moves on by what was written, and a stop is
        // noticed between the parts.
        while (put < line.size()) {
            if (Stopped()) {
                EndChild(false);
                return false;
            }
            childio::WaitFor(-1, -1, fChild->InputFd(), kPollMillis);
            std::size_t written = 0;
            const childio::EIo io = childio::WriteSome(fChild->InputFd(), line.data() + put, line.size() - put, &written);
            // The program has closed its input. That is no error yet: its exit code and the byte
            // count decide in EndRead.
            if (io == childio::EIo::kEnd) break;
            put += written;
        }
        // Without this tar would go on waiting for further names.
        fChild->CloseInput();
    }
    fError = FtpNoErr;
    return true;
}

// Reads once from the error pipe and tells whether it has ended. Only the last kKeptErrorBytes
// stay, so a talkative program cannot fill the memory.
bool CArchiveLocation::KeepErrors() {
    char buffer[kReadBytes];
    std::size_t length = 0;
    const childio::EIo io = childio::ReadSome(fChild->ErrorFd(), buffer, sizeof buffer, &length);
    if (io == childio::EIo::kData) {
        fErrors.append(buffer, length);
        if (fErrors.size() > kKeptErrorBytes) fErrors.erase(0, fErrors.size() - kKeptErrorBytes);
    }
    return io == childio::EIo::kEnd;
}

// Gives the number of bytes read, 0 at the end of the member and -1 after a stop or without an
// open reading. The capacity must be above 0. A 0 does not yet mean success; EndRead settles that.
int CArchiveLocation::ReadBlock(char* buffer, int capacity) {
    if (!fChild) {
        fError = FtpFileReadErr;
        return -1;
    }
    while (!fOutputEnded) {
        if (Stopped()) {
            EndChild(false);
            return -1;
        }
        childio::WaitFor(fChild->OutputFd(), fErrorEnded ? -1 : fChild->ErrorFd(), -1, kPollMillis);
        // The errors are emptied along with the output, or the program could block on a full error
        // pipe and send no more bytes.
        if (!fErrorEnded) fErrorEnded = KeepErrors();
        std::size_t length = 0;
        const childio::EIo io = childio::ReadSome(fChild->OutputFd(), buffer, static_cast<std::size_t>(capacity), &length);
        if (io == childio::EIo::kEnd) fOutputEnded = true;
        // Nothing to read yet means another wait; after the end the loop's condition leads to the
        // 0 below.
        if (io != childio::EIo::kData) continue;
        fRead += length;
        if (fOnBytes) fOnBytes(static_cast<int>(length));
        return static_cast<int>(length);
    }
    return 0;
}

// With wait the program may finish by itself and its errors are read to their end; without it the
// program is killed. Does nothing when no child is there, so it can be called at any time.
void CArchiveLocation::EndChild(bool wait) {
    if (!fChild) return;
    if (!wait) fChild->Kill();
    fChild->CloseInput();
    // Closed before the waiting: a program that still writes then fails instead of blocking on a
    // pipe nobody reads.
    fChild->CloseOutput();
    while (wait && !fErrorEnded) {
        childio::WaitFor(fChild->ErrorFd(), -1, -1, kPollMillis);
        fErrorEnded = KeepErrors();
    }
    fChild->CloseError();
    // Kept in a field because the child is gone after the next line and EndRead still needs the
    // code.
    fExitCode = fChild->Wait();
    fChild.reset();
}

// True only for a whole reading that was not stopped, with exit code 0 and as many bytes as
// listed. A program that ends with 0 after 600 of 1000 bytes still fails, with both numbers in the
// warning.
bool CArchiveLocation::EndRead(bool whole) {
    if (!fChild) return false;
    // Asked before the child is ended, so that after a stop it is killed and not waited for.
    const bool stopped = Stopped();
    EndChild(whole && !stopped);
    if (!whole || stopped) return false;
    if (fExitCode == 0 && fRead == fExpected) return true;
    // The program's own reason, or what the bytes show when it gives none.
    if (!fErrors.empty())
        Warn(fErrors.c_str());
    else if (fExitCode != 0)
        Warn(("the archive program ended with code " + std::to_string(fExitCode)).c_str());
    else
        Warn(("the member gave " + std::to_string(fRead) + " of its " + std::to_string(fExpected) + " bytes").c_str());
    fError = FtpZipFailed;
    return false;
}

// Without a stop test the answer is false. An error set earlier is kept, so the first reason is
// the one the caller sees.
bool CArchiveLocation::Stopped() {
    if (!(fStopTest && fStopTest())) return false;
    if (fError == FtpNoErr) fError = FtpUserErr;
    return true;
}

// Adds to the earlier warnings and ends the text with one newline if it has none, so the program's
// own lines do not get an empty one after them.
void CArchiveLocation::Warn(const char* line) {
    fWarnings += line;
    if (!fWarnings.empty() && fWarnings.back() != '\n') fWarnings += '\n';
}

// The callback is optional; without one the item is passed over.
void CArchiveLocation::ShowItem(const FileInfoClass& entry) {
    if (fOnItem) fOnItem(entry);
}
