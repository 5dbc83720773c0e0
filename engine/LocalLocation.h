// The local disk as a location, over POSIX calls: the working folder is a
// path of its own (the process's folder is never changed), links are listed
// and removed as themselves, never followed. The folders a walk enters by
// name are held open, so it goes down, lists and comes back through their
// handles, and every primitive on an item of the working folder goes through
// its handle too: no length of a full path stops it.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Location.h"

class CLocalLocation final : public CLocation {
public:
    // Starts in `folder` (an absolute path).
    explicit CLocalLocation(std::string folder);
    ~CLocalLocation() override;

    // A stop asked from any thread; the walk sees it at its next item.
    void RequestStop() { fStopRequest = true; }
    // A stop the owner keeps elsewhere (a worker's own stop flag), asked at each item too.
    void SetStopTest(std::function<bool()> test) { fStopTest = std::move(test); }

    SFeatures Features() const override;
    bool Here(XString& folder) override;
    bool Enter(const XString& folder) override;
    bool Up() override;
    XString Known() const override;
    std::string PathOf(const XString& name) const override;
    bool List(CFileInfoList& list, const SListing& how) override;
    bool Stat(const XString& name, FileInfoClass& entry) override;
    bool MakeFolder(const XString& name) override;
    bool RemoveFolder(const XString& name) override;
    bool Delete(const XString& name) override;
    bool Rename(const XString& from, const XString& to, bool isFolder) override;
    bool SetTime(const XString& name, std::int64_t unixSeconds) override;
    bool SetMode(const XString& name, unsigned mode) override;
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
    void ShowItem(const FileInfoClass&) override {}

    // The transcript's warnings, for the owner to show.
    const std::string& Warnings() const { return fWarnings; }

    // Each item's own status (a link's, not its target's; zeros when it could not be looked at)
    // read through the folder's handle as the folder is listed, and handed to `look`, for an
    // operation that needs more of an item than its entry holds (its blocks, device and names);
    // an item `look` returns false for is left out of the listing, so that an operation done
    // with an item as it is listed makes no entry of it. Null: every item listed, none handed.
    using ItemLook = std::function<bool(const char* name, const struct stat& status)>;
    void LookAtItems(ItemLook look) { fLook = std::move(look); }

    // A run of a folder's items as the folder's own entries tell them: names and kinds (d_type),
    // nothing looked at yet.
    struct SItemRun {
        std::string names;                 // each name followed by its terminator
        std::vector<std::size_t> starts;   // where each name begins in `names`
        std::vector<unsigned char> types;  // d_type
        std::vector<char> keep;            // set by the look: the item is listed

        std::size_t Size() const { return starts.size(); }
        const char* Name(std::size_t i) const { return names.data() + starts[i]; }
    };
    // The items of a folder handed to `look` a run at a time as the folder is read (with the
    // folder's handle), for an operation that looks only at the items it needs, and many at once
    // (on several threads where that pays); only the items it keeps are listed, and without
    // details a kept plain file or folder is not looked at again. Null: every item listed.
    // Replaces LookAtItems while set.
    using RunLook = std::function<void(int folder, SItemRun& run)>;
    static constexpr std::size_t kItemsPerRun = 1024;
    void LookAtRuns(RunLook look) { fRunLook = std::move(look); }

    // An item of the working folder as itself (a link's own status), through the folder's handle.
    bool Status(const XString& name, struct stat& status);

private:
    std::string Full(const XString& name) const;
    // Where an *at call finds `name`: the working folder's handle and the relative name, or the
    // full path where there is no handle.
    struct SAt {
        int folder;
        std::string path;
    };
    SAt At(const XString& name);
    bool Fail(ZOvaError error);
    // The working folder's handle (opened by its path when no folder was entered by name); -1 when
    // it cannot be opened.
    int Handle();
    // Adds `name` of the folder being read to `list`; false on a lack of memory.
    bool AddItem(DIR* folder, const char* name, unsigned char type, const SListing& how, CFileInfoList& list);
    bool ListByRuns(DIR* folder, CFileInfoList& list, const SListing& how);
    void CloseHandles();

    std::string fFolder;
    ZOvaError fError = FtpNoErr;
    std::atomic<bool> fStopRequest{false};
    std::function<bool()> fStopTest;
    std::vector<std::string> fWalkPath;
    std::string fWarnings;
    int fReadFile = -1;
    int fWriteFile = -1;
    // The folders entered since the last absolute move, outermost first, with their paths; the
    // working folder is the last.
    std::vector<int> fHandles;
    std::vector<std::string> fHandlePaths;
    ItemLook fLook;
    RunLook fRunLook;
};
