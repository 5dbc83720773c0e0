/*
 * Turns a path into a list of entries and keeps that list with a selected index. Local folders are
 * split into levels by CMacFS, remote paths by RemotePathEntries, which works from the root down,
 * so SetRemotePath stores its result reversed. Archive folders are pushed on top of whatever list
 * is there, so the folder holding the archive has to be filled in first, as FillZipFolder does.
 * The filling and trimming methods set the selection along with the entries, since the index is
 * meaningful only for the list it was set with.
 */
#include "browser/PathSelectorModel.h"

#include <algorithm>
#include <filesystem>

#include "core/MacFS.h"
#include "core/XString.h"

namespace {

// Gives one part more than there are separators, empty ones included: "a//b" gives "a", "", "b",
// and an empty text gives one empty part. Callers drop the empty parts themselves.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (c == separator) {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

// Path components the way a "/" path reads: a leading "/" is a component of
// its own (the root); empty components and a trailing "/" are not.
std::vector<std::string> SlashComponents(const std::string& path) {
    std::vector<std::string> components;
    if (!path.empty() && path.front() == '/') components.emplace_back("/");
    for (std::string& part : Split(path, '/'))
        if (!part.empty()) components.push_back(std::move(part));
    return components;
}

PathEntry RemoteEntry(const std::string& title, const std::string& path) {
    PathEntry entry;
    entry.title = QString::fromStdString(title);
    entry.remotePath = QString::fromStdString(path);
    return entry;
}

}  // namespace

// Each entry's path is the text accumulated so far, so it can be opened without its neighbours.
// "/usr/lib" gives "/", "/usr" and "/usr/lib"; as a DOS path, "C:\Docs" gives "C:\" and "C:\Docs".
std::vector<PathEntry> RemotePathEntries(const std::string& path, int pathType) {
    std::vector<PathEntry> entries;
    if (path.empty()) return entries;
    int type = pathType;
    // A leading "/" outweighs the VMS setting: such a path is split at slashes, not searched for
    // brackets.
    if (type == kSrvTypeVMS && path.front() == '/') type = kSrvTypeUnix;
    if (type == kSrvTypeGuess) type = XString(path.c_str()).GuessPathType();

    std::vector<std::string> components;
    std::string accumulated;
    std::string separator = "/";
    std::string closing;  // appended to every represented VMS path
    bool dosForm = false;
    // The guess gave no answer either, so the separator decides: one "/" anywhere makes it a slash
    // path, otherwise it is split at backslashes.
    if (type == kSrvTypeGuess) {
        if (path.find('/') != std::string::npos) {
            components = SlashComponents(path);
        } else {
            components = Split(path, '\\');
            separator = "\\";
            dosForm = true;
        }
    } else if (type == kSrvTypeDOS) {
        components = Split(path, '\\');
        separator = "\\";
        dosForm = true;
    } else if (type == kSrvTypeVMS) {
        const auto open = path.find('[');
        const auto close = path.find(']', open == std::string::npos ? 0 : open);
        if (open == std::string::npos || close == std::string::npos) return entries;
        // The text up to and including "[" starts every accumulated path and is no entry itself.
        // "DISK:[A.B]" starts with "DISK:[" and gives "DISK:[A]" titled "A", then "DISK:[A.B]"
        // titled "B".
        accumulated = path.substr(0, open + 1);
        components = Split(path.substr(open + 1, close - open - 1), '.');
        separator = ".";
        closing = "]";
    } else {
        components = SlashComponents(path);
    }

    // Only non-empty components count; the last one is the current folder.
    std::vector<std::string> named;
    for (std::string& component : components)
        if (!component.empty()) named.push_back(std::move(component));
    for (std::size_t i = 0; i < named.size(); ++i) {
        std::string component = named[i];
        // A drive such as C: becomes C:\ .
        if (dosForm && i == 0 && component.size() >= 2 && component[1] == ':' && component.back() != '\\')
            component += '\\';
        accumulated += component;
        entries.push_back(RemoteEntry(component, accumulated + closing));
        const bool last = i + 1 == named.size();
        // No separator is added after one that is there already, as after the root "/" or the
        // drive "C:\"; without this test "/usr" would become "//usr".
        if (!last && (accumulated.size() < separator.size() ||
                      accumulated.compare(accumulated.size() - separator.size(), separator.size(), separator) != 0))
            accumulated += separator;
    }

    const char first = path.front();
    // A slash path has its "/" entry from SlashComponents and gets no second one.
    if ((first == '/' || first == '\\') &&
        (entries.empty() || entries.front().title.isEmpty() || entries.front().title.front() != QChar(first)))
        entries.insert(entries.begin(), RemoteEntry("/", "/"));
    // Reached when the path names no folder, as with the VMS path "[]": the whole path then serves
    // as its only entry.
    if (entries.empty()) entries.push_back(RemoteEntry(path, path));
    return entries;
}

