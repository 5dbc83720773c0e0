// The copy object: copies and deletes local items for the local copier, and
// is the copier's channel to the window (kind 1: the current name, message
// 9; progress, 5 to 8; questions, 1; the end, 4).
//
// A copy walks the source through open folder handles. Every file is
// written beside its place under a hidden temporary name and renamed to its
// own once whole, with its bits and times set: a failed or killed copy
// leaves no part of a file under the real name and always keeps the old
// file it would have replaced. The temporaries a killed run left in a
// folder are removed when the next copy goes into it.
// Bytes move in the kernel (copy_file_range on one file system, sendfile
// between two) with a plain read and write as the last resort; the holes of
// a file with holes stay holes (SEEK_DATA and SEEK_HOLE). Every copy
// keeps the permission bits, the owner where the system allows, the access
// and modification times and the extended attributes.
//
// When a question is open the window reads QuestionCode(), AnswerMask() and
// QuestionErrno() of the sender; the request is the item's name (const
// plat::UString*; the source path of an item below the top that could not be
// looked at), or for 36 and 37 the overwrite details (const plat::Array*, see
// OverwritePayload.h). Answers are remembered per code for the whole run.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "core/MacFS.h"
#include "core/PortComm.h"
#include "engine/FtpErrors.h"
#include "platform/FileRef.h"
#include "platform/UString.h"
#include "platform/Value.h"

class CFSCopyObject : public CPortComm {
public:
    using StopCallback = bool (*)(void* context);
    // Moves an item that cannot be deleted to the user's Trash; true when it went.
    using TrashHandler = std::function<bool(const std::string& path)>;

    // FSCopyObject's results besides the file-system error codes of MacFS.h.
    static constexpr int kErrDestInsideSource = -1234;
    static constexpr int kErrUserCanceled = -128;
    // Copies into the item's own folder take "<name> copy", then
    // "<name> copy 1" up to this number; when all are taken the user is asked.
    static constexpr int kLastDuplicateNumber = 98;
    // Bytes per piece of a copy: progress and the stop test come between pieces.
    static constexpr std::size_t kPieceBytes = 8u << 20;
    // The buffer of a copy through user space (when the kernel cannot copy).
    static constexpr std::size_t kBufferBytes = 262144;
    // Files from this size on get their space allocated before the copy, so
    // a full disk shows at once.
    static constexpr std::uint64_t kAllocateAheadBytes = 1u << 20;

    CFSCopyObject();
    ~CFSCopyObject() override;

    // ---- Set-up by the copier

    // Forgets the answers, the open question and the statistics of a run.
    void ResetForRun();
    // The stop test of every wait, and the event it reads (-1 for none).
    void SetStopTest(StopCallback stop, void* context, int stopEventFd);
    void SetTrashHandler(TrashHandler trash) { fTrash = std::move(trash); }
    // The name at the destination of the next copy's item ("" keeps its own);
    // used once, by the next FSCopyObject.
    void SetDestinationName(std::string name) { fDestinationName = std::move(name); }
    // The next copy replaces an existing file of the item's name without
    // asking (the user answered already); used once.
    void SetOverwrite(bool overwrite) { fOverwrite = overwrite; }
    // The overwrite details' number format.
    void SetNumberFormat(char thousandsSeparator, std::string byteText);

    // ---- Work

    // Copies the item into the folder. 0 when done or skipped as answered;
    // kErrDestInsideSource when the folder is the item or lies inside it;
    // kErrUserCanceled when the user cancelled; another error code when the
    // copy failed (the question about it was asked). CopiedWhole() then says
    // whether every item below arrived.
    int FSCopyObject(const plat::FSRef& source, const plat::FSRef& destinationFolder, std::uint64_t jobTotal,
                     StopCallback stop, void* context);
    // False when the last FSCopyObject skipped or lost anything of its item.
    bool CopiedWhole() const { return fCopiedWhole; }
    // Deletes the item and everything below it (a folder without write
    // permission for its owner is opened up first); when that fails, the
    // item goes to the Trash when a handler is set. 0 or an error code.
    int FSDeleteObjects(const plat::FSRef& item);
    // kErrDestInsideSource when the folder is the source folder or lies
    // inside it (compared by device and inode), else 0.
    static int CheckForDestInsideSource(const plat::FSRef& source, const plat::FSRef& destinationFolder);

    // ---- Questions

    // Asks the window and returns the answer; `reply` receives a typed
    // text. With `remember` the answer is kept for its code.
    int Ask(ZOvaError code, std::uint32_t mask, const void* request, std::string* reply = nullptr,
            bool remember = true);
    std::uint32_t RememberedAnswer(int code) const;
    void Remember(int code, std::uint32_t answer);
    // What the window reads while message 1 is open.
    int QuestionCode() const { return fQuestionCode.load(); }
    std::uint32_t AnswerMask() const { return fAnswerMask.load(); }
    // The system's error behind the open question (0: none), for the window to name.
    int QuestionErrno() const { return fQuestionErrno.load(); }

    bool UserStopRequest() override;
    SStopEvents StopEvents() override;

