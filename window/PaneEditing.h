// The Edit command (F4) of a window's panes: a local file opens in place in
// the editor the preferences name ("Editor", or "Editor2" for the "CssExt"
// extension); members of an archive a pane shows are extracted into a
// temporary folder and opened there; remote files are downloaded by one
// command 22 into temporary copies, each opened as it arrives, and their
// saves go back through the transfer queue (NExtEditor).
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "browser/CommandParam.h"
#include "transfer/EditedFile.h"
#include "window/MainWndFtp.h"

class FileInfoClass;

namespace browser {
class NFileBrowser;
}

namespace window {

class NExtEditor;

class PaneEditing final : public EditorDownloads {
public:
    // All required.
    struct Services {
        // The program's editor; null where none runs.
        std::function<NExtEditor*()> editor;
        // The window's transfer type (1 to 3).
        std::function<int()> transferType;
        // The window's command gate: true when the command begins.
        std::function<bool(int command, const browser::SCommandParam& param, browser::NFileBrowser& pane)> issue;
        // Extracts the selected members of the archive a pane shows; the
        // callback gets the extracted files. False when nothing started.
        std::function<bool(browser::NFileBrowser& pane, std::function<void(const QStringList& paths)> extracted)>
            extractMembers;
    };

    explicit PaneEditing(Services services);
    ~PaneEditing() override;

    // The Edit command on the pane's selection; false when nothing started.
    bool EditSelection(browser::NFileBrowser& pane);
    // A local file (a Find hit) in the editor, where it is.
    bool EditLocalFile(const QString& path);
    // Remote entries of the pane's server, each by its path below the
    // pane's folder or, with a leading "/", from the server's top (Find hits).
    struct SRemoteItem {
        const FileInfoClass* entry = nullptr;
        QString path;
    };
    bool EditRemoteItems(browser::NFileBrowser& pane, const std::vector<SRemoteItem>& items);

    // New File: the named file opens in the editor. In a local pane it is
    // made in the folder shown (one of that name already there opens as it
    // is); in a remote pane an empty temporary copy opens and each save
    // uploads it into the folder shown.
    enum class ENewFile { kOpened, kNotHere, kCannotCreate };
    ENewFile EditNewFile(browser::NFileBrowser& pane, const QString& name);

    // The editor program for a file: "Editor2" for the "CssExt" extension.
    static QString EditorFor(const QString& path);
    // The text that names a remote copy's origin: scheme, user "@" address,
    // the remote folder and the name.
    static std::string OriginText(const CServerInfo& record, const QString& remoteFolder, const QString& name);

    void CopyReady(browser::NFileBrowser& pane, const FileInfoClass& entry) override;
    void DownloadEnded(browser::NFileBrowser& pane) override;

private:
    // What a copy still being downloaded will be sent back as.
    struct Awaited {
        browser::NFileBrowser* pane = nullptr;
        std::shared_ptr<const CServerInfo> server;
        std::string directory;   // server bytes
        std::string remoteName;  // server bytes
        std::string origin;
        short kind = 0;
    };
    bool EditLocal(browser::NFileBrowser& pane);
    bool EditMembers(browser::NFileBrowser& pane);
    // Opens a local file where it is; false when the editor did not start.
    bool OpenLocal(NExtEditor& editor, const QString& path);
    bool EditRemote(browser::NFileBrowser& pane);

    Services fServices;
    std::map<std::string, Awaited> fAwaited;  // by copy path
};

}  // namespace window
