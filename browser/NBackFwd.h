// A pane's back and forward history of the folders it has shown. The back
// stack ends with the current folder; the forward stack ends with the nearest
// folder forward. Entries remember the open rows and the scroll position so
// that going back shows the folder as it was left.
#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace browser {

class NBackFwdObject {
public:
    // Joins an archive's path and the folder inside it.
    static constexpr const char* kZipSeparator = "*_&_*";

    NBackFwdObject() = default;
    // A null or empty path stands for the volume list ("").
    static NBackFwdObject ObjectWith(const QString& path, std::optional<QStringList> expanded, QPoint scroll);
    static NBackFwdObject ObjectWithPath(const QString& path) { return ObjectWith(path, std::nullopt, {}); }

    const QString& pPath() const { return fPath; }
    const std::optional<QStringList>& pExpanded() const { return fExpanded; }
    QPoint iSPoint() const { return fScroll; }

    // Stacks are searched with plain path strings.
    bool isEqual(const QString& path) const { return fPath == path; }
    bool IsZipPath() const { return fPath.contains(QLatin1String(kZipSeparator)); }

private:
    QString fPath;
    std::optional<QStringList> fExpanded;
    QPoint fScroll;
};

// What the pane does when the history moves: shows the entry's folder.
class BackFwdDelegate {
public:
    virtual ~BackFwdDelegate() = default;
    // tag: kBackTag, kFwdTag, or 0 for a menu item.
    virtual void BackFwdAction(int tag, const NBackFwdObject& entry) = 0;
};

class NBackFwd {
public:
    static constexpr int kBackTag = 100;
    static constexpr int kFwdTag = 101;
    static constexpr int kMaxBackEntries = 25;

    // One item of a button's menu of visited folders.
    struct MenuItem {
        enum Kind { kVolumes, kArchive, kFolder };
        int tag = 0;           // back items -(index + 1), forward items index + 1
        Kind kind = kFolder;
        QString text;          // the folder as shown (empty for the volume list)
        QString iconPath;      // the path whose own icon to show; empty: the folder icon
    };

    NBackFwd();

    // Null when the pane cannot take part (the caller's pane is not a file pane).
    void SetDelegate(BackFwdDelegate* pane) { iDelegate = pane; }
    // Called whenever the buttons' enabled state may have changed.
    void SetButtonsChanged(std::function<void()> changed) { fButtonsChanged = std::move(changed); }

    void AddObject(const NBackFwdObject& entry);
    void AddPath(const QString& path) { AddObject(NBackFwdObject::ObjectWithPath(path)); }
    // A folder inside an archive; nothing without an archive path.
    void AddPath(const QString& innerPath, const QString& zipPath);
    void UpdatePath(const QString& path, const QStringList& expanded, QPoint scroll);
    // The folder turned out not to exist: every entry of it goes. `shownPath`
    // is the remote path already turned into the pane's display form.
    void SetFolderAsNotValid(const QString& shownPath);
    bool GoBack();
    void Clear();
    void SetEnabled(bool enabled);
    void Action(int tag);

    // Empty when there is nothing to list. `localPane`: a local pane shows
    // the folders' own icons; `disksText` is the volume list's localized name.
    std::vector<MenuItem> GetButtonMenuFor(int buttonTag, bool localPane, const QString& disksText) const;

    bool BackEnabled() const { return fBackEnabled; }
    bool FwdEnabled() const { return fFwdEnabled; }
    const std::vector<NBackFwdObject>& BackStack() const { return iBackStack; }
    const std::vector<NBackFwdObject>& FwdStack() const { return iFwdStack; }

private:
    void SetControls();
    void Tell(int tag, const NBackFwdObject& entry);
    MenuItem ItemFor(const NBackFwdObject& entry, int tag, bool localPane, const QString& disksText) const;

    std::vector<NBackFwdObject> iBackStack;
    std::vector<NBackFwdObject> iFwdStack;
    BackFwdDelegate* iDelegate = nullptr;
    bool fEnabled = true;
    bool fBackEnabled = false;
    bool fFwdEnabled = false;
    std::function<void()> fButtonsChanged;
};

}  // namespace browser
