// The pasteboard a pane writes for its rows, by pane kind and use, and the
// drops a pane takes, by what the pasteboard holds, where it comes from and
// what the pane shows: one table each.
#include <gtest/gtest.h>

#include <QMimeData>
#include <QUrl>

#include "browser/BrowserTypes.h"
#include "browser/DropRules.h"
#include "browser/PasteboardFormats.h"
#include "core/ServerInfo.h"

namespace {

using namespace browser;
namespace pb = browser::pasteboard;

// Checks two decisions of the browser panes: which formats WriteRows puts on the pasteboard, and
// which operation ValidateDrop answers for a drop. On the writing side an SPasteboardRows goes in
// and a null result means the pane refuses. On the drop side the facts are built by nesting small
// helpers, starting with LocalPane or RemotePane, then Files or Promise, then OnRow or With. That
// order matters, since Promise derives a fact from the pane type already set and With can override
// what earlier helpers filled in. The tables hold one situation per row, and a loop over protocols
// then runs both decisions on the same protocol code.
struct SWriteCase {
    const char* what;
    int paneType;
    int protocol;
    EPasteboardUse use;
    bool written;
    // Compared as a whole set, so an extra format fails the case just as a missing one does.
    std::vector<const char*> formats;  // exactly these
    // Null skips the text comparison; that the format is absent is still proved by the formats
    // list.
    const char* promiseDrag;           // "KWEL Promise Drag" text, or null
};

class PasteboardWrite : public testing::TestWithParam<SWriteCase> {};

TEST_P(PasteboardWrite, HoldsThePaneKindsFormats) {
    const SWriteCase& c = GetParam();
    SPasteboardRows rows;
    rows.paneType = c.paneType;
    rows.protocol = c.protocol;
    // Just these two kinds are described by a row count. Any other kind, the burn list included,
    // gets two real paths, so its refusal comes from the pane kind and not from having no rows.
    const bool remote = c.paneType == kPaneRemote || c.paneType == kPaneRemoteFind;
    if (remote) rows.remoteRows = 2;
    else rows.localPaths = {QStringLiteral("/home/u/a.txt"), QStringLiteral("/home/u/b c")};
    const auto data = WriteRows(rows, c.use);
    // Checks the refusal in both directions: data where none is expected fails, and so does null
    // where data is expected.
    ASSERT_EQ(data != nullptr, c.written) << c.what;
    // For a refused case the null result is the whole expectation, and the checks below would
    // dereference it.
    if (!data) return;
    QStringList expected;
    for (const char* format : c.formats) expected << QString::fromLatin1(format);
    QStringList formats = data->formats();
    // Both lists are sorted because the order in which formats were added is not part of the
    // expectation.
    formats.sort();
    expected.sort();
    EXPECT_EQ(formats, expected) << c.what;
    if (c.promiseDrag) {
        EXPECT_EQ(PromiseDragText(*data), QLatin1String(c.promiseDrag)) << c.what;
    }
    // Local rows must name the same files twice, as URLs and as text, in row order. The space in
    // "b c" tests that the text holds the plain path while the URL is built by Qt.
    if (!remote) {
        EXPECT_EQ(data->urls(), (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/home/u/a.txt")),
                                             QUrl::fromLocalFile(QStringLiteral("/home/u/b c"))}))
            << c.what;
        EXPECT_EQ(data->text(), QStringLiteral("/home/u/a.txt\n/home/u/b c")) << c.what;
    }
}

