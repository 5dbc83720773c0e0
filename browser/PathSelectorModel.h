// What a pane's path selector lists: the current folder and its parents, for
// a local folder, a remote path in Unix, DOS or VMS syntax, or a folder
// inside an archive. The view shows the entries as a pop-up, the current
// folder on top; every operation here works in that order (index 0 is the
// current folder, the last index the root end).
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "platform/FileRef.h"

struct PathEntry {
    enum EIcon { kIconFolder, kIconComputer, kIconFile };

    QString title;
    // The represented object: a local folder (with the path inside an
    // archive for archive entries) or a remote path; none for the computer
    // entry and the bare remote root.
    std::optional<plat::FSSpec> spec;
    std::optional<std::string> zipPath;
    std::optional<QString> remotePath;
    EIcon icon = kIconFolder;
    // The file whose own icon the entry shows (kIconFile).
    std::string iconFile;
    // Drawn in the packed-items colour (entries inside an archive).
    bool packed = false;

    bool HasObject() const { return spec.has_value() || remotePath.has_value(); }
};

struct SPathInfo;

class PathSelectorModel {
public:
    // The computer entry's title (the localized "MsgDisksView").
    explicit PathSelectorModel(QString computerTitle = QStringLiteral("MsgDisksView"));

    // ---- Filling
    void SetComputerItem(bool select);
    // "/" alone, selected: a connection is starting.
    void SetRootItem();
    // The folder, its parents, its volume and the computer entry. False (and
    // the selector keeps only the computer entry) when the folder cannot be split.
    bool SetLocalFolder(const std::string& folder);
    // The same from a folder split already (the folder first, its volume last),
    // with no look at the disk; none keeps only the computer entry.
    bool SetLocalLevels(const std::vector<SPathInfo>& levels);
    // Volume 0 is the list of volumes: only the computer entry.
    bool SetLocalSpec(const plat::FSSpec& spec);
    // The remote folder in the syntax `pathType` (ESrvTypes); an empty path
    // changes nothing (false).
    bool SetRemotePath(const std::string& path, int pathType);
    // One entry for a folder inside an archive, at the current end.
    void AddZipFolder(const QString& title, const std::string& innerPath, const plat::FSSpec* spec);
    // The folder holding the archive, the archive, then one entry per folder
    // of `innerPath`.
    void FillZipFolder(const std::string& archivePath, const std::string& innerPath, const plat::FSSpec* spec);

    // ---- Reading and trimming
    // The parent entry, with the current entry's title; none below two entries.
    const PathEntry* GetUpFolder(QString* currentTitle) const;
    // The selected entry; `childTitle` gets the title of the entry just
    // below it (the one the user came from), null for the current folder.
    const PathEntry* GetSelectedFolder(QString* childTitle, int* index) const;
    void RemoveLastFolder();
    void RemoveLastFolders(int count);
    // "<holding folder>/<archive>/<inner path>", "" outside an archive.
    QString GetZipPath(const QString& archiveName) const;

    void Select(int index);
    int Selected() const { return fSelected; }
    const std::vector<PathEntry>& Entries() const { return fEntries; }
    int Count() const { return static_cast<int>(fEntries.size()); }
    void Clear();

    // Longest inner path of an archive entry, as the file system takes it.
    static constexpr std::size_t kMaxInnerPath = 1024;

private:
    void InsertAtCurrentEnd(PathEntry entry);

    QString fComputerTitle;
    std::vector<PathEntry> fEntries;  // index 0: the current folder
    int fSelected = -1;
};

// The entries of a remote path from the root end to the current folder;
// what SetRemotePath shows, reversed. Empty for a VMS path without brackets.
std::vector<PathEntry> RemotePathEntries(const std::string& path, int pathType);
