#include "window/GoToFolderCommand.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include "seams/Required.h"
#include "seams/WindowFace.h"

using browser::NFileBrowser;

namespace window {

GoToFolderCommand::GoToFolderCommand(MainWndFtp& layer, std::function<bool(NFileBrowser&, const QString&)> open)
    : CommandFamily(layer), fOpen(std::move(open)) {
    seams::Require(fOpen, "go to folder", "the panes' navigation");
}

QString GoToFolderCommand::LocalFolderOf(const QString& entry, const QString& current) {
    QString path = entry.trimmed();
    if (path.isEmpty()) return {};
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/"))) path = QDir::homePath() + path.mid(1);
    else if (!QDir::isAbsolutePath(path)) path = QDir(current.isEmpty() ? QDir::rootPath() : current).filePath(path);
    const QFileInfo folder(QDir::cleanPath(path));
    return folder.isDir() ? folder.absoluteFilePath() : QString();
}

void GoToFolderCommand::Ask(NFileBrowser& pane) {
    const bool remote = pane.Type() == browser::kPaneRemote;
    if (!remote && pane.Type() != browser::kPaneLocal) return;
    if (remote && (!pane.Ftp() || !pane.ClientConnected())) return;
    if (pane.Locked()) return;
    seams::SheetRequest request;
    request.kind = seams::SheetKind::GoToFolder;
    QPointer<NFileBrowser> guard(&pane);
    if (remote) {
        request.message = Text(kRemotePromptKey);
        request.text = pane.RemotePath();
        request.check = [](const QString& entry) { return entry.trimmed().isEmpty() ? QStringLiteral(" ") : QString(); };
    } else {
        request.message = Text(kLocalPromptKey);
        request.text = pane.ShowsVolumeList() ? QString() : QString::fromStdString(pane.CurrentDirSpec().path);
        const QString notFound = Text(kNotFoundKey);
        request.check = [guard, notFound](const QString& entry) {
            if (!guard) return QString();
            const QString current = QString::fromStdString(guard->CurrentDirSpec().path);
            return LocalFolderOf(entry, current).isEmpty() ? notFound : QString();
        };
    }
    fEnv.face.ask(request, [this, guard, remote](const seams::SheetAnswer& answer) {
        if (answer.code != seams::kSheetOK || !guard) return;
        if (remote) {
            fOpen(*guard, answer.text.trimmed());
            return;
        }
        const QString folder = LocalFolderOf(answer.text, QString::fromStdString(guard->CurrentDirSpec().path));
        if (!folder.isEmpty()) fOpen(*guard, folder);
    });
}

}  // namespace window