// A local drag and a local copy differ in one format: the drag carries kLocalDragType, while copy
// and cut carry kPromiseDrag, whose text tells the two apart. Remote rows offer a promise and no
// file names, since these cases give no addresses. The last three rows are refusals caused by the
// protocol or the pane kind, as their row counts and paths are filled in like the others.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PasteboardWrite,
    testing::Values(
        SWriteCase{"local drag", kPaneLocal, 0, EPasteboardUse::kDrag, true,
                   {pb::kFileNames, pb::kLocalDragType, pb::kText}, nullptr},
        SWriteCase{"local copy", kPaneLocal, 0, EPasteboardUse::kCopy, true,
                   {pb::kFileNames, pb::kPromiseDrag, pb::kText}, "copy"},
        SWriteCase{"local cut", kPaneLocal, 0, EPasteboardUse::kCut, true,
                   {pb::kFileNames, pb::kPromiseDrag, pb::kText}, "cut"},
        SWriteCase{"local search results drag", kPaneLocalFind, 0, EPasteboardUse::kDrag, true,
                   {pb::kFileNames, pb::kLocalDragType, pb::kText}, nullptr},
        SWriteCase{"FTP drag", kPaneRemote, kProtocolFTP, EPasteboardUse::kDrag, true, {pb::kPromiseDraggingType},
                   nullptr},
        SWriteCase{"SFTP copy", kPaneRemote, kProtocolSFTP, EPasteboardUse::kCopy, true,
                   {pb::kPromiseDraggingType, pb::kPromiseDrag}, "copy"},
        SWriteCase{"remote search results drag", kPaneRemoteFind, kProtocolFTP, EPasteboardUse::kDrag, true,
                   {pb::kPromiseDraggingType}, nullptr},
        SWriteCase{"video account", kPaneRemote, kProtocolYouTube, EPasteboardUse::kDrag, false, {}, nullptr},
        SWriteCase{"WebDAV search results", kPaneRemoteFind, kProtocolWebDAV, EPasteboardUse::kDrag, false, {},
                   nullptr},
        SWriteCase{"burn list", kPaneBurnList, 0, EPasteboardUse::kDrag, false, {}, nullptr}));

TEST(PasteboardWriteRefusals, NoRowsALockedPaneOrAnArchiveWriteNothing) {
    SPasteboardRows none;
    none.paneType = kPaneRemote;
    // The row count and the path list are both empty, so the same object serves for a remote and
    // then a local pane; each looks at its own kind of rows and finds none.
    EXPECT_EQ(WriteRows(none, EPasteboardUse::kDrag), nullptr);
    none.paneType = kPaneLocal;
    EXPECT_EQ(WriteRows(none, EPasteboardUse::kCopy), nullptr);
    SPasteboardRows locked;
    locked.paneType = kPaneLocal;
    // One path is given so that the lock, and later the archive, is the only reason left for a
    // refusal.
    locked.localPaths = {QStringLiteral("/a")};
    locked.locked = true;
    EXPECT_EQ(WriteRows(locked, EPasteboardUse::kDrag), nullptr);
    // The lock is lifted before the archive flag is set; otherwise the second check would pass
    // because of the lock alone.
    locked.locked = false;
    locked.showsArchive = true;
    EXPECT_EQ(WriteRows(locked, EPasteboardUse::kDrag), nullptr);
}

TEST(PasteboardWriteLinks, LinksBecomeTheText) {
    SPasteboardRows rows;
    rows.paneType = kPaneRemote;
    rows.remoteRows = 1;
    // A remote pane has no local paths to offer as text, so the text seen below can only come from
    // the links.
    rows.links = QStringLiteral("ftp://host/a.txt");
    const auto data = WriteRows(rows, EPasteboardUse::kDrag);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), QStringLiteral("ftp://host/a.txt"));
}

