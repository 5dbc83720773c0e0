// An archive (zip, tar and its compressed kinds) as a location: the archive
// program lists it once, and the output kept is the index every folder of it
// is listed from; a member is read by streaming it out of unzip or tar (an
// argument list, never a shell) and is whole only when the program ended well
// and gave exactly the member's listed size. The index and the read are the
// programs' own: nothing of the archive is parsed here but their listings.
//
// Only the reading side: the programs add and delete members in place of a
// whole archive, not item by item, so the features say no to everything and
// every write fails with its error.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Location.h"
#include "engine/LocationCopy.h"
#include "tools/ChildProcess.h"
#include "tools/ToolEnvironment.h"
#include "tools/ZipListingParser.h"
#include "tools/ZipTypes.h"

// The archive file as it is on disk: a change of any of these is another version to read.
struct SArchiveFileState {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t seconds = 0;
    long nanoseconds = 0;
    bool operator==(const SArchiveFileState&) const = default;
    // None when the file cannot be looked at.
    static std::optional<SArchiveFileState> Of(const std::string& path);
};

// One version of an archive's index: the listing program's output for the file as it was (looked
// at before the program ran). Never changed once made, so locations on other threads share it.
struct SArchiveIndex {
    std::string path;
    std::optional<SArchiveFileState> state;  // none: the file could not be looked at, never taken again
    std::string output;
};

class CArchiveLocation final : public CLocation {
public:
    // The longest wait for the program between looks at the stop.
    static constexpr int kPollMillis = 200;
    // What is kept of a program's error output: its reason for a failure.
    static constexpr std::size_t kKeptErrorBytes = 4096;

    // `parser`: made where the preferences are read (its year rules read them); the location
    // re-targets it to each level. The working folder starts at the archive's top.
    CArchiveLocation(std::string archivePath, EZipType type, SToolEnvironment environment,
                     std::shared_ptr<CZipListingParser> parser);
    ~CArchiveLocation() override;

    // Large tars are read up to each member again for every file streamed: past this much read
    // again, the program's one extraction serves.
    static constexpr std::uint64_t kTarRereadAtMost = 64ull << 20;

    // The source a session copies `names` (real names) of `level` from, made and listed on the
    // session's worker. It declines what only the program extracts: encrypted or repeated members,
    // links, and a large tar read again for each of many files.
    // `kept`: the index the pane read, taken when the archive is still as it was.
    static locationcopy::SourceMaker SourceOf(std::string archivePath, EZipType type, SToolEnvironment environment,
                                              std::shared_ptr<CZipListingParser> parser, std::string level,
                                              std::vector<std::string> names,
                                              std::shared_ptr<const SArchiveIndex> kept = nullptr);
    // What only the program's own extraction serves (after Load): some member is encrypted,
    // repeated or has a "." or ".." in its path, or one of `items` (of the working folder,
    // walked) is or holds a link or a name the stream cannot ask for (a zip's "^X"). `files`
    // counts the files met up to there.
    bool ProgramOnly(CFileInfoList& items, unsigned* files);

