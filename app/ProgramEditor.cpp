#include "app/ProgramEditor.h"

#include <QMessageBox>

#include <functional>
#include <memory>
#include <optional>

#include "app/ShellText.h"
#include "browser/LocalFolderReads.h"
#include "window/EditorUpload.h"
#include "window/NExtEditor.h"

namespace {

void TellCopyKept(const QString& path, bool failed) {
    // Said while other work goes on: no event loop of its own.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Ostrel"),
                                ShellText(failed ? "ShellEditCopyFailed" : "ShellEditCopyWaiting", path));
    box->setObjectName(QStringLiteral("editCopyKeptNotice"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

}  // namespace

ProgramEditor::ProgramEditor(seams::Scheduler& scheduler, seams::TransferQueue& queue,
                             std::function<void(const QString& localPath)> showUnsent)
    : fQueue(queue) {
    fEditor = std::make_unique<window::NExtEditor>(window::NExtEditor::Services{
        scheduler,
        [this](const window::NExtEditorData& data) { return SendSave(data); },
        [](const QString& path, bool failed) { TellCopyKept(path, failed); }});
    fResults = fQueue.observeUploadResults([this, showUnsent = std::move(showUnsent)](const seams::UploadResult& result) {
        const bool edited = fEditor->SendsSavesOf(result.localPath);
        // The failed row first, the notice over it.
        if (!result.sent && edited && showUnsent) showUnsent(result.localPath);
        fEditor->UploadEnded(result.localPath, result.sent);
    });
    fLooks = std::make_unique<browser::LocalFolderReads>(*fEditor);
    window::NExtEditor::SetApplication(fEditor.get());
}

bool ProgramEditor::SendSave(const window::NExtEditorData& data) {
    std::optional<window::SEditorUpload> upload = window::EditorUploadOf(data.EditorInfo());
    if (!upload) return false;
    const QString copy = data.CopyPath();
    // The copy is looked at on a worker: it may lie on a mount that hangs. The saves reach
    // the queue in the order they were made.
    fLooks->AskInOrder([this, upload = std::move(*upload), copy]() -> std::function<void()> {
        auto found = std::make_shared<const transferlist::SLocalItems>(
            transferlist::ReadLocalItems(upload.upload.paths, upload.upload.sizeMode));
        return [this, upload, copy, found] {
            const std::optional<seams::TransferHandOver> transfer = window::MakeEditorUpload(upload, *found);
            // Gone since the save, or refused: told at once, as a save that could not be sent.
            if (!transfer || !fQueue.handOver(*transfer)) fEditor->UploadEnded(copy, false);
        };
    });
    return true;
}

ProgramEditor::~ProgramEditor() {
    fQueue.stopObserving(fResults);
    window::NExtEditor::SetApplication(nullptr);
}

void ProgramEditor::Quit() { fEditor->EndAll(); }