TEST(PasteboardWriteRemoteUrls, ACutOrCopyNamesTheItemsADragDoesNot) {
    SPasteboardRows rows;
    rows.paneType = kPaneRemote;
    rows.protocol = kProtocolSFTP;
    rows.remoteRows = 2;
    // The escaped space and the folder's closing slash are there to show that both survive
    // unchanged in the URLs and in the text.
    rows.remoteUrls = {QUrl(QStringLiteral("sftp://me@host:2222/home/me/a%20b.txt")),
                       QUrl(QStringLiteral("sftp://me@host:2222/home/me/docs/"))};
    // Copy and cut must name the items in the same way; the difference between them is not visible
    // in the URLs or the text.
    for (const EPasteboardUse use : {EPasteboardUse::kCopy, EPasteboardUse::kCut}) {
        const auto data = WriteRows(rows, use);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->urls(), rows.remoteUrls);
        EXPECT_EQ(data->text(), QStringLiteral("sftp://me@host:2222/home/me/a%20b.txt\nsftp://me@host:2222/home/me/docs/"));
        // The addresses come in addition to the promise, so a target that understands promises
        // still finds one.
        EXPECT_TRUE(data->hasFormat(QLatin1String(pb::kPromiseDraggingType)));
    }
    // The same rows, addresses included, are written again. What is absent now is therefore due to
    // the drag and not to missing input.
    const auto dragged = WriteRows(rows, EPasteboardUse::kDrag);
    ASSERT_NE(dragged, nullptr);
    EXPECT_FALSE(dragged->hasUrls());
    EXPECT_FALSE(dragged->hasText());
}

// ---- Drops

SDropFacts LocalPane(const char* folder) {
    // Facts not set here keep the defaults of SDropFacts. The helpers below take the facts by
    // value and return them, which lets a table row nest them without one case affecting another.
    SDropFacts f;
    f.paneType = kPaneLocal;
    f.currentFolder = QString::fromLatin1(folder);
    return f;
}

SDropFacts RemotePane(int protocol) {
    SDropFacts f;
    f.paneType = kPaneRemote;
    f.protocol = protocol;
    return f;
}

SDropFacts Files(SDropFacts f, QStringList paths) {
    // The flag and the paths are separate facts and are set together here.
    f.fileNames = true;
    f.paths = std::move(paths);
    return f;
}

// Describes rows dragged from another pane, or from this one when same is true. Call it after the
// pane helper, because the pane type decides one of the facts below.
SDropFacts Promise(SDropFacts f, int sourceType, int sourceProtocol, bool same = false) {
    f.promised = true;
    f.sourceType = sourceType;
    f.sourceProtocol = sourceProtocol;
    f.sourceIsThisPane = same;
    // Two separate facts that agree here. The protocol test later clears only sourceIsThisPane,
    // which leaves another pane showing the same folder.
    f.sameAsThisPane = same;
    // Both panes' clients take either end of a copy between servers unless a case says otherwise.
    f.sourcePairs = sourceType == kPaneRemote;
    // Depends on the target alone: a local pane leaves it false, and a promise of remote rows onto
    // it is still expected to be accepted.
    f.pairs = f.paneType == kPaneRemote;
    // One file and one folder, because some answers depend on the mix: S3 refuses it within its
    // own pane but copies the file alone, and a drop onto the row "docs" hits one of the dragged
    // folders.
    f.promisedRows = {{QStringLiteral("a.txt"), 0}, {QStringLiteral("docs"), kEntryFolder}};
    return f;
}

// The path is given for rows of local panes, where a folder must be compared with the dragged
// paths. Remote cases leave it empty and are told apart by the row's name.
SDropFacts OnRow(SDropFacts f, const char* name, unsigned attributes, const char* path = "") {
    f.onRow = true;
    f.rowHasEntry = true;
    f.rowName = QString::fromLatin1(name);
    f.rowAttributes = attributes;
    f.rowFolderPath = QString::fromLatin1(path);
    return f;
}

// Changes the copy after the other helpers have run, so a case can overrule one derived fact, such
// as pairs, and leave the rest as it was.
SDropFacts With(SDropFacts f, const std::function<void(SDropFacts&)>& change) {
    change(f);
    return f;
}

struct SDropCase {
    const char* what;
    SDropFacts facts;
    int operation;
    // Tells whether the drop lands on the row or on the list around it. It is compared only when
    // the drop is accepted.
    bool ontoRow;
};

