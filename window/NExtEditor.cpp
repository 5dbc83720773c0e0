#include "window/NExtEditor.h"

#include <QFile>

#include <vector>

#include "seams/Required.h"
#include "window/EditorProcesses.h"

namespace window {

namespace {

NExtEditor* gApplicationEditor = nullptr;

}  // namespace

QString NExtEditorData::CopyPath() const { return QFile::decodeName(fInfo->LocalCopy().path.c_str()); }

bool NExtEditorData::isEqualTo(const NExtEditorData& other) const {
    if (!fInfo || !other.fInfo || fAppPath.isEmpty() || other.fAppPath.isEmpty()) return false;
    if (fAppPath != other.fAppPath) return false;
    const CServerInfo* mine = fInfo->Server();
    const CServerInfo* theirs = other.fInfo->Server();
    if ((mine == nullptr) != (theirs == nullptr)) return false;
    if (mine && !(mine->addr == theirs->addr && mine->user == theirs->user)) return false;
    return fInfo->Directory() == other.fInfo->Directory() && fInfo->Name() == other.fInfo->Name();
}

NExtEditor::NExtEditor(Services services, Delays delays, QObject* parent)
    : QObject(parent),
      fServices(std::move(services)),
      fDelays(delays),
      fFW2(fServices.scheduler, delays.settle),
      fProcesses(std::make_unique<EditorProcesses>()) {
    seams::Require(fServices.save, "the external editor", "the save handler");
    seams::Require(fServices.copyKept, "the external editor", "the notice of kept copies");
}

NExtEditor::~NExtEditor() {
    if (gApplicationEditor == this) gApplicationEditor = nullptr;
}

NExtEditor* NExtEditor::Application() { return gApplicationEditor; }

void NExtEditor::SetApplication(NExtEditor* editor) { gApplicationEditor = editor; }

bool NExtEditor::Edit(std::unique_ptr<BBEditInfo> info, const QString& appPath) {
    if (appPath.isEmpty() || !info || info->LocalCopy().path.empty()) return false;
    auto data = std::make_unique<NExtEditorData>(std::move(info), appPath);
    const QString path = data->CopyPath();
    // Opened again: the first edit goes on, with its own record.
    if (fRelations.count(path)) return fProcesses->Open(appPath, path);
    // Watched before the editor starts: an editor that saves at once would otherwise save
    // before the watch, and that save would never be sent.
    const bool watched = fFW2.AddFolder(path, [this, path] { SaveFile(path); });
    if (!fProcesses->Open(appPath, path)) {
        if (watched) fFW2.RemoveFolder(path);
        return false;
    }
    if (!watched) return true;
    if (data->EditorInfo().IsRemoteCopy()) fUploads[path].ended = false;
    fRelations.emplace(path, std::move(data));
    return true;
}

void NExtEditor::SaveFile(const QString& copyPath) {
    const auto found = fRelations.find(copyPath);
    if (found == fRelations.end()) return;
    // A local file opened in place is saved where it is: nothing to send.
    if (!found->second->EditorInfo().IsRemoteCopy()) return;
    if (fServices.save(*found->second)) UploadQueued(copyPath);
}

void NExtEditor::UploadQueued(const QString& copyPath) { ++fUploads[copyPath].pending; }

void NExtEditor::UploadEnded(const QString& copyPath, bool sent) {
    const auto found = fUploads.find(copyPath);
    if (found == fUploads.end()) return;
    Uploads& uploads = found->second;
    if (uploads.pending > 0) --uploads.pending;
    // A later save that went through makes up for an earlier failure.
    uploads.failed = !sent;
    // The server does not hold this save: the user learns it now, not at the quit.
    if (!sent) fServices.copyKept(copyPath, true);
    if (uploads.ended) RemoveCopyWhenDone(copyPath);
}

std::size_t NExtEditor::RemoteEditCount() const {
    std::size_t count = 0;
    for (const auto& [path, data] : fRelations)
        if (data->EditorInfo().IsRemoteCopy()) ++count;
    return count;
}

void NExtEditor::EndAll() {
    std::vector<QString> ending;
    for (const auto& [path, data] : fRelations) ending.push_back(path);
    for (const QString& path : ending) EndEdit(path);
    // Whatever still waits for its upload stays where it is.
    for (const auto& [path, uploads] : fUploads)
        if (uploads.pending > 0) fServices.copyKept(path, false);
    fUploads.clear();
}

void NExtEditor::EndEdit(const QString& copyPath) {
    const auto found = fRelations.find(copyPath);
    if (found == fRelations.end()) return;
    const bool remote = found->second->EditorInfo().IsRemoteCopy();
    fFW2.RemoveFolder(copyPath);
    fRelations.erase(found);
    if (!remote) return;
    fUploads[copyPath].ended = true;
    RemoveCopyWhenDone(copyPath);
}

void NExtEditor::RemoveCopyWhenDone(const QString& copyPath) {
    const auto found = fUploads.find(copyPath);
    if (found == fUploads.end() || found->second.pending > 0) return;
    if (found->second.failed) {
        // The server does not hold the last save: the copy is all there is of it (and the
        // user was told when the upload failed).
        fUploads.erase(found);
        return;
    }
    fUploads.erase(found);
    BBEditTemporaryFile::RemoveCopy(QFile::encodeName(copyPath).toStdString());
}

}  // namespace window
