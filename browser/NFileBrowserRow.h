// One node of a pane's tree: a file, folder, link, volume or server entry.
// A row points at its listing entry (owned by the listing of its parent or of
// the pane), keeps the texts its columns show and, for folders, its children.
// Local folders list themselves the first time their children are asked for;
// remote folders ask the pane, which fills them when the reply arrives.
//
// Rows are shared: the tree holds them, and a selection walk may hold a row
// a little longer than the tree does.
#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "platform/FileRef.h"

class CFileInfoList;
class FileInfoClass;

namespace browser {

class NFileBrowser;

class NFileBrowserRow {
public:
    using Ptr = std::shared_ptr<NFileBrowserRow>;
    using List = std::vector<Ptr>;

    explicit NFileBrowserRow(NFileBrowser* pane);
    // The pane's invisible top row: the pane's top-level rows are its
    // children and the pane's listing its listing.
    static Ptr MakeTopParent(NFileBrowser* pane);
    // A detached copy for cut and copy: its name is the source's whole
    // relative path; it shares the source's entry until given its own.
    static Ptr CopyOf(const NFileBrowserRow& source);
    ~NFileBrowserRow();
    NFileBrowserRow(const NFileBrowserRow&) = delete;
    NFileBrowserRow& operator=(const NFileBrowserRow&) = delete;

    bool isEqual(const QString& name) const { return iName == name; }
    QString description() const { return QStringLiteral("NFileBrowserRow: %1").arg(iName); }

    // Binds the entry; the row opens exactly when it is a folder or a volume
    // outside an archive listing.
    void setIItemID(FileInfoClass* entry);
    FileInfoClass* ItemID() const { return iItemID; }
    // Size, date and permission texts from the entry.
    void SetSizeDatePermFromFileInfo(const FileInfoClass* entry);
    // The same off the pane's thread: whether sizes are durations is given, not asked.
    void SetSizeDatePermFromFileInfo(const FileInfoClass* entry, bool durations);
    // The date column's text. A listed time is formatted the first time it is
    // asked for (in the pane's format then): a folder of a million files
    // formats the dates that are shown, not a million of them on arrival.
    const QString& Date() const;
    // A text that stands as given (a volume's use, a copied row's date).
    void SetDate(const QString& text);
    // The pane's date format changed: a listed time is formatted again when next shown.
    void ForgetDateText();

    // The path below the pane's current folder: the key of remembered
    // selections, listing requests and transfers.
    QString RelativePath() const;
    bool IsUpRow() const;
    bool IsFolder() const;
    // Whether the entry is an archive's member: read from the entry once and
    // kept while the row has the same entry, so that a view asking every
    // row's flags reads the rows alone.
    bool InArchive() const;

    // The children the outline shows (filtered when the pane filters); lists
    // the folder first when it has never been listed. Null when there are
    // none yet.
    const List* Children();
    // The shown children without listing anything (empty when none).
    const List& Shown() const;
    // A remote listing for this row arrived: merged into the children.
    void UpdateChildren(CFileInfoList* listing);
    // 0 while closed; otherwise how many children are shown.
    int NumberOfFilteredChildren();
    NFileBrowserRow* ChildAtIndex(int index) const;
    bool Listed() const { return iChildren.has_value(); }
    // The children array, created empty when missing.
    List& ChildrenArray();
    // The row's own listing, created when missing.
    CFileInfoList& Listing();

    // Recomputes the filtered children below this row (open rows first).
    void ApplyFilter(const QString& filter);

    // What is read of every row of a large folder after each change (the
    // views' flags, the selection, the walk over the shown rows) comes
    // first, so that such a pass reads the front of each row alone.
    NFileBrowserRow* pParent = nullptr;
    FileInfoClass* iItemID = nullptr;
    // Where the row stands among its parent's shown children.
    int fRowInParent = 0;
    bool iExpandable = false;
    bool iExpanded = false;
    // Cleared when the tree lets go of the row (a walk may still hold it).
    bool fInTree = true;

private:
    mutable bool fInArchive = false;
    mutable const FileInfoClass* fInArchiveOf = nullptr;  // the entry fInArchive was read from

public:
    QString iName;
    std::optional<List> iChildren;
    NFileBrowser* iFBrowser = nullptr;
    std::optional<List> iFilteredChildren;
    QString iSize;
    // Owned by the row, except for the top row, which uses the pane's.
    CFileInfoList* iListing = nullptr;
    std::optional<QString> iKind;  // made on demand, kept once made
    QString iAttr;
    bool iRoot = false;
    // The name as the running sort compares it (folded unless names compare
    // with case); filled by SortRows before each sort.
    QString fSortKey;
    QString fSortKeyOf;  // the name the key was made from (shares its text)
    bool fSortKeyCased = false;

private:
    bool fOwnsListing = true;
    // The date text, or the listed time it is made from while fDateMade is false.
    mutable QString fDate;
    mutable bool fDateMade = true;
    bool fDateListed = false;  // the text is (to be) made from fDateTime
    plat::UTCDateTime fDateTime;
};

}  // namespace browser
