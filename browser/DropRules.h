// Which drops a pane takes and with which operation: by what the
// pasteboard holds, where it comes from and what the pane shows. A
// decision over plain facts, so the whole table is tested without a display.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace browser {

enum EDropOperation : int { kDropNone = 0, kDropCopy = 1, kDropMove = 16 };

enum class EDropKind {
    kFilesOntoLocal,
    kFilesOntoRemote,
    kLocalPromiseOntoLocal,
    kRemotePromiseOntoLocal,
    kRemotePromiseOntoRemote,
    kLocalPromiseOntoRemote,
    kAddressBook,
    kOther,
};

// The promised rows of the source pane, as a drop onto a remote pane checks them.
struct SPromisedRow {
    QString name;
    unsigned attributes = 0;
};

struct SDropFacts {
    // The pasteboard.
    bool fileNames = false;
    bool promised = false;
    bool addressBook = false;
    // Local paths of the file names, in order (the first decides the folder they come from).
    QStringList paths;
    // The pane the promised rows come from: its type (0 without one), protocol and rows.
    int sourceType = 0;
    int sourceProtocol = 0;
    std::vector<SPromisedRow> promisedRows;
    // The source is this pane, or shows the same folder of the same server.
    bool sourceIsThisPane = false;
    bool sameAsThisPane = false;
    // Whether the source's client and this pane's can take the ends of a copy
    // from server to server: the pairing rule the panes' copy itself asks.
    bool sourcePairs = false;
    bool pairs = false;

    // This pane.
    int paneType = 0;
    int protocol = 0;
    bool locked = false;
    bool localJob = false;  // a local copy or archive job runs
    bool showsArchive = false;
    int archiveType = 0;    // 1 tar, 4 zip
    bool bucketsView = false;
    bool showsVolumeList = false;
    QString currentFolder;  // local: the folder shown
    bool targetReadOnly = false;

    // The row under the pointer, when the drop is onto one (not between rows).
    bool onRow = false;
    bool rowHasEntry = false;
    unsigned rowAttributes = 0;
    QString rowName;        // display name
    QString rowFolderPath;  // local: the row's file path

    bool moveKey = false;   // Alt (or Shift) held
};

EDropKind KindOfDrop(const SDropFacts& facts);

struct SDropDecision {
    int operation = kDropNone;
    // The drop goes onto this row (a folder or volume); false: onto the pane's list.
    bool ontoRow = false;
};

SDropDecision ValidateDrop(const SDropFacts& facts);

}  // namespace browser
