// The program's one external editor: opens a file in the editor program the
// preferences name, watches it, and hands each save (1.0 s after the file
// settled) to the save handler, which sends a downloaded copy back to its
// server through the transfer queue. An edit lives until the program quits,
// whatever the editor program does: many editors end at once and keep the
// file in a window of their own, so the end of the process says nothing. A
// save whose upload failed is told at once, and its copy is kept for good. At
// the quit the copies of remote files go, unless an upload of theirs still
// waits or failed: such a copy stays, and the user is told.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>

#include "browser/NFWManager.h"
#include "seams/Scheduler.h"
#include "transfer/EditedFile.h"

namespace window {

class EditorProcesses;

// One open edit: its record and the editor program it was opened with.
class NExtEditorData {
public:
    NExtEditorData(std::unique_ptr<BBEditInfo> info, QString appPath)
        : fInfo(std::move(info)), fAppPath(std::move(appPath)) {}
    const QString& AppPath() const { return fAppPath; }
    const BBEditInfo& EditorInfo() const { return *fInfo; }
    QString CopyPath() const;
    // The same editor, server record, remote folder and name.
    bool isEqualTo(const NExtEditorData& other) const;

private:
    std::unique_ptr<BBEditInfo> fInfo;
    QString fAppPath;
};

class NExtEditor final : public QObject {
    Q_OBJECT
public:
    struct Services {
        seams::Scheduler& scheduler;
        // A save: true when the copy's upload was queued.
        std::function<bool(const NExtEditorData&)> save;
        // A copy of a remote file that stays: its upload failed (`failed`, told when it
        // fails), or the program quits before it ended.
        std::function<void(const QString& copyPath, bool failed)> copyKept;
    };
    struct Delays {
        seams::Scheduler::Duration settle = browser::NFWManager::kSettleDelay;
    };

    NExtEditor(Services services, Delays delays, QObject* parent = nullptr);
    explicit NExtEditor(Services services, QObject* parent = nullptr) : NExtEditor(std::move(services), Delays{}, parent) {}
    ~NExtEditor() override;

    // The program's instance; null where no program runs (window tests).
    static NExtEditor* Application();
    static void SetApplication(NExtEditor* editor);

    // Opens the record's copy with the editor program and watches it. The
    // same copy opened again keeps its first edit. False when nothing opened.
    bool Edit(std::unique_ptr<BBEditInfo> info, const QString& appPath);
    // A queued upload of this copy began waiting, or ended.
    void UploadQueued(const QString& copyPath);
    void UploadEnded(const QString& copyPath, bool sent);
    // The program quits: every edit ends; copies with uploads still to go are kept.
    void EndAll();

    bool IsEdited(const QString& copyPath) const { return fRelations.count(copyPath) > 0; }
    // Whether uploads of this path are the saves of an edited server file.
    bool SendsSavesOf(const QString& copyPath) const { return fUploads.count(copyPath) > 0; }
    std::size_t EditCount() const { return fRelations.size(); }
    // The edits of servers' files: their copies go at the quit.
    std::size_t RemoteEditCount() const;
    bool Watches(const QString& copyPath) const { return fFW2.Watches(copyPath); }
    // Whether a look at a watched copy's time (on a worker) has not answered yet.
    bool LooksPending() const { return fFW2.LooksPending(); }

private:
    // What a remote copy still waits for before it may go.
    struct Uploads {
        int pending = 0;
        bool failed = false;
        bool ended = false;  // its edit is over: it goes once nothing is pending
    };
    void SaveFile(const QString& copyPath);
    void EndEdit(const QString& copyPath);
    void RemoveCopyWhenDone(const QString& copyPath);

    Services fServices;
    Delays fDelays;
    std::map<QString, std::unique_ptr<NExtEditorData>> fRelations;  // by copy path
    std::map<QString, Uploads> fUploads;
    browser::NFWManager fFW2;
    std::unique_ptr<EditorProcesses> fProcesses;
};

}  // namespace window
