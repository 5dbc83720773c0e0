// One archive job as the archive object hands it to its worker: the
// command, the paths it works on, and what the job needs of the main thread
// (texts, settings, the listing shown), read there before the job starts.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/XFileInfo.h"
#include "platform/FileRef.h"
#include "tools/ZipArguments.h"
#include "tools/ZipListingParser.h"
#include "tools/ZipTypes.h"

// What the last job was, as the window reads it at the end message.
enum EZipAction : int {
    kZipActionNone = 0,
    kZipActionList = 1,             // a folder listed, a name to select after it
    kZipActionListNoSelection = 2,  // listed with the select text "*_&_*"
    kZipActionExtractToFolder = 3,  // into a folder the user chose: asks about existing items
    kZipActionExtractToEdit = 4,
    kZipActionExtractToView = 5,
    kZipActionExtractToOpen = 6,
    kZipActionExtractToUpload = 7,  // then uploaded to the archive object's server
    kZipActionCreate = 8,
    kZipActionRelist = 9,           // listed again after a change
};

// A listing to run: the job itself, or the one that follows a change.
struct SArchiveIndex;

struct SZipListing {
    SZipCommand command;
    std::shared_ptr<CZipListingParser> parser;  // made on the main thread
    plat::FSSpec archive;                       // the top's parent entry leads here
    std::string rawListingPath;                 // receives the program's output
    bool top = false;                           // the archive's top: a failure means it cannot be read
};

// The localized texts a job shows.
struct SZipTexts {
    std::string adding;      // "AddArch"
    std::string deleting;    // "DelArch"
    std::string extracting;  // "ExtractArch"
    std::string password;    // "PassReqArch", "%@" the archive's name
    std::string wrongPassword;  // "PassWrongArch", the same
    std::string noRoom;         // "ZipNoRoom", the same
    // Why a member copied out did not arrive, where the destination failed.
    std::string diskFull;      // "FtpDiskFullErr"
    std::string notWritten;    // "FtpFileWriteErr"
    std::string noProgram;     // "ZipNoProgram", "%@" the program's name: it could not be started
};

struct SZipJob {
    SZipCommand command;
    EZipType type = kZipNone;
    int action = 0;
    std::string archivePath;
    std::string archiveFolder;   // the folder that holds the archive
    std::string listFile;        // the caller's; empty for none
    std::string sourceFolder;    // adding: the staging folder removed afterwards
    std::string extractFolder;   // where the program extracts
    std::string destFolder;      // where the members end up
    bool createsArchive = false;  // no listing follows
    bool warnExisting = false;
    std::optional<SZipListing> listing;  // the listing job, or the one after a change
    std::optional<SZipListing> sizing;   // a whole tar's top level, whose sizes it announces
    // Listed members copied out through the archive as a location, listed once into this index
    // (its parser made on the main thread); none: the program extracts them itself.
    std::optional<SZipListing> index;
    // The index the pane read, taken in place of another run of the listing program while the
    // archive is as it was then.
    std::shared_ptr<const SArchiveIndex> keptIndex;
    std::shared_ptr<const CFileInfoList> members;  // the listing shown: member sizes and times
    char thousandsSeparator = ',';
    std::string byteText;
    SZipTexts texts;
};
