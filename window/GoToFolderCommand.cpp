/*
 * Asks for a folder in a sheet and opens the answer in the pane through the callback given at
 * construction. Ask picks the server or the local variant and gives the sheet a check that runs on
 * each entry. Local entries are resolved by LocalFolderOf on the pane's worker, once for the check
 * and once more after the sheet ends; server paths go to the callback merely trimmed. Both the
 * pane and this object can go away in between, so the callbacks test for them first.
 */
#include "window/GoToFolderCommand.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include "seams/Required.h"
#include "seams/WindowFace.h"
#include "window/PaneLocation.h"

using browser::NFileBrowser;

namespace window {

GoToFolderCommand::GoToFolderCommand(MainWndFtp& layer, std::function<bool(NFileBrowser&, const QString&)> open)
    : CommandFamily(layer), fOpen(std::move(open)) {
    seams::Require(fOpen, "go to folder", "the panes' navigation");
}

QString GoToFolderCommand::LocalFolderOf(const QString& entry, const QString& current) {
    QString path = entry.trimmed();
    if (path.isEmpty()) return {};
    // Dropping only the "~" keeps the slash: "~/docs" becomes the home path followed by "/docs".
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/"))) path = QDir::homePath() + path.mid(1);
    else if (!QDir::isAbsolutePath(path)) path = QDir(current.isEmpty() ? QDir::rootPath() : current).filePath(path);
    const QFileInfo folder(QDir::cleanPath(path));
    // A path that names a plain file also gives an empty result, as only directories count.
    return folder.isDir() ? folder.absoluteFilePath() : QString();
}

void GoToFolderCommand::FindLocalFolder(NFileBrowser& pane, const QString& entry,
                                        std::function<void(const QString& folder)> found) {
    // The pane's path is read here, before the work is handed over, so the worker uses copies and
    // never touches the pane.
    const QString current = QString::fromStdString(pane.CurrentDirSpec().path);
    pane.LookAtDisk([entry, current, found = std::move(found)]() -> std::function<void()> {
        const QString folder = LocalFolderOf(entry, current);
        return [found, folder] { found(folder); };
    });
}

void GoToFolderCommand::Ask(NFileBrowser& pane) {
    const PaneLocation place = LocationOf(pane);
    const bool remote = place.onServer;
    if (!remote && !place.showsLocalFolders) return;
    if (remote && (!pane.Ftp() || !pane.ClientConnected())) return;
    if (pane.Locked()) return;
    seams::SheetRequest request;
    request.kind = seams::SheetKind::GoToFolder;
    QPointer<NFileBrowser> guard(&pane);
    if (remote) {
        request.message = Text(kRemotePromptKey);
        request.text = pane.RemotePath();
        request.check = [](const QString& entry, const seams::SheetRequest::CheckAnswer& answer) {
            // An empty answer accepts the entry. A blank path is refused with a single space,
            // which is not empty yet shows no words.
            answer(entry.trimmed().isEmpty() ? QStringLiteral(" ") : QString());
        };
    } else {
        request.message = Text(kLocalPromptKey);
        request.text =
            place.kind == ELocationKind::kVolumes ? QString() : QString::fromStdString(pane.CurrentDirSpec().path);
        const QString notFound = Text(kNotFoundKey);
        request.check = [guard, notFound](const QString& entry, const seams::SheetRequest::CheckAnswer& answer) {
            // With the pane gone there is nothing to look in, so the check accepts and lets the
            // sheet end; the end handler then stops on the same guard.
            if (!guard) return answer(QString());
            FindLocalFolder(*guard, entry, [answer, notFound](const QString& folder) {
                answer(folder.isEmpty() ? notFound : QString());
            });
        };
    }
    fEnv.face.ask(request, [this, guard, remote](const seams::SheetAnswer& answer) {
        if (answer.code != seams::kSheetOK || !guard) return;
        if (remote) {
            fOpen(*guard, answer.text.trimmed());
            return;
        }
        // Looked for again: the folder may have gone since the sheet's check.
        FindLocalFolder(*guard, answer.text, [this, alive = std::weak_ptr<int>(fAlive), guard](const QString& folder) {
            // The pane and this object are tested separately, since either may be gone when the
            // worker's result arrives; fOpen belongs to this object.
            if (!folder.isEmpty() && guard && !alive.expired()) fOpen(*guard, folder);
        });
    });
}

}  // namespace window