    // Runs the listing program once; false (its reason in Warnings()) when it fails. List calls it
    // when it was not run before.
    bool Load();
    // The index Load read (none before, or when it failed), to be shared with other locations of
    // the same archive.
    std::shared_ptr<const SArchiveIndex> Index() const { return fIndex; }
    // Takes `index` in place of a run of the listing program when it is of this archive and the
    // file is still as it was then (device, inode, size, modification time); false, and Load reads
    // the archive, when not. Before Load.
    bool Adopt(std::shared_ptr<const SArchiveIndex> index);
    // The working folder as a level of the archive: "" at the top, "dir/sub/" below it.
    const std::string& Level() const { return fLevel; }
    // Goes straight to a level as the listing prints it ("dir/"; "" for the top).
    bool EnterLevel(const std::string& level);
    // A stop the owner keeps (a worker's cancel), asked while a program runs and at each item.
    void SetStopTest(std::function<bool()> test) { fStopTest = std::move(test); }
    // Each block read from a member, and each item a walk reaches, as the owner shows progress.
    void SetProgress(std::function<void(int bytes)> bytes, std::function<void(const FileInfoClass&)> item) {
        fOnBytes = std::move(bytes);
        fOnItem = std::move(item);
    }
    // Some zip member is encrypted (zipinfo shows its kind capitalised: "TX", "BX"); unzip would
    // want its password on a terminal. After Load.
    bool Encrypted() const { return fEncrypted; }
    // Some member is in the archive more than once (a tar appended to): a stream of it would give
    // every copy in turn. After Load.
    bool Repeated() const { return fRepeated; }
    // Some member's path has a "." or ".." component ("./x", "../x"): no level shows it under its
    // own path. After Load.
    bool Dotted() const { return fDotted; }
    // The last program's exit code (CChildProcess::kNoExitCode: it was killed or never ran).
    int LastExitCode() const { return fExitCode; }
    // The programs' own words about the failures, and the walk's warnings.
    const std::string& Warnings() const { return fWarnings; }
    // A level's entries with their names as the listing prints them (the names the programs take
    // back), parsed from the index once; null when the archive cannot be read.
    const CFileInfoList* LevelEntries(const std::string& level);

    SFeatures Features() const override { return {}; }
    bool Here(XString& folder) override;
    bool Enter(const XString& folder) override;
    bool Up() override;
    XString Known() const override;
    std::string PathOf(const XString& name) const override;
    // Entries carry their real names (tar's escapes decoded), each folder the total of what it holds.
    bool List(CFileInfoList& list, const SListing& how) override;
    bool Stat(const XString& name, FileInfoClass& entry) override;
    bool MakeFolder(const XString& name) override;
    bool RemoveFolder(const XString& name) override;
    bool Delete(const XString& name) override;
    bool Rename(const XString& from, const XString& to, bool isFolder) override;
    bool SetTime(const XString& name, std::int64_t unixSeconds) override;
    bool SetMode(const XString& name, unsigned mode) override;
    // A member of the working folder from its start (the programs stream a member whole).
    bool OpenRead(const XString& name, std::uint64_t offset, std::uint64_t* start) override;
    int ReadBlock(char* buffer, int capacity) override;
    bool EndRead(bool whole) override;
    bool OpenWrite(const XString& name, std::uint64_t offset, std::uint64_t* start) override;
    int WriteBlock(const char* data, int length) override;
    bool EndWrite(bool whole) override;
    ZOvaError Error() const override { return fError; }
    void SetError(ZOvaError error) override { fError = error; }
    bool Stopped() override;
    std::vector<std::string>& WalkPath() override { return fWalkPath; }
    void Warn(const char* line) override;
    void ShowItem(const FileInfoClass& entry) override;

private:
    // The printed name of the entry called `name` (its real bytes) in the working folder.
    std::optional<std::string> PrintedName(const XString& name, bool folder);
    bool Fail(ZOvaError error);
    // What the index tells of the whole archive, read once it is there.
    bool Indexed();
    // Reads the child's error output into the kept tail; true at its end.
    bool KeepErrors();
    // Ends the running program (killing it unless `wait`), keeps its exit code.
    void EndChild(bool wait);

    std::string fArchive;
    EZipType fType;
    SToolEnvironment fEnvironment;
    std::shared_ptr<CZipListingParser> fParser;
    std::shared_ptr<const SArchiveIndex> fIndex;  // the listing program's whole output
    bool fEncrypted = false;
    bool fRepeated = false;
    bool fDotted = false;
    std::map<std::string, CFileInfoList> fLevels;
    std::string fLevel;
    ZOvaError fError = FtpNoErr;
    std::function<bool()> fStopTest;
    std::function<void(int)> fOnBytes;
    std::function<void(const FileInfoClass&)> fOnItem;
    std::vector<std::string> fWalkPath;
    std::string fWarnings;

    // The member being read.
    std::unique_ptr<CChildProcess> fChild;
    std::string fErrors;
    bool fOutputEnded = false;
    bool fErrorEnded = false;
    std::uint64_t fExpected = 0;
    std::uint64_t fRead = 0;
    int fExitCode = CChildProcess::kNoExitCode;
};