class DropTable : public testing::TestWithParam<SDropCase> {};

TEST_P(DropTable, AnswersTheOperation) {
    const SDropDecision decision = ValidateDrop(GetParam().facts);
    EXPECT_EQ(decision.operation, GetParam().operation) << GetParam().what;
    // A refused drop has no target worth comparing, so the ontoRow value in a row expecting
    // kDropNone has no effect on the result.
    if (decision.operation != kDropNone) {
        EXPECT_EQ(decision.ontoRow, GetParam().ontoRow) << GetParam().what;
    }
}

// Both items lie in /src. A local pane on /src is thus their own folder, and one on /dst is a
// different one.
const QStringList kElsewhere{QStringLiteral("/src/a.txt"), QStringLiteral("/src/b")};

// Some rows are best read in pairs. A file row is no target, so the drop falls to the list and
// follows its rule: a copy in /dst, nothing in /src where the files already are. A folder row in
// /src takes the same files, since /src/sub is another folder, but /src/b refuses itself and
// /src/b/c. Between servers both ends must be able to pair; within one pane that is not enough,
// and FTP then moves where it would copy between two panes.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DropTable,
    testing::Values(
        // Files onto a local pane.
        SDropCase{"files into another folder", Files(LocalPane("/dst"), kElsewhere), kDropCopy, false},
        SDropCase{"files with Alt", With(Files(LocalPane("/dst"), kElsewhere), [](SDropFacts& f) { f.moveKey = true; }),
                  kDropMove, false},
        SDropCase{"files back into their folder", Files(LocalPane("/src"), kElsewhere), kDropNone, false},
        SDropCase{"files back into their folder, trailing slash", Files(LocalPane("/src/"), kElsewhere), kDropNone,
                  false},
        SDropCase{"a folder onto itself", OnRow(Files(LocalPane("/src"), {QStringLiteral("/src/b")}), "b",
                                                kEntryFolder, "/src/b"),
                  kDropNone, true},
        SDropCase{"a folder into its own sub-folder",
                  OnRow(Files(LocalPane("/src"), {QStringLiteral("/src/b")}), "c", kEntryFolder, "/src/b/c"),
                  kDropNone, true},
        SDropCase{"files onto a folder row", OnRow(Files(LocalPane("/src"), kElsewhere), "sub", kEntryFolder,
                                                   "/src/sub"),
                  kDropCopy, true},
        SDropCase{"files onto a file row go to the list",
                  OnRow(Files(LocalPane("/dst"), kElsewhere), "x.txt", 0, "/dst/x.txt"), kDropCopy, false},
        SDropCase{"files onto a file row of their own folder",
                  OnRow(Files(LocalPane("/src"), kElsewhere), "x.txt", 0, "/src/x.txt"), kDropNone, false},
        SDropCase{"files onto a read-only folder",
                  With(Files(LocalPane("/dst"), kElsewhere), [](SDropFacts& f) { f.targetReadOnly = true; }),
                  kDropNone, false},
        SDropCase{"files onto the volume list outside a volume",
                  With(Files(LocalPane(""), kElsewhere), [](SDropFacts& f) { f.showsVolumeList = true; }), kDropNone,
                  false},
        SDropCase{"files onto a volume row",
                  OnRow(With(Files(LocalPane(""), kElsewhere), [](SDropFacts& f) { f.showsVolumeList = true; }),
                        "Data", kEntryVolume, "/media/data"),
                  kDropCopy, true},
        SDropCase{"files while a local copy runs",
                  With(Files(LocalPane("/dst"), kElsewhere), [](SDropFacts& f) { f.localJob = true; }), kDropNone,
                  false},
        SDropCase{"files onto a row without an entry",
                  With(Files(LocalPane("/dst"), kElsewhere),
                       [](SDropFacts& f) {
                           f.onRow = true;
                           // Unlike a file row, which passes the drop on to the list, a row
                           // without an entry refuses it, even though the list on /dst would take
                           // these files.
                           f.rowHasEntry = false;
                       }),
                  kDropNone, false},
        SDropCase{"files into a zip listing",
                  With(Files(LocalPane("/dst"), kElsewhere),
                       [](SDropFacts& f) {
                           f.showsArchive = true;
                           // The archive flag alone does not settle the answer: the same files and
                           // folder give a copy with this type and a refusal with the type used in
                           // the next case.
                           f.archiveType = 4;
                       }),
                  kDropCopy, false},
        SDropCase{"files into a gzip listing",
                  With(Files(LocalPane("/dst"), kElsewhere),
                       [](SDropFacts& f) {
                           f.showsArchive = true;
                           f.archiveType = 2;
                       }),
                  kDropNone, false},
        // Onto a remote pane.
        SDropCase{"files onto FTP", Files(RemotePane(kProtocolFTP), kElsewhere), kDropCopy, false},
        SDropCase{"files onto SFTP folder row", OnRow(Files(RemotePane(kProtocolSFTP), kElsewhere), "up",
                                                      kEntryFolder),
                  kDropCopy, true},
        SDropCase{"files onto S3 bucket list",
                  With(Files(RemotePane(kProtocolS3), kElsewhere), [](SDropFacts& f) { f.bucketsView = true; }),
                  kDropNone, false},
        SDropCase{"files onto a locked pane",
                  With(Files(RemotePane(kProtocolFTP), kElsewhere), [](SDropFacts& f) { f.locked = true; }),
                  kDropNone, false},
        // Remote rows onto a local pane.
        SDropCase{"FTP rows onto local", Promise(LocalPane("/dst"), kPaneRemote, kProtocolFTP), kDropCopy, false},
        SDropCase{"FTP rows onto local folder row",
                  OnRow(Promise(LocalPane("/dst"), kPaneRemote, kProtocolFTP), "in", kEntryFolder, "/dst/in"),
                  kDropCopy, true},
        SDropCase{"SFTP rows onto local with Alt",
                  With(Promise(LocalPane("/dst"), kPaneRemote, kProtocolSFTP), [](SDropFacts& f) { f.moveKey = true; }),
                  kDropMove, false},
        // Remote rows onto a remote pane.
        SDropCase{"between two FTP panes", Promise(RemotePane(kProtocolFTP), kPaneRemote, kProtocolFTPS), kDropCopy,
                  false},
        // Every pairing the panes' clients take is offered, whatever the protocols.
        SDropCase{"SFTP onto FTP", Promise(RemotePane(kProtocolFTP), kPaneRemote, kProtocolSFTP), kDropCopy, false},
        SDropCase{"FTP onto SFTP", Promise(RemotePane(kProtocolSFTP), kPaneRemote, kProtocolFTP), kDropCopy, false},
        SDropCase{"FTP onto WebDAV", Promise(RemotePane(kProtocolWebDAV), kPaneRemote, kProtocolFTP), kDropCopy,
                  false},
        SDropCase{"S3 onto WebDAV", Promise(RemotePane(kProtocolWebDAV), kPaneRemote, kProtocolS3), kDropCopy, false},
        SDropCase{"from a pane whose client cannot pair",
                  With(Promise(RemotePane(kProtocolFTP), kPaneRemote, kProtocolFTP),
                       [](SDropFacts& f) { f.sourcePairs = false; }),
                  kDropNone, false},
        SDropCase{"onto a pane whose client cannot pair",
                  With(Promise(RemotePane(kProtocolFTP), kPaneRemote, kProtocolFTP),
                       [](SDropFacts& f) { f.pairs = false; }),
                  kDropNone, false},
        SDropCase{"between two panes onto a folder row",
                  OnRow(Promise(RemotePane(kProtocolSFTP), kPaneRemote, kProtocolFTP), "in", kEntryFolder),
                  kDropCopy, true},
        SDropCase{"within one FTP pane onto a folder",
                  OnRow(Promise(RemotePane(kProtocolFTP), kPaneRemote, kProtocolFTP, true), "in", kEntryFolder),
                  kDropMove, true},
        SDropCase{"within one SFTP pane onto a folder",
                  OnRow(Promise(RemotePane(kProtocolSFTP), kPaneRemote, kProtocolSFTP, true), "in", kEntryFolder),
                  kDropMove, true},
        SDropCase{"within one FTP pane onto its own folder list",
                  Promise(RemotePane(kProtocolFTP), kPaneRemote, kProtocolFTP, true), kDropNone, false},
        SDropCase{"within one FTP pane onto a dragged folder",
                  OnRow(Promise(RemotePane(kProtocolFTP), kPaneRemote, kProtocolFTP, true), "docs", kEntryFolder),
                  kDropNone, true},
        SDropCase{"within one WebDAV pane",
                  OnRow(Promise(RemotePane(kProtocolWebDAV), kPaneRemote, kProtocolWebDAV, true), "in", kEntryFolder),
                  kDropNone, true},
        SDropCase{"within one S3 pane with a folder among the rows",
                  OnRow(Promise(RemotePane(kProtocolS3), kPaneRemote, kProtocolS3, true), "in", kEntryFolder),
                  kDropNone, true},
        SDropCase{"within one S3 pane, files only",
                  OnRow(With(Promise(RemotePane(kProtocolS3), kPaneRemote, kProtocolS3, true),
                             [](SDropFacts& f) { f.promisedRows = {{QStringLiteral("a.txt"), 0}}; }),
                        "in", kEntryFolder),
                  kDropCopy, true},
        SDropCase{"a promise without rows",
                  With(Promise(RemotePane(kProtocolFTP), kPaneRemote, kProtocolFTP),
                       [](SDropFacts& f) { f.promisedRows.clear(); }),
                  kDropNone, false},
        SDropCase{"a local promise onto remote", Promise(RemotePane(kProtocolFTP), kPaneLocal, 0), kDropNone, false},
        // Other drops and panes.
        SDropCase{"an address-book drop",
                  With(RemotePane(kProtocolFTP), [](SDropFacts& f) { f.addressBook = true; }), kDropCopy, false},
        SDropCase{"onto search results", With(Files(LocalPane("/dst"), kElsewhere),
                                              [](SDropFacts& f) { f.paneType = kPaneLocalFind; }),
                  kDropNone, false}));

