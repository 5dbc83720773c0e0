// A remote file opened in an external editor: the temporary local copy it is
// downloaded into, and the record of where it came from, so that a save can
// be sent back to the same place.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/ServerInfo.h"
#include "platform/FileRef.h"

// The record of one edited file. A local file has no server record and an
// empty folder; its name is its local path.
class BBEditInfo {
public:
    BBEditInfo() = default;
    // Each given value is copied.
    BBEditInfo(const plat::FSSpec* copy, const CServerInfo* server, const char* directory, const char* name,
               short kind);

    // Null removes the server copy; otherwise the record is copied.
    void setInfo(const CServerInfo* server);
    void setDirectory(const char* directory);

    const plat::FSSpec& LocalCopy() const { return fLocalCopy; }
    const CServerInfo* Server() const { return fServer.get(); }
    const std::string& Directory() const { return fDirectory; }
    const std::string& Name() const { return fName; }
    short Kind() const { return fKind; }
    // A downloaded copy of a remote file (its copy goes when the edit ends).
    bool IsRemoteCopy() const { return fServer != nullptr && fKind > 0; }

    // The copy's name as the server spells it, for the upload.
    std::string remoteName;

private:
    plat::FSSpec fLocalCopy;
    std::unique_ptr<CServerInfo> fServer;
    std::string fDirectory;
    std::string fName;
    short fKind = 0;
};

class BBEditTemporaryFile {
public:
    // The numbered folders made when a name is taken: "OstrelTmp0", "OstrelTmp1", ...
    static constexpr const char* kFolderPrefix = "OstrelTmp";

    // The folder of the copies of servers' files being edited: "Edited" in the
    // program's cache folder (0700), else the private temporary folder.
    static constexpr const char* kEditedFolderName = "Edited";
    static std::optional<std::string> EditedCopiesFolder();

    // Creates an empty file (mode 0600) named `name` in the edited copies'
    // folder, or in a new numbered folder of it when the name is taken there;
    // `root` stands for that folder when given. False for a name that could
    // leave the folder ("", ".", "..", or one with "/" or NUL in it) and when
    // nothing could be made.
    static bool createFileSpec(const std::string& name, plat::FSSpec* spec,
                               const std::optional<std::string>& root = std::nullopt);
    // Whether the name stays inside the folder it is made in.
    static bool IsSafeName(const std::string& name);
    // Removes the copy, and its numbered folder when that is left empty.
    static bool RemoveCopy(const std::string& path);
};
