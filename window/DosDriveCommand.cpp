/*
 * Asks for a drive letter on a connected remote pane and begins a change to that drive's root. Ask
 * shows the sheet, and its answer goes to ChangeDrive, which checks the pane again.
 */
#include "window/DosDriveCommand.h"

#include <QPointer>

#include "browser/NFileBrowser.h"
#include "seams/WindowFace.h"

using browser::NFileBrowser;

namespace window {

std::optional<QString> DosDriveCommand::DrivePath(const QString& typed) {
    if (typed.isEmpty()) return std::nullopt;
    return typed.left(1) + QStringLiteral(":\\");
}

void DosDriveCommand::Ask(NFileBrowser& pane) {
    if (pane.Type() != browser::kPaneRemote || !pane.Ftp() || !pane.ClientConnected()) return;
    seams::SheetRequest request;
    request.kind = seams::SheetKind::Prompt;
    request.message = Text(kPromptKey);
    request.text = State(&pane).driveLetter;
    // The pane may be destroyed while the sheet is open; the guard is then null and the answer is
    // dropped.
    QPointer<NFileBrowser> guard(&pane);
    fEnv.face.ask(request, [this, guard](const seams::SheetAnswer& answer) {
        if (guard) ChangeDrive(guard, answer.code, answer.text);
    });
}

bool DosDriveCommand::ChangeDrive(NFileBrowser* pane, int code, const QString& typed) {
    // Trimmed first, so " d:" gives "d:\" and blanks alone give no drive.
    const std::optional<QString> root = DrivePath(typed.trimmed());
    if (code != seams::kSheetOK || !root || !Alive(pane) || pane->Type() != browser::kPaneRemote) return false;
    State(pane).useOfflineBrowsing = true;
    return BeginAsyncCommand(cmdCwd, SCommandParam::Texts({root->toStdString()}), pane);
}

}  // namespace window