// What each protocol's servers take within their own folder, and which of their rows go on the
// pasteboard: one row per protocol code, and one for a code no protocol has.
TEST(DropsByProtocol, EachProtocolTakesItsOwnRowsAndWritesThemAsItsFactsSay) {
    // Each field is one expected answer for the protocol. The first three are drop operations from
    // ValidateDrop, the last two tell whether WriteRows returns data.
    struct SCase {
        int protocol;
        int filesOntoOwnFolder;     // this pane's files onto one of its folders
        // Kept apart from the files-only answer because S3 gives a copy for files and refuses as
        // soon as a folder is among them.
        int folderOntoOwnFolder;    // a file and a folder
        int filesFromSameFolder;    // another pane on the same folder, onto a folder here
        bool rowsWritten;           // a drag of a server pane's rows
        // Separate from rowsWritten because neither follows from the other: WebDAV writes its rows
        // but not its hits, and kProtocolYouTube the reverse.
        bool hitsWritten;           // a drag of its search hits
    };
    // Where a protocol accepts files within its own folder, a second pane on that folder gets the
    // same answer: a move stays a move and the S3 copy stays a copy. A new protocol needs a row
    // here, as the loop covers only what is listed.
    const SCase cases[] = {
        {kProtocolFTP, kDropMove, kDropMove, kDropMove, true, true},
        {kProtocolFTPS, kDropMove, kDropMove, kDropMove, true, true},
        {kProtocolSFTP, kDropMove, kDropMove, kDropMove, true, true},
        {kProtocolWebDAV, kDropNone, kDropNone, kDropNone, true, false},
        {kProtocolWebDAVStorage, kDropNone, kDropNone, kDropNone, true, false},
        {kProtocolS3, kDropCopy, kDropNone, kDropCopy, true, true},
        {kProtocolYouTube, kDropMove, kDropMove, kDropMove, false, true},
        {kProtocolPublished, kDropMove, kDropMove, kDropMove, true, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.protocol);
        // The target is named "in", unlike either promised row, so a refusal cannot come from
        // dropping a folder onto itself.
        const SDropFacts both = OnRow(Promise(RemotePane(c.protocol), kPaneRemote, c.protocol, true), "in", kEntryFolder);
        SDropFacts files = both;
        // Replaces the file and folder with the file alone; the target and the source stay the
        // same, so a different answer is due to the folder.
        files.promisedRows = {{QStringLiteral("a.txt"), 0}};
        EXPECT_EQ(ValidateDrop(files).operation, c.filesOntoOwnFolder);
        EXPECT_EQ(ValidateDrop(both).operation, c.folderOntoOwnFolder);
        SDropFacts fromSameFolder = files;
        // sameAsThisPane stays true from Promise: the source is now a different pane, but on the
        // same server folder.
        fromSameFolder.sourceIsThisPane = false;
        EXPECT_EQ(ValidateDrop(fromSameFolder).operation, c.filesFromSameFolder);
        // Files from elsewhere go up to any server's folder.
        EXPECT_EQ(ValidateDrop(Files(RemotePane(c.protocol), kElsewhere)).operation, kDropCopy);

        SPasteboardRows rows;
        rows.paneType = kPaneRemote;
        rows.protocol = c.protocol;
        // One row is enough to rule out the refusal for an empty selection, which leaves the
        // protocol to decide.
        rows.remoteRows = 1;
        EXPECT_EQ(WriteRows(rows, EPasteboardUse::kDrag) != nullptr, c.rowsWritten);
        // Only the pane kind changes between the two writes, so the row count carries over to the
        // search hits.
        rows.paneType = kPaneRemoteFind;
        EXPECT_EQ(WriteRows(rows, EPasteboardUse::kDrag) != nullptr, c.hitsWritten);
    }
}

