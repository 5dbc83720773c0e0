#include "app/ProgramEditor.h"

#include <QMessageBox>

#include "app/ShellText.h"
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
        [this](const window::NExtEditorData& data) {
            const auto upload = window::MakeEditorUpload(data.EditorInfo());
            return upload && fQueue.handOver(*upload);
        },
        [](const QString& path, bool failed) { TellCopyKept(path, failed); }});
    fResults = fQueue.observeUploadResults([this, showUnsent = std::move(showUnsent)](const seams::UploadResult& result) {
        const bool edited = fEditor->SendsSavesOf(result.localPath);
        // The failed row first, the notice over it.
        if (!result.sent && edited && showUnsent) showUnsent(result.localPath);
        fEditor->UploadEnded(result.localPath, result.sent);
    });
    window::NExtEditor::SetApplication(fEditor.get());
}

ProgramEditor::~ProgramEditor() {
    fQueue.stopObserving(fResults);
    window::NExtEditor::SetApplication(nullptr);
}

void ProgramEditor::Quit() { fEditor->EndAll(); }