PathSelectorModel::PathSelectorModel(QString computerTitle) : fComputerTitle(std::move(computerTitle)) {}

void PathSelectorModel::Clear() {
    fEntries.clear();
    fSelected = -1;
}

void PathSelectorModel::Select(int index) {
    // An index out of range falls back to the current folder, or to -1 in an empty list, so the
    // selection never points outside the entries.
    fSelected = (index >= 0 && index < Count()) ? index : (fEntries.empty() ? -1 : 0);
}

// Replaces the whole list. Without `select` nothing is selected, which is the state SetLocalLevels
// leaves behind when it has no levels to add.
void PathSelectorModel::SetComputerItem(bool select) {
    PathEntry computer;
    computer.title = fComputerTitle;
    computer.icon = PathEntry::kIconComputer;
    fEntries = {computer};
    fSelected = select ? 0 : -1;
}

void PathSelectorModel::SetRootItem() {
    PathEntry root;
    root.title = QStringLiteral("/");
    fEntries = {root};
    fSelected = 0;
}

bool PathSelectorModel::SetLocalFolder(const std::string& folder) {
    std::vector<SPathInfo> levels;  // the folder first, its volume last
    // A failed split is passed on as no levels, so both failures end in the same place: the
    // computer entry alone and false.
    if (!CMacFS::MakeSplitPath(plat::FSRef{folder}, levels, false)) levels.clear();
    return SetLocalLevels(levels);
}

bool PathSelectorModel::SetLocalLevels(const std::vector<SPathInfo>& levels) {
    SetComputerItem(false);
    if (levels.empty()) return false;
    // Runs from the volume to the folder, each one inserted at the front, so the folder ends at
    // index 0 and the computer entry stays last.
    for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
        PathEntry entry;
        entry.title = QString::fromStdString(level->name);
        entry.spec = level->spec;
        entry.icon = PathEntry::kIconFile;
        entry.iconFile = level->spec.path;
        fEntries.insert(fEntries.begin(), std::move(entry));
    }
    fSelected = 0;
    return true;
}

bool PathSelectorModel::SetLocalSpec(const plat::FSSpec& spec) {
    if (spec.volume == 0) {
        SetComputerItem(true);
        return true;
    }
    return SetLocalFolder(spec.path);
}

bool PathSelectorModel::SetRemotePath(const std::string& path, int pathType) {
    if (path.empty()) return false;
    std::vector<PathEntry> rootFirst = RemotePathEntries(path, pathType);
    fEntries.assign(rootFirst.rbegin(), rootFirst.rend());
    // A path that yields no entries still replaces the old list and returns true; only the
    // selection, -1, shows it.
    fSelected = fEntries.empty() ? -1 : 0;
    return true;
}

void PathSelectorModel::InsertAtCurrentEnd(PathEntry entry) {
    fEntries.insert(fEntries.begin(), std::move(entry));
    fSelected = 0;
}