// The kind depends on two things: whether the pasteboard holds file names or a promise, and
// whether each side is local or remote. Protocol 0 is passed throughout because these cases do not
// vary it. A kind is not yet a permission: a local promise onto a remote pane has its own kind
// here, while the table above expects that drop to be refused.
TEST(DropKinds, ComeFromThePasteboardAndTheSource) {
    EXPECT_EQ(KindOfDrop(Files(LocalPane("/"), kElsewhere)), EDropKind::kFilesOntoLocal);
    EXPECT_EQ(KindOfDrop(Files(RemotePane(0), kElsewhere)), EDropKind::kFilesOntoRemote);
    EXPECT_EQ(KindOfDrop(Promise(LocalPane("/"), kPaneRemote, 0)), EDropKind::kRemotePromiseOntoLocal);
    EXPECT_EQ(KindOfDrop(Promise(LocalPane("/"), kPaneLocal, 0)), EDropKind::kLocalPromiseOntoLocal);
    EXPECT_EQ(KindOfDrop(Promise(RemotePane(0), kPaneRemote, 0)), EDropKind::kRemotePromiseOntoRemote);
    EXPECT_EQ(KindOfDrop(Promise(RemotePane(0), kPaneLocal, 0)), EDropKind::kLocalPromiseOntoRemote);
    // Neither file names nor a promise is set on a bare pane, so no pairing applies and the
    // catch-all kind is left.
    EXPECT_EQ(KindOfDrop(RemotePane(0)), EDropKind::kOther);
}

}  // namespace