    // A local name as text for a question (bytes that are not UTF-8 read as Latin-1).
    static plat::UString NameText(const std::string& name);
    // The request of questions 36 and 37: the name, both sizes and dates of
    // the item and of the one at the destination, in the run's number format,
    // and last the destination folder's path, for the question to name.
    plat::Array OverwriteDetails(const std::string& name, const struct stat& source, const struct stat& existing,
                                 const std::string& folder) const;

private:
    // How one item's copy ended.
    enum class EStep { kDone, kSkipped, kCancel, kFailed };
    // What to do about the destination name: make it, replace the file
    // there, copy into the folder there, leave the item, or stop; kAgain
    // looks at a name the user typed.
    enum class EClash { kCreate, kReplace, kMerge, kSkip, kCancel, kAgain };
    // An open folder: its handle, its path (for messages) and its device.
    struct SFolder {
        int fd;
        std::string path;
        dev_t device;
    };
    // The copy made of a source file with more than one name.
    struct SCopied {
        std::string path;
        dev_t device;
        ino_t inode;
    };
    // An item of a source folder and what lstat said of it.
    struct SItem {
        const SFolder& from;
        std::string name;
        struct stat st;
    };

    // CopyTree.cpp
    // The folder walker's visitor of one copy: folders made as the walk enters them, files
    // copied as it meets them, a folder's own details set as it leaves.
    class CCopyWalk;
    // An item that is no folder (a file, a link, a special file).
    EStep CopyItem(const SItem& item, const SFolder& to, std::string name, bool top);
    EClash ResolveClash(const SItem& item, const SFolder& to, std::string& name, bool top);
    EClash AskAboutExistingFile(const SItem& item, const SFolder& to, std::string& name, const struct stat& existing,
                                bool top);
    EClash AskForAnotherName(const SItem& item, const SFolder& to, std::string& name, const struct stat& existing);
    EClash TakeTypedName(const std::string& typed, std::string& name);
    bool FreeDuplicateName(const SFolder& to, const std::string& name, std::string& free) const;
    // CopyFile.cpp
    EStep CopyFile(const SItem& item, const SFolder& to, const std::string& name, EClash clash);
    // The bytes of a file: each run of data, the holes between left as holes.
    EStep CopyFileData(const SItem& item, int in, int out, dev_t toDevice);
    // Bytes that need no copying (holes, hard links) count as done, so the job still reaches its end.
    void CountDone(std::uint64_t bytes);
    EStep CopySpecial(const SItem& item, const SFolder& to, const std::string& name, EClash clash);
    // Another name of a source file whose copy exists becomes another name
    // of that copy; false when it cannot be (the copy is gone, the folder
    // lies on another file system, it takes no hard links): it is copied.
    bool LinkToCopy(const SItem& item, const SFolder& to, const std::string& name, EClash clash,
                    const SCopied& copy, EStep& step);
    void RememberCopy(const SItem& item, const SFolder& to, const std::string& name);
    EStep KeepMetadata(const SItem& item, int in, int out);
    EStep KeepLinkMetadata(const SItem& item, const SFolder& to, const std::string& made);
    // A folder copied into: the source's bits and times; its owner and attributes stay.
    EStep KeepModeAndTimes(const SItem& item, int out);
    // Done, or the question about details that could not be set (50).
    EStep KeptOrAsk(const SItem& item, bool kept);
    int CreateBeside(const SFolder& to, const std::string& name, std::string& made);
    EStep PutInPlace(const SFolder& to, const std::string& made, const std::string& name, EClash clash);
    // Asks `code` with OK and Cancel about the item: skipped, or cancelled.
    EStep AskToGoOn(ZOvaError code, const std::string& name, int err);
    // Asks the disk-full notice; the copy of the item ends with an error.
    EStep DiskFullStop(const std::string& name, int err);
    EStep SkipFile(const SItem& item);
    static bool DiskFull(int err);
    // ".NAME.ostrel-PID-N": hidden, beside the item, and telling which run made it.
    std::string TemporaryName(const std::string& name);
    // Removes the temporaries of runs whose process is gone from the folder.
    static void RemoveLeftoverTemporaries(int folderFd);
    // DeleteTree.cpp
    int DeleteEntry(int folderFd, const std::string& name);
    int DeleteFolderContents(int folderFd);

    void StartFile(const std::string& name);

    std::array<std::atomic<std::uint32_t>, kErrorKeyCount> fAnswers{};
    std::atomic<int> fQuestionCode{FtpNoErr};
    std::atomic<std::uint32_t> fAnswerMask{0};
    std::atomic<int> fQuestionErrno{0};
    StopCallback fStop = nullptr;
    void* fStopContext = nullptr;
    int fStopEventFd = -1;
    TrashHandler fTrash;
    std::string fDestinationName;
    bool fOverwrite = false;
    bool fOverwriteTop = false;  // the running copy's share of fOverwrite
    bool fSameFolder = false;    // the running copy goes into the item's own folder
    bool fCopiedWhole = true;
    int fLastError = kNoErr;
    char fThousandsSeparator = ',';
    std::string fByteText = "bytes";
    std::uint64_t fTempCounter = 0;
    // The run's copies of source files with more than one name, by the source's device and inode.
    std::map<std::pair<dev_t, ino_t>, SCopied> fCopiesOfLinked;
    // Device pairs the kernel cannot copy between with copy_file_range.
    std::map<std::pair<dev_t, dev_t>, bool> fNoKernelCopy;
};
