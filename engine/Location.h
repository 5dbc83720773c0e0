// A place files live in: the local disk or the session of a protocol. The
// walker and the copy reach any of them only through these primitives, and
// ask the features for what only some can do; none of them asks which
// protocol it talks to.
//
// Conventions every location keeps:
// - Names are relative to the working folder unless they are absolute paths.
//   A walk goes down by entering a folder by its name and comes back to the
//   folder it left, as a session does on its server.
// - A failure returns false (or a negative count) and leaves its error key in
//   Error(); a stop the user asked for shows as Stopped().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/XFileInfo.h"
#include "core/XString.h"
#include "engine/FtpErrors.h"
#include "engine/ListingSwitches.h"

class CLocation {
public:
    // What only some locations can do.
    struct SFeatures {
        bool serverSideCopy = false;  // copies a file in place, its bytes never pass through the program
        bool movesFiles = false;      // Rename moves a file into another folder
        bool movesFolders = false;    // Rename moves a folder with what it holds
        bool purges = false;          // RemoveFolder removes a folder with everything in it
        bool links = false;           // holds links as themselves
        bool modes = false;           // SetMode sets permission bits
        bool settableTimes = false;   // SetTime sets a modification time
        bool writesWhole = false;     // a written file shows under its name only once every byte arrived
        bool writesAtOffset = false;  // a write goes on at an offset of a file held, so a copy resumes there
        bool readsAtOffset = false;   // a read begins at an offset, so a copy from here resumes (as far as known)
    };

    // How a folder is listed.
    struct SListing {
        bool3 hidden = kSwitchOn;    // items whose names start with a dot
        bool3 links = kSwitchOn;     // links as entries of their own
        bool3 resolve = kSwitchOff;  // a link's target examined
        const char* argument = nullptr;  // the listing command's own argument, where a server takes one
        bool cached = false;         // a listing kept from before may serve
        // Each item's size, time and bits; without them an item may carry only its name and kind
        // (for an operation that looks at each item itself). A location may give them anyway.
        bool details = true;
    };

    CLocation() = default;
    CLocation(const CLocation&) = delete;
    CLocation& operator=(const CLocation&) = delete;
    virtual ~CLocation() = default;

    virtual SFeatures Features() const = 0;

    // ---- The working folder
    virtual bool Here(XString& folder) = 0;
    virtual bool Enter(const XString& folder) = 0;
    virtual bool Up() = 0;
    // The working folder as the location knows it without asking anyone; "" when it does not.
    virtual XString Known() const = 0;
    // The whole path `name` of the working folder has, without asking anyone;
    // "" when the working folder is not known.
    virtual std::string PathOf(const XString& name) const = 0;

    // ---- Listing and items
    // The working folder's items, "." and ".." left out or not as listed.
    virtual bool List(CFileInfoList& list, const SListing& how) = 0;
    virtual bool Stat(const XString& name, FileInfoClass& entry) = 0;
    virtual bool MakeFolder(const XString& name) = 0;
    // An empty folder, or a whole one where the location purges.
    virtual bool RemoveFolder(const XString& name) = 0;
    virtual bool Delete(const XString& name) = 0;
    virtual bool Rename(const XString& from, const XString& to, bool isFolder) = 0;
    virtual bool SetTime(const XString& name, std::int64_t unixSeconds) = 0;
    // `mode`: the permission bits (0777 and below).
    virtual bool SetMode(const XString& name, unsigned mode) = 0;

    // ---- One file, from an offset; `start` receives where the bytes really begin
    virtual bool OpenRead(const XString& name, std::uint64_t offset, std::uint64_t* start) = 0;
    // The next bytes: their count, 0 at the end, negative on a failure.
    virtual int ReadBlock(char* buffer, int capacity) = 0;
    // `whole`: every byte was read; true when the location confirms it.
    virtual bool EndRead(bool whole) = 0;
    virtual bool OpenWrite(const XString& name, std::uint64_t offset, std::uint64_t* start) = 0;
    // A whole new file of `size` bytes that come from another location, not from a local file: a
    // location that announces the length before the bytes takes `size`.
    virtual bool OpenWriteOf(const XString& name, std::uint64_t size, std::uint64_t* start) {
        (void)size;
        return OpenWrite(name, 0, start);
    }
    // All `length` bytes: `length`, else negative.
    virtual int WriteBlock(const char* data, int length) = 0;
    virtual bool EndWrite(bool whole) = 0;

    // ---- What a walk needs besides
    virtual ZOvaError Error() const = 0;
    virtual void SetError(ZOvaError error) = 0;
    // True once the user asked to stop; the error then says so.
    virtual bool Stopped() = 0;
    // The folders a walk is inside, outermost first, for the depth and loop limits.
    virtual std::vector<std::string>& WalkPath() = 0;
    // A warning line for the transcript (where the location keeps one).
    virtual void Warn(const char* line) = 0;
    // The item the walk is at, shown to the user as progress.
    virtual void ShowItem(const FileInfoClass& entry) = 0;
};
