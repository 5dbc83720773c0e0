// Transfer lists between a local and a remote pane: the header bits and
// names for each kind of copy or move, skipped and vanished local items, and
// the server record handed to the queue.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/ServerInfo.h"
#include "window/TransferList.h"

namespace {

using namespace transferlist;

// Real files on disk for the upload lists, which read sizes from there. The folder goes away with
// this object, so it has to outlive each call that looks at its paths. The folder member is
// declared last but is built before the constructor's body runs, so the body may use it.
struct Local {
    Local() {
        for (const char* name : {"one.txt", "two.txt"}) {
            QFile file(dir.filePath(name));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            // Five bytes, the size the upload tests expect. The file closes at the end of each
            // round, so the full length is on disk before a test reads it.
            file.write("12345");
        }
    }
    // Only joins the name to the folder and does not look at the disk, so it also serves for files
    // that must not exist.
    QString Path(const char* name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// Index 0 is the header and the items start at 1, so a list of two files has three entries. The
// tests dereference the result at once; check the count first where an index might be missing.
FileInfoClass* At(const SList& list, int index) {
    FileInfoClass* entry = nullptr;
    list.list->Get(entry, index);
    return entry;
}

// An entry may have no display name. It then reads as an empty string, which is what the header of
// several items is expected to show.
QString Shown(const FileInfoClass* entry) {
    return entry->displayName.Get() ? QString::fromStdString(entry->displayName.Get()->ToUTF8()) : QString();
}

// The cast settles which constructor is meant and passes no date. The size of 100 is what the item
// checks look for later.
FileInfoClass RemoteEntry(const char* name) {
    FileInfoClass entry(name, 100, 0, static_cast<const plat::UTCDateTime*>(nullptr), "u", "g", "-rw-r--r--");
    return entry;
}

// The request is built by a function and not stored ready-made, because the cases are registered
// before any test runs, when the temporary folder and the rows do not exist yet.
struct HeaderCase {
    const char* name;
    std::function<std::optional<SList>(const Local&, const std::vector<FileInfoClass>&)> make;
    std::uint32_t bits;
    const char* headerName;
    const char* headerUser;
    QString shown;
    bool needRefresh;
};

// Folder and transfer type are fixed here. Row, cut, droplet and path type keep the struct's
// defaults, so each test sets only what it is about.
SUpload Upload(QStringList paths) {
    SUpload u;
    u.paths = std::move(paths);
    u.remotePath = "/pub";
    u.transferType = 2;
    return u;
}

SDownload Download(const Local& local, const std::vector<FileInfoClass>& rows, int count) {
    SDownload d;
    // Each item points into the caller's rows. The rows must not grow or go away until the list is
    // made, and count must not exceed their number.
    for (int i = 0; i < count; ++i) d.items.push_back({&rows[i], QString::fromUtf8(rows[i].name.c_str())});
    d.localFolder = local.dir.path();
    d.remotePath = "/pub";
    d.transferType = 2;
    return d;
}

// Items are borrowed pointers here as well. The destination is a parameter because its form
// decides the header's name: "/to" with one file gives "/to/a.bin", while "/" with two stays "/".
SSiteToSite SiteCopy(const std::vector<FileInfoClass>& rows, int count, const char* destination) {
    SSiteToSite c;
    for (int i = 0; i < count; ++i) c.items.push_back({&rows[i], QString::fromUtf8(rows[i].name.c_str())});
    c.sourceFolder = "/from";
    c.destinationFolder = destination;
    c.transferType = 2;
    return c;
}

class HeaderBits : public testing::TestWithParam<HeaderCase> {};

// The bits are compared as a whole, so an extra bit fails as surely as a missing one.
TEST_P(HeaderBits, EachKindOfTransferMarksItsHeader) {
    const auto& c = GetParam();
    Local local;
    std::vector<FileInfoClass> rows{RemoteEntry("a.bin"), RemoteEntry("b.bin")};
    // Only the first row gets a display name; the cases with a single remote item expect it as the
    // header's shown name.
    rows[0].displayName = CString(plat::UString::FromUTF8("a.bin").value());
    auto list = c.make(local, rows);
    // Ends the test here, because the header below is read through the list.
    ASSERT_TRUE(list.has_value());
    const FileInfoClass* header = At(*list, 0);
    EXPECT_EQ(header->attributes, c.bits);
    EXPECT_STREQ(header->name.c_str(), c.headerName);
    EXPECT_STREQ(header->user.c_str(), c.headerUser);
    EXPECT_EQ(Shown(header), c.shown);
    EXPECT_EQ(list->needRefresh, c.needRefresh);
}

// Together the cases show which input changes which part of the header. More than one item adds a
// bit and empties the shown name, a cut adds the move bit, and a destination row or a source
// folder replaces the path. The refresh flag is expected for uploads into the current folder and
// for a cut download out of it.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderBits,
    testing::Values(
        HeaderCase{"UploadOneFile",
                   [](const Local& l, const auto&) { return MakeUploadList(Upload({l.Path("one.txt")})); },
                   upload::kHeaderWholeFolder, "/pub", "", "one.txt", true},
        HeaderCase{"UploadSeveralFiles",
                   [](const Local& l, const auto&) {
                       return MakeUploadList(Upload({l.Path("one.txt"), l.Path("two.txt")}));
                   },
                   upload::kHeaderSeveral | upload::kHeaderWholeFolder, "/pub", "", "", true},
        HeaderCase{"UploadOntoAFolderRow",
                   [](const Local& l, const auto&) {
                       auto u = Upload({l.Path("one.txt"), l.Path("two.txt")});
                       // The row's path takes the place of "/pub" and its name becomes the shown
                       // name, even for two files. No refresh is asked for, unlike an upload
                       // without a row.
                       u.row = SDestinationRow{"/pub/in", "in", false};
                       return MakeUploadList(u);
                   },
                   upload::kHeaderSeveral | upload::kHeaderWholeFolder, "/pub/in", "", "in", false},
        HeaderCase{"UploadOfCutItems",
                   [](const Local& l, const auto&) {
                       auto u = Upload({l.Path("one.txt")});
                       // A cut adds kHeaderMove and changes nothing else against the plain upload
                       // of one file.
                       u.cut = true;
                       return MakeUploadList(u);
                   },
                   upload::kHeaderMove | upload::kHeaderWholeFolder, "/pub", "", "one.txt", true},
        HeaderCase{"DropletWindowOneFile",
                   [](const Local& l, const auto&) {
                       auto u = Upload({l.Path("one.txt")});
                       // A droplet marks even one file as several and ends the row's path with a
                       // slash, so "/drop" becomes "/drop/". The same kind of row without a
                       // droplet keeps its path as it is.
                       u.droplet = true;
                       u.row = SDestinationRow{"/drop", "drop", false};
                       return MakeUploadList(u);
                   },
                   upload::kHeaderSeveral | upload::kHeaderWholeFolder, "/drop/", "", "drop", false},
        HeaderCase{"DownloadOneFile",
                   [](const Local& l, const auto& rows) { return MakeDownloadList(Download(l, rows, 1)); },
                   download::kHeaderRemoteFolder, "/pub", "", "a.bin", false},
        HeaderCase{"DownloadSeveralFiles",
                   [](const Local& l, const auto& rows) { return MakeDownloadList(Download(l, rows, 2)); },
                   download::kHeaderIsFolder | download::kHeaderRemoteFolder, "/pub", "", "", false},
        HeaderCase{"CutDownloadFromTheCurrentFolder",
                   [](const Local& l, const auto& rows) {
                       auto d = Download(l, rows, 1);
                       // With no source folder given, the items leave the current folder "/pub",
                       // and the list asks for a refresh.
                       d.cut = true;
                       return MakeDownloadList(d);
                   },
                   download::kHeaderMove | download::kHeaderRemoteFolder, "/pub", "", "a.bin", true},
        HeaderCase{"CutDownloadFromAnotherFolder",
                   [](const Local& l, const auto& rows) {
                       auto d = Download(l, rows, 2);
                       d.cut = true;
                       // A source folder of its own replaces "/pub" in the header's name, is
                       // repeated in its user field and adds kHeaderChangeFolder. The refresh
                       // asked for by the other cut download is gone.
                       d.srcDir = QString("/old");
                       return MakeDownloadList(d);
                   },
                   download::kHeaderChangeFolder | download::kHeaderMove | download::kHeaderIsFolder |
                       download::kHeaderRemoteFolder,
                   "/old", "/old", "", false},
        // Between two remote panes the destination enters the part before the last "/".
        HeaderCase{"SiteToSiteOneFile",
                   [](const Local&, const auto& rows) { return MakeSiteToSiteList(SiteCopy(rows, 1, "/to")); },
                   sitetosite::kHeaderSourceFolder, "/to/a.bin", "/from", "a.bin", false},
        HeaderCase{"SiteToSiteSeveralIntoTheRoot",
                   [](const Local&, const auto& rows) { return MakeSiteToSiteList(SiteCopy(rows, 2, "/")); },
                   sitetosite::kHeaderSourceFolder | sitetosite::kHeaderSeveral, "/", "/from", "", false},
        HeaderCase{"SiteToSiteMoveIntoTheCurrentFolder",
                   [](const Local&, const auto& rows) {
                       // An empty destination stays empty in the header's name, and the source
                       // folder still goes into the user field.
                       auto c = SiteCopy(rows, 2, "");
                       c.cut = true;
                       return MakeSiteToSiteList(c);
                   },
                   sitetosite::kHeaderSourceFolder | sitetosite::kHeaderMove | sitetosite::kHeaderSeveral, "",
                   "/from", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The queue, the engine and lists kept from earlier runs read these numbers.
TEST(TransferList, HeaderBitsKeepTheirNumbers) {
    // The same number means different things by direction: 0x4 is kHeaderIsFolder for a download
    // but kHeaderSeveral for an upload, so bits can be read only when the kind of list is known.
    // An upload of several files carries 0x4 and 0x100, together 0x104.
    EXPECT_EQ(std::uint32_t{download::kHeaderChangeFolder}, 0x1u);
    EXPECT_EQ(std::uint32_t{download::kHeaderMove}, 0x2u);
    EXPECT_EQ(std::uint32_t{download::kHeaderIsFolder}, 0x4u);
    EXPECT_EQ(std::uint32_t{download::kHeaderFullPath}, 0x20u);
    EXPECT_EQ(std::uint32_t{download::kHeaderRemoteFolder}, 0x100u);
    EXPECT_EQ(std::uint32_t{download::kHeaderNoTotal}, 0x400u);
    EXPECT_EQ(std::uint32_t{upload::kHeaderMove}, 0x2u);
    EXPECT_EQ(std::uint32_t{upload::kHeaderSeveral}, 0x4u);
    EXPECT_EQ(std::uint32_t{upload::kHeaderPlain}, 0x20u);
    EXPECT_EQ(std::uint32_t{upload::kHeaderStay}, 0x40u);
    EXPECT_EQ(std::uint32_t{upload::kHeaderWholeFolder}, 0x100u);
}

// In the header the size field holds the transfer type and not a byte count. The request says 2
// both times, but once it is a droplet the header must say 1.
TEST(TransferList, TheHeaderCarriesTheTransferTypeAndADropletAlwaysOne) {
    Local local;
    auto upload = Upload({local.Path("one.txt")});
    EXPECT_EQ(At(*MakeUploadList(upload), 0)->size, 2u);
    upload.droplet = true;
    EXPECT_EQ(At(*MakeUploadList(upload), 0)->size, 1u);
}

TEST(TransferList, ADosServerGetsABackslashAfterTheRow) {
    Local local;
    auto u = Upload({local.Path("one.txt"), local.Path("two.txt")});
    u.droplet = true;
    // The path type picks the separator that a droplet adds after the row's path: a backslash
    // here, where the droplet case above gets a slash.
    u.pathType = kSrvTypeDOS;
    u.row = SDestinationRow{"C:\\in", "in", false};
    EXPECT_STREQ(At(*MakeUploadList(u), 0)->name.c_str(), "C:\\in\\");
}

TEST(TransferList, UploadItemsAreReadFromTheDiskInOrder) {
    Local local;
    // The files are given in the reverse of the order they were created in, so a list sorted by
    // name or taken from a folder listing would fail.
    auto list = MakeUploadList(Upload({local.Path("two.txt"), local.Path("one.txt")}));
    ASSERT_TRUE(list);
    // The header plus two items.
    ASSERT_EQ(list->list->GetCount(), 3);
    EXPECT_EQ(Shown(At(*list, 1)), "two.txt");
    EXPECT_EQ(At(*list, 1)->size, 5u);
    EXPECT_EQ(Shown(At(*list, 2)), "one.txt");
    EXPECT_EQ(list->localFolder, local.dir.path());
    EXPECT_EQ(list->remoteFolder, "/pub");
}

TEST(TransferList, AVanishedLocalPathAloneStartsNothingAmongOthersItIsSkipped) {
    Local local;
    const QString gone = local.Path("gone.txt");
    // No list is made when nothing remains to send, whether one path is missing, none was given or
    // all of several are missing.
    EXPECT_FALSE(MakeUploadList(Upload({gone})));
    EXPECT_FALSE(MakeUploadList(Upload({})));
    EXPECT_FALSE(MakeUploadList(Upload({gone, local.Path("missing-too")})));
    // Both the missing path and the empty one are passed over, which leaves the header and
    // one.txt. That the first path is gone does not matter when there are several.
    auto list = MakeUploadList(Upload({gone, local.Path("one.txt"), QString()}));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->list->GetCount(), 2);
}

// What a worker read of the disk is all the list is made from: the disk is
// not looked at again, so files gone since it read them still go (and fail
// in the queue), and files it did not find stay out.
TEST(TransferList, AnUploadListIsMadeFromWhatTheWorkerFound) {
    Local local;
    const QStringList paths{local.Path("one.txt"), local.Path("two.txt")};
    // Reading the disk and making the list are two steps here. The result of the first carries the
    // items found and whether the first path was there.
    const SLocalItems found = ReadLocalItems(paths, kSizeDataLogical);
    ASSERT_TRUE(found.firstThere);
    ASSERT_EQ(found.items.size(), 2u);
    // Removed between the two steps, so the name and the 5 bytes checked below can only come from
    // what was read before.
    ASSERT_TRUE(QFile::remove(paths[0]));
    auto list = MakeUploadList(Upload(paths), found);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->list->GetCount(), 3);
    EXPECT_EQ(Shown(At(*list, 1)), "one.txt");
    EXPECT_EQ(At(*list, 1)->size, 5u);
    // Nothing found, nothing to send; a single path not found starts nothing.
    EXPECT_FALSE(MakeUploadList(Upload(paths), SLocalItems{}));
    // This line and the next differ only in the flag. For a single path firstThere decides, even
    // though an item for it was handed over.
    EXPECT_FALSE(MakeUploadList(Upload({paths[1]}), SLocalItems{false, {found.items[1]}}));
    EXPECT_TRUE(MakeUploadList(Upload({paths[1]}), SLocalItems{true, {found.items[1]}}));
}

TEST(TransferList, DownloadItemsAreNamedByTheirPathInTheServersEncoding) {
    Local local;
    std::vector<FileInfoClass> rows{RemoteEntry("x"), RemoteEntry("y")};
    SDownload d = Download(local, rows, 2);
    // The relative path replaces the row's own name, so the second item, at index 2, is queued as
    // "sub/y" and not as "y".
    d.items[1].relativePath = "sub/y";
    // The prefix makes the conversion visible: the header's remote folder and the item names must
    // both have passed through it.
    d.toServer = [](const QString& text) { return ("enc:" + text).toStdString(); };
    auto list = MakeDownloadList(d);
    ASSERT_TRUE(list);
    EXPECT_STREQ(At(*list, 0)->name.c_str(), "enc:/pub");
    EXPECT_STREQ(At(*list, 2)->name.c_str(), "enc:sub/y");
    EXPECT_EQ(At(*list, 2)->size, 100u);
    // The header's spec carries the local folder. It is expected without the prefix, as a local
    // path is not meant for the server.
    ASSERT_TRUE(At(*list, 0)->spec);
    EXPECT_EQ(QString::fromStdString(At(*list, 0)->spec->path), local.dir.path());
}

// Each side's names in its own server's encoding; the mode is the window's transfer type.
TEST(TransferList, SiteToSiteNamesEachSideInItsServersEncoding) {
    // The destination already ends in a slash, and the name must come out as "/to/x" with no
    // second one.
    std::vector<FileInfoClass> rows{RemoteEntry("x"), RemoteEntry("y")};
    SSiteToSite c = SiteCopy(rows, 1, "/to/");
    // The item keeps "sub/x" as its name on the source, while the header's destination name ends
    // in plain "x".
    c.items[0].relativePath = "sub/x";
    c.transferType = 3;
    // The two converters show which server each name is meant for: the header's name belongs to
    // the destination, while its user field and the items' names belong to the source.
    c.toSource = [](const QString& text) { return ("src:" + text).toStdString(); };
    c.toDestination = [](const QString& text) { return ("dst:" + text).toStdString(); };
    auto list = MakeSiteToSiteList(c);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->list->GetCount(), 2);
    EXPECT_STREQ(At(*list, 0)->name.c_str(), "dst:/to/x");
    EXPECT_STREQ(At(*list, 0)->user.c_str(), "src:/from");
    // Transfer type 3 must appear as kModeText in the header's size field; the item's size field
    // still holds its 100 bytes.
    EXPECT_EQ(At(*list, 0)->size, sitetosite::kModeText);
    EXPECT_STREQ(At(*list, 1)->name.c_str(), "src:sub/x");
    EXPECT_EQ(At(*list, 1)->size, 100u);
    // An item without an entry cannot be queued, and as it is the only one, no list is made. An
    // empty request ends the same way.
    c.items.front().entry = nullptr;
    EXPECT_FALSE(MakeSiteToSiteList(c));
    c.items.clear();
    EXPECT_FALSE(MakeSiteToSiteList(c));
}

// A name the server's encoding cannot carry converts to nothing: the item is
// left out, never queued under an empty name; with nothing left nothing starts.
TEST(TransferList, AnItemWhoseNameCannotBeConvertedIsLeftOut) {
    Local local;
    std::vector<FileInfoClass> rows{RemoteEntry("x"), RemoteEntry("y")};
    // Only "y" fails to convert. The folders still do, so the missing item is due to its own name
    // alone.
    const auto toServer = [](const QString& text) { return text == "y" ? std::string() : text.toStdString(); };
    SDownload d = Download(local, rows, 2);
    d.toServer = toServer;
    auto list = MakeDownloadList(d);
    ASSERT_TRUE(list);
    // The header and "x" remain. Taking "x" out of the request as well leaves only the item that
    // cannot be named, and then there is no list.
    ASSERT_EQ(list->list->GetCount(), 2);
    EXPECT_STREQ(At(*list, 1)->name.c_str(), "x");
    d.items.erase(d.items.begin());
    EXPECT_FALSE(MakeDownloadList(d));

    SSiteToSite c = SiteCopy(rows, 2, "/to/");
    // Item names are read on the source server, so its converter is the one that decides which
    // items are left out.
    c.toSource = toServer;
    auto copy = MakeSiteToSiteList(c);
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->list->GetCount(), 2);
    EXPECT_STREQ(At(*copy, 1)->name.c_str(), "x");
    c.items.erase(c.items.begin());
    EXPECT_FALSE(MakeSiteToSiteList(c));
}

TEST(TransferList, ADownloadNeedsRowsWithEntriesAndAnExistingFolder) {
    Local local;
    std::vector<FileInfoClass> rows{RemoteEntry("x")};
    SDownload d = Download(local, rows, 1);
    d.localFolder = local.Path("no-such-folder");
    EXPECT_FALSE(MakeDownloadList(d));
    // Built afresh so that the missing folder of the check before cannot be the reason this one
    // fails.
    d = Download(local, rows, 1);
    d.items.front().entry = nullptr;
    EXPECT_FALSE(MakeDownloadList(d));
    d.items.clear();
    EXPECT_FALSE(MakeDownloadList(d));
}

// Account and password are expected separately, because they follow different rules: a missing
// stored password is filled in from the client, while the account is taken from it only for SFTP.
struct RecordCase {
    const char* name;
    std::int16_t protocol;
    const char* storedPass;
    const char* expectPass;
    const char* expectAccount;
};

class QueueRecord : public testing::TestWithParam<RecordCase> {};

// The client's values stand for what the pane's connection logged in with. SFTP takes both of them
// even over a stored password; each other protocol listed keeps the stored account and uses the
// client's password only when the stored one is empty.
TEST_P(QueueRecord, TheQueueLogsInAsThePaneDid) {
    const auto& c = GetParam();
    CServerInfo record;
    record.protocol = c.protocol;
    record.pass = c.storedPass;
    record.acc = "stored-acc";
    // The result is a record of its own, so filling in a password for the queue must not write it
    // into the pane's record.
    auto given = QueueServerRecord(record, XString("client-pass"), XString("client-acc"));
    EXPECT_STREQ(given->pass.c_str(), c.expectPass);
    EXPECT_STREQ(given->acc.c_str(), c.expectAccount);
    EXPECT_STREQ(record.pass.c_str(), c.storedPass);  // the pane's own record is left alone
}

// Two pairs show the difference: FTP with an empty password gets client-pass but keeps stored-acc,
// while SFTP with "stored" still gets client-pass and client-acc.
INSTANTIATE_TEST_SUITE_P(Cases, QueueRecord,
                         testing::Values(RecordCase{"FtpWithPassword", kProtocolFTP, "stored", "stored", "stored-acc"},
                                         RecordCase{"FtpWithout", kProtocolFTP, "", "client-pass", "stored-acc"},
                                         RecordCase{"Sftp", kProtocolSFTP, "stored", "client-pass", "client-acc"},
                                         RecordCase{"SftpWithout", kProtocolSFTP, "", "client-pass", "client-acc"},
                                         RecordCase{"Ftps", kProtocolFTPS, "stored", "stored", "stored-acc"},
                                         RecordCase{"WebDav", kProtocolWebDAV, "stored", "stored", "stored-acc"},
                                         RecordCase{"WebDavStorageWithout", kProtocolWebDAVStorage, "", "client-pass",
                                                    "stored-acc"},
                                         RecordCase{"S3", kProtocolS3, "stored", "stored", "stored-acc"},
                                         RecordCase{"VideoAccount", kProtocolYouTube, "stored", "stored", "stored-acc"},
                                         RecordCase{"Published", kProtocolPublished, "stored", "stored",
                                                    "stored-acc"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