void PathSelectorModel::AddZipFolder(const QString& title, const std::string& innerPath, const plat::FSSpec* spec) {
    PathEntry entry;
    entry.title = title;
    // The entry gets a spec even when none is given, so HasObject holds for it; zipPath is what
    // marks it as an archive entry.
    entry.spec = spec ? *spec : plat::FSSpec{};
    entry.zipPath = innerPath;
    entry.packed = true;
    if (spec) {
        entry.icon = PathEntry::kIconFile;
        entry.iconFile = spec->path;
    }
    InsertAtCurrentEnd(std::move(entry));
}

void PathSelectorModel::FillZipFolder(const std::string& archivePath, const std::string& innerPath,
                                      const plat::FSSpec* spec) {
    const std::filesystem::path archive(archivePath);
    if (archive.has_parent_path()) SetLocalFolder(archive.parent_path().string());
    // The archive itself has an empty but present inner path, which sets it apart from the folder
    // that holds it.
    AddZipFolder(QString::fromStdString(archive.filename().string()), std::string(), spec);
    std::string inner = innerPath;
    if (inner.empty()) return;
    if (inner.back() == '/') inner.pop_back();
    std::string accumulated;
    for (const std::string& component : Split(inner, '/')) {
        if (component.empty()) continue;
        // Inner paths keep their final "/": "a/b" gives entries for "a/" and "a/b/". That slash
        // counts towards kMaxInnerPath, and at the first path over the limit the list ends with
        // the deepest folder that fitted.
        accumulated += component + "/";
        if (accumulated.size() > kMaxInnerPath) break;
        AddZipFolder(QString::fromStdString(component), accumulated, nullptr);
    }
}

// The pointer refers into fEntries, so it holds only until the list is next changed.
const PathEntry* PathSelectorModel::GetUpFolder(QString* currentTitle) const {
    if (Count() < 2) {
        if (currentTitle) *currentTitle = QString();
        return nullptr;
    }
    if (currentTitle) *currentTitle = fEntries[0].title;
    return &fEntries[1];
}

const PathEntry* PathSelectorModel::GetSelectedFolder(QString* childTitle, int* index) const {
    if (childTitle) *childTitle = QString();
    if (index) *index = fSelected;
    if (fSelected < 0 || fSelected >= Count()) return nullptr;
    // The child lies one index lower because the list runs from the current folder towards the
    // root.
    if (childTitle && fSelected > 0) *childTitle = fEntries[fSelected - 1].title;
    return &fEntries[fSelected];
}

// Keeps the last remaining entry, unlike RemoveLastFolders, which can empty the list.
void PathSelectorModel::RemoveLastFolder() {
    if (Count() < 2) return;
    fEntries.erase(fEntries.begin());
    fSelected = 0;
}

void PathSelectorModel::RemoveLastFolders(int count) {
    for (int i = 0; i < count && !fEntries.empty(); ++i) fEntries.erase(fEntries.begin());
    fSelected = fEntries.empty() ? -1 : 0;
}

QString PathSelectorModel::GetZipPath(const QString& archiveName) const {
    if (fEntries.empty() || !fEntries[0].zipPath) return QString();
    const std::string& inner = *fEntries[0].zipPath;
    // Archive entries sit on top, so the first entry without an inner path is the folder holding
    // the archive.
    const auto holder = std::find_if(fEntries.begin(), fEntries.end(),
                                     [](const PathEntry& entry) { return !entry.zipPath; });
    if (holder == fEntries.end() || !holder->spec || holder->spec->path.empty()) return QString();
    // One arg call with all three strings replaces the markers in a single pass, so a "%1" or "%2"
    // within a folder name is left as it is.
    return QStringLiteral("%1/%2/%3").arg(QString::fromStdString(holder->spec->path), archiveName,
                                          QString::fromStdString(inner));
}
