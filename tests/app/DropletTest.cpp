// Droplets: the command cases, the program's handlers (upload through the
// queue, show the folder, refuse what names no server), saving a droplet as
// a desktop entry and a copy of the droplet helper, and that copy run as a
// file manager runs it, sending its command over the event socket.
#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "DocumentServices.h"
#include "FakeShell.h"
#include "TempHome.h"
#include "app/DropletCommands.h"
#include "app/DropletSave.h"
#include "app/EventSocket.h"
#include "app/IdleSleepInhibitor.h"
#include "app/NDocument.h"
#include "app/NMain.h"
#include "core/DropletName.h"
#include "platform/UserDefaults.h"
#include "seams/ManualScheduler.h"
#include "support/ScriptedClientFactory.h"
#include "services/NAppHelp.h"
#include "support/MainThreadStats.h"
#include "support/WaitFor.h"
#include "window/OpenWith.h"

// Checks droplets from the command event to the finished upload. The handler tests build an event
// with dropletcmd::MakeEvent, give it to NMain::HandleEvent and read what reached the fake host's
// windows and the fake queue. The saving tests write a desktop entry and a copy of the helper
// under a temporary home and read both back. The run tests spawn that copy as a child process
// while an EventServer in this process records what it sends. The index name ties the parts
// together: saving yields it, the copy carries it, and the handlers find server and folder by it.
extern char** environ;

namespace {

using dropletcmd::Arguments;

// The only URI that the lookup installed by DropletHandlers::SetUp answers, so a found server
// shows that the stored URI was read back unchanged.
constexpr const char* kServerURI = "x-ostrel://Bookmarks/Server/7";
constexpr const char* kHelper = OSTREL_DROPLET_HELPER;

// The eight rows are all the combinations of the three keys. Index together with host or bookmark
// gives 0, host alone 1 and bookmark alone 2; no key, index alone, or host with bookmark but no
// index gives 3.
TEST(DropletCommand, TheKeysPresentChooseTheCase) {
    const struct {
        bool index, host, bookmark;
        int expected;
    } cases[] = {{true, true, false, 0},  {true, true, true, 0},  {true, false, true, 0}, {true, false, false, 3},
                 {false, true, false, 1}, {false, true, true, 3}, {false, false, true, 2}, {false, false, false, 3}};
    for (const auto& c : cases) {
        Arguments arguments;
        if (c.index) arguments.index = "ABCD1234#";
        if (c.host) arguments.host = "ftp://host/";
        if (c.bookmark) arguments.bookmark = "";  // present, even empty
        // The arguments travel through an event and back before they are judged. An empty bookmark
        // has to survive that as present, or the row with the bookmark alone would give 3 instead
        // of 2.
        const appevent::Event event = dropletcmd::MakeEvent(dropletcmd::kUpload, arguments);
        const std::optional<Arguments> read = dropletcmd::ReadArguments(event);
        if (c.index || c.host || c.bookmark) {
            ASSERT_TRUE(read);
        }
        // With no key set the event may read back as no arguments at all; the local ones, just as
        // empty, are judged then.
        EXPECT_EQ(dropletcmd::AnalizeRecivedCommand(read ? &*read : &arguments), c.expected)
            << c.index << c.host << c.bookmark;
    }
    EXPECT_EQ(dropletcmd::AnalizeRecivedCommand(nullptr), -1);
    EXPECT_EQ(dropletcmd::VersionText(), "2.0");
}

// The name of a handed download's one item, after its header.
std::string NameOfItem(const seams::TransferHandOver& transfer) {
    // Get runs on a copy, so the list that was handed over stays as it was. A failed Get or a null
    // entry gives an empty string, which fails the caller's comparison without a crash.
    CFileInfoList copy(*transfer.items);
    FileInfoClass* entry = nullptr;
    int at = 1;
    return copy.Get(entry, at) && entry ? std::string(entry->name.c_str()) : std::string();
}

// Reports success without touching the machine's sleep settings; NMain::Services needs some
// inhibitor to be built.
class FakeInhibitor final : public IdleSleepInhibitor {
public:
    bool Acquire() override { return true; }
    void Release() override {}
};

// Member order matters here. QCoreApplication keeps references to argc and argv, so they stand
// before it, and the host is built from the services, store, clock and engines above it. The
// temporary home comes first and so goes last, after the store that writes into it.
struct DropletHandlers : ::testing::Test {
    testsupport::TempHome home;
    // Looks at the disk answer through this loop.
    int argc = 1;
    char arg0[5] = "test";
    char* argv[2] = {arg0, nullptr};
    QCoreApplication app{argc, argv};
    plat::UserDefaults store{home.defaultsFile()};
    seams::ManualScheduler clock;
    seams::ScriptedClientFactory engines;
    FakeInhibitor inhibitor;
    apptest::DocumentServices services;
    FakeHost host{services.Environment(store, clock, engines)};
    FakeShellQueue queue;
    FakeShellStores stores;
    // A pointer, because NMain is built in SetUp after the server lookup is installed and must go
    // in TearDown before the fakes it points to.
    std::unique_ptr<NMain> main;
    std::string dropped;

    // Host, queue and stores are set before ApplicationDidStarted, so that what the start opens
    // lands in the fakes. The tests use host.PaneOf(0) right away and so count on a window being
    // open when this returns.
    void SetUp() override {
        // A global that outlives each test, so it is reset here and again in TearDown.
        gDropletNow = false;
        // The address book's one server, found by its object's URI.
        NAddressBook::SetServerLookup([](const plat::UString& uri, CServerInfo& record) {
            // Any other URI finds nothing, so a mixed-up entry shows as a missing server and not
            // as this one.
            if (uri.ToUTF8() != kServerURI) return false;
            record.name = CString(plat::UString::Lit("Work"));
            record.addr = "files.example.org";
            record.user = "me";
            record.protocol = kProtocolSFTP;
            return true;
        });
        main = std::make_unique<NMain>(NMain::Services{store, clock, inhibitor}, kLaunchNormal);
        main->SetDocumentHost(&host);
        main->SetQueue(&queue);
        main->SetStores(&stores);
        main->ApplicationDidStarted();
        dropped = home.path() + "/dropped.txt";
        std::ofstream(dropped) << "up it goes";
    }
    // What the program hands the queue comes once a worker looked at the disk.
    bool Handed(std::size_t count) {
        // The worker's answer arrives through the event loop, so the loop has to turn while
        // waiting. The wait ends at `count` or more; tests that need an exact number compare the
        // size afterwards. False means the count was not reached in time.
        return testsupport::WaitFor([&] {
            QCoreApplication::processEvents();
            return queue.handed.size() >= count;
        });
    }
    void TearDown() override {
        // Windows close while NMain still exists, and NMain goes before the host, queue and stores
        // whose addresses it was given. The lookup is shared by the whole process, so it is
        // emptied for the next test.
        host.CloseAll();
        main.reset();
        NAddressBook::SetServerLookup({});
        gDropletNow = false;
    }
    // Builds the command of a droplet: an index and a bookmark that is empty but present, which is
    // case 0. The index alone would be case 3. Without files the elements stay unset, as opposed
    // to being an empty list.
    appevent::Event Command(std::uint32_t id, const std::string& index, std::vector<std::string> files) {
        Arguments arguments;
        arguments.index = index;
        arguments.bookmark = std::string();
        if (!files.empty()) arguments.elements = std::move(files);
        return dropletcmd::MakeEvent(id, arguments);
    }
};

TEST_F(DropletHandlers, DroppedFilesOpenADropletWindowAndGoToTheQueueForTheDropletsFolder) {
    const std::optional<std::string> name = dropletsave::SaveIndexForServer(kServerURI, "/in/box", 1766620800);
    ASSERT_TRUE(name);
    // The busy pane keeps the command from reusing the open window, which is why two documents are
    // expected below.
    host.PaneOf(0).localCopy = true;  // the open window is busy with its own
    // Text behind the index name must not disturb the lookup: the entry saved under the bare name
    // is still found.
    main->HandleEvent(Command(dropletcmd::kUpload, *name + "anything after", {dropped}));
    ASSERT_EQ(host.documents.size(), 2u) << "a droplet gets a window of its own";
    const ConnectionRequest* request = host.LastConnectionRequest(host.documents.front().get());
    ASSERT_NE(request, nullptr);
    EXPECT_STREQ(request->record.addr.c_str(), "files.example.org");
    // The global is down again once HandleEvent has returned, though the upload itself may still
    // be waiting for the worker.
    EXPECT_FALSE(gDropletNow);
    ASSERT_TRUE(Handed(1));
    ASSERT_EQ(queue.handed.size(), 1u);
    // An upload is handed over as command 43, a download as 42.
    EXPECT_EQ(queue.handed.front().command, 43);
    EXPECT_EQ(queue.handed.front().remoteFolder.toStdString(), "/in/box");
    EXPECT_STREQ(queue.handed.front().server->addr.c_str(), "files.example.org");
}

TEST_F(DropletHandlers, OpeningTheDropletShowsItsFolderAndUploadsNothing) {
    const std::optional<std::string> name = dropletsave::SaveIndexForServer(kServerURI, "/in/box", 1766620800);
    ASSERT_TRUE(name);
    // Starting the program may leave timers of its own, so the count is compared with this one and
    // not with zero.
    const std::size_t timers = clock.pendingCount();
    main->HandleEvent(Command(dropletcmd::kBrowse, *name, {}));
    const ConnectionRequest* request = host.LastConnectionRequest(host.documents.front().get());
    ASSERT_NE(request, nullptr);
    // The folder is not entered at once but left with the pane, to be changed to after login.
    EXPECT_EQ(host.PaneOf(0).changeDirAfterLogin, "/in/box");
    // The lookup names the server "Work"; the request must carry the address in its place.
    EXPECT_EQ(request->record.name.ToUTF8(), "files.example.org") << "the window is titled by the address";
    EXPECT_TRUE(queue.handed.empty());
    EXPECT_EQ(clock.pendingCount(), timers) << "a browse never tries again";
}

// A damaged name, or one the index does not hold, never reaches some other
// droplet's server; fewer than five arguments are no argument list.
TEST_F(DropletHandlers, WhatNamesNoServerOpensNothing) {
    const std::optional<std::string> name = dropletsave::SaveIndexForServer(kServerURI, "/in/box", 1766620800);
    ASSERT_TRUE(name);
    std::string damaged = *name;
    // The replacement differs from whatever stood there: a '6' becomes '7', anything else becomes
    // '6'.
    damaged[6] = damaged[6] == '6' ? '7' : '6';
    // Made by GetIndexName like a real one, but nothing was saved under it, so it can only fail at
    // the lookup.
    const std::string unknown = droplet::GetIndexName(1000);
    for (const std::string& index : {damaged, unknown, std::string("don't_remove_this!")}) {
        main->HandleEvent(Command(dropletcmd::kUpload, index, {dropped}));
        main->HandleEvent(Command(dropletcmd::kBrowse, index, {}));
    }
    Arguments few;
    // Two elements without index, host or bookmark: case 3, and too short to be read as an
    // argument list.
    few.elements = std::vector<std::string>{"FTP", "ftp://host/"};
    main->HandleEvent(dropletcmd::MakeEvent(dropletcmd::kUpload, few));
    // Checked once after all seven commands; the window from the start must still have no
    // connection request.
    EXPECT_FALSE(host.LastConnectionRequest(host.documents.front().get()));
    EXPECT_TRUE(queue.handed.empty());
}

TEST_F(DropletHandlers, AnUploadThatFindsNoWindowTriesAgainUntilOneOpens) {
    const std::optional<std::string> name = dropletsave::SaveIndexForServer(kServerURI, "/in", 1766620800);
    ASSERT_TRUE(name);
    // With no window left and new ones refused, the upload has nowhere to go and can only wait for
    // its retry.
    host.CloseAll();
    host.refuseNewDocuments = true;
    const std::size_t timers = clock.pendingCount();
    main->HandleEvent(Command(dropletcmd::kUpload, *name, {dropped}));
    EXPECT_TRUE(queue.handed.empty());
    // The failed try leaves exactly one timer. Time moves only through clock.advance, so the retry
    // runs just when the test asks for it.
    ASSERT_EQ(clock.pendingCount(), timers + 1);
    clock.advance(NMain::kDropletRetryDelay);
    EXPECT_TRUE(queue.handed.empty());
    // The timer that fired was replaced by one new timer. A count of timers + 2 would mean that
    // retries pile up.
    ASSERT_EQ(clock.pendingCount(), timers + 1) << "tried again, and again later";
    host.refuseNewDocuments = false;
    clock.advance(NMain::kDropletRetryDelay);
    ASSERT_TRUE(Handed(1));
    ASSERT_EQ(queue.handed.size(), 1u);
    EXPECT_EQ(queue.handed.front().remoteFolder.toStdString(), "/in");
}

TEST_F(DropletHandlers, TheVersionCommandAnswersTwoPointZero) {
    const appevent::Event reply = main->HandleEvent(dropletcmd::MakeEvent(dropletcmd::kVersion, Arguments{}));
    EXPECT_EQ(reply.TextParam(appevent::kDirectParameter, 16), std::optional<std::string>("2.0"));
}

TEST_F(DropletHandlers, AnArgumentListConnectsWithItsProtocolWordAndUploadsTheRest) {
    Arguments list;
    // By position: the protocol word, the address, two login places, the remote folder, then the
    // files. No index, host or bookmark is set, so this is case 3 and the length of the list makes
    // it valid.
    list.elements = std::vector<std::string>{"SFTP", "sftp://host.example/", "_kwel_noval_", "", "/drop", dropped};
    host.PaneOf(0).localCopy = true;
    main->HandleEvent(dropletcmd::MakeEvent(dropletcmd::kUpload, list));
    const ConnectionRequest* request = host.LastConnectionRequest(host.documents.front().get());
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->record.protocol, kProtocolSFTP);
    EXPECT_FALSE(request->record.passive);
    // The word _kwel_noval_ in the list must not end up as a user name.
    EXPECT_TRUE(request->record.user.IsEmpty());
    ASSERT_TRUE(Handed(1));
    ASSERT_EQ(queue.handed.size(), 1u);
    EXPECT_EQ(queue.handed.front().remoteFolder.toStdString(), "/drop");
}

// The folder is looked for on a worker, never by the program's own thread
// (it may lie on a mount that hangs); one that is not there is reported.
TEST_F(DropletHandlers, ItemsToDownloadGoToTheQueueIntoTheGivenFolder) {
    const std::string drops = home.path() + "/drops";
    const std::string into = drops + "/downloads";
    std::filesystem::create_directories(into);
    Arguments download;
    // The path in this address plays no part: the remote folders expected below come from the
    // items.
    download.host = "ftp://me:pw@host.example/ignored/";
    download.folder = into;
    // One item with a folder and one without. "/pub/a.bin" is fetched from "/pub", while "b c.txt"
    // falls back to "/", so the two make two handovers.
    download.elements = std::vector<std::string>{"/pub/a.bin", "b c.txt"};
    host.PaneOf(0).localCopy = true;
    // The check at the end tells looks at the disk apart by thread, which means nothing unless the
    // main thread is known.
    ASSERT_TRUE(testsupport::MainThreadKnown());
    // Watches the parent, so that both the existing folder and the missing one are covered. It
    // starts after create_directories, whose own looks at the disk would otherwise count.
    testsupport::WatchMainThreadStats(drops);
    main->HandleEvent(dropletcmd::MakeEvent(dropletcmd::kDownload, download));
    ASSERT_TRUE(Handed(2));
    ASSERT_EQ(queue.handed.size(), 2u);
    for (const seams::TransferHandOver& transfer : queue.handed) {
        EXPECT_EQ(transfer.command, 42);
        EXPECT_EQ(transfer.localFolder.toStdString(), into);
        EXPECT_STREQ(transfer.server->addr.c_str(), "host.example");
        EXPECT_TRUE(transfer.server->acc.IsEmpty());
    }
    EXPECT_EQ(queue.handed[0].remoteFolder.toStdString(), "/pub");
    EXPECT_EQ(queue.handed[1].remoteFolder.toStdString(), "/");

    // A folder that is not there, or an index alone, downloads nothing; the
    // download after them, answered in its turn, shows they were answered.
    testing::internal::CaptureStderr();
    Arguments missing = download;
    missing.folder = drops + "/missing";
    main->HandleEvent(dropletcmd::MakeEvent(dropletcmd::kDownload, missing));
    // An index without host or bookmark is case 3, and its single element is no argument list
    // either.
    Arguments indexOnly;
    indexOnly.index = droplet::GetIndexName(1766620800);
    indexOnly.elements = std::vector<std::string>{"a"};
    main->HandleEvent(dropletcmd::MakeEvent(dropletcmd::kDownload, indexOnly));
    download.elements = std::vector<std::string>{"after.bin"};
    main->HandleEvent(dropletcmd::MakeEvent(dropletcmd::kDownload, download));
    // Waiting comes before the capture ends, so the report about the missing folder is in the
    // text. The result is asserted only after the capture has been taken, so a failure does not
    // leave stderr captured.
    const bool after = Handed(3);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(after);
    // Two from the first download and one from the last; a fourth would come from one of the two
    // commands that must do nothing.
    EXPECT_EQ(queue.handed.size(), 3u);
    EXPECT_EQ(NameOfItem(queue.handed.back()), "after.bin");
    EXPECT_NE(said.find(drops + "/missing is no folder to download into"), std::string::npos) << said;
    EXPECT_EQ(testsupport::MainThreadStatsNoted(), std::vector<std::string>{});
    testsupport::WatchMainThreadStats(std::string());
}

// ---- Saving

std::string ReadAll(const std::string& path) {
    // Binary, because the helper's bytes are compared by offset. A file that cannot be opened
    // gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives the value of the first line that starts with the key and "=", or an empty string. Since
// "=" is part of the match, a longer key with the same beginning does not count.
std::string Line(const std::string& entry, const std::string& key) {
    std::istringstream lines(entry);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return {};
}

TEST(DropletEntry, ExecArgumentsAreQuotedAndEscapedAsTheEntryFormatAsks) {
    const struct {
        const char* argument;
        const char* quoted;
    } cases[] = {{"/home/me/d", "/home/me/d"},
                 {"/home/my files/d", "\"/home/my files/d\""},
                 {"/a/100%/d", "/a/100%%/d"},
                 {"/a/$HOME`x`\"q\"\\b", "\"/a/\\$HOME\\`x\\`\\\"q\\\"\\\\b\""},
                 {"", "\"\""}};
    for (const auto& c : cases) EXPECT_EQ(dropletsave::QuoteExecArgument(c.argument), c.quoted) << c.argument;
    // What the desktop's own reading of the line gives back.
    const std::string odd = "/home/my files/it's $100% \"d\"";
    const std::string entry = dropletsave::DesktopEntryText("Up", odd, "/opt/o strel/ostrel");
    // The string value's escapes undone, then the Exec words read.
    std::string exec = Line(entry, "Exec");
    std::string unescaped;
    // One pass that turns each pair of backslashes into one. The index skips the second of a pair,
    // so four backslashes become two and not one.
    for (std::size_t i = 0; i < exec.size(); ++i) unescaped += exec[i] == '\\' && i + 1 < exec.size() && exec[i + 1] == '\\' ? exec[++i] : exec[i];
    const std::optional<QStringList> words = window::ExecArguments(QString::fromStdString(unescaped), "/tmp/f.txt");
    ASSERT_TRUE(words);
    // The odd path has to come back as a single word with its space, quotes, $ and % intact, and
    // the opened file takes the place of the field code at the end.
    EXPECT_EQ(*words, (QStringList{QString::fromStdString(odd), "--program", "/opt/o strel/ostrel", "/tmp/f.txt"}));
    EXPECT_EQ(Line(entry, "Type"), "Application");
}

struct DropletSaving : ::testing::Test {
    testsupport::TempHome home;
    // Has no suffix on purpose: SaveDroplet appends ".desktop", and the entry's Name is the last
    // part without it.
    std::string entry = home.path() + "/Desktop/Work uploads";
    // Gives the same valid request each time, with the same number as its last value; tests change
    // single fields of it. It also creates the Desktop folder that the entry goes into.
    dropletsave::SaveRequest Request(const std::string& templatePath) {
        std::filesystem::create_directories(home.path() + "/Desktop");
        return {templatePath, OSTREL_PROGRAM, entry, kServerURI, "/in/box", 1766620800};
    }
    std::string MakeTemplate(int markers) {
        const std::string path = home.path() + "/template";
        std::string bytes(2000, 'x');
        // Markers start at 100, 700, 1300 and 1900 in the 2000 bytes. A fifth would start at 2500,
        // past the end, and make replace throw.
        for (int i = 0; i < markers; ++i) bytes.replace(100 + 600 * i, droplet::kMarkerLength, droplet::Marker());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

TEST_F(DropletSaving, TheEntryStartsACopyOfTheHelperThatCarriesTheIndexName) {
    std::string why;
    const std::optional<dropletsave::Saved> saved = dropletsave::SaveDroplet(Request(kHelper), &why);
    ASSERT_TRUE(saved) << why;
    EXPECT_EQ(saved->entryPath, entry + ".desktop");
    const std::string text = ReadAll(saved->entryPath);
    EXPECT_EQ(Line(text, "Type"), "Application");
    EXPECT_EQ(Line(text, "Name"), "Work uploads");
    EXPECT_EQ(Line(text, "Exec"), saved->copyPath + " --program " + OSTREL_PROGRAM + " %F");
    EXPECT_TRUE(droplet::CheckIndexName(saved->indexName));
    // The copy holds the name where the template has its marker, and no marker.
    const std::string copy = ReadAll(saved->copyPath);
    const std::string helper = ReadAll(kHelper);
    // The name is written over the marker's slot in place. A change in length would shift
    // everything behind it in the program file.
    ASSERT_EQ(copy.size(), helper.size());
    // The offset comes from the template, because the copy no longer has a marker to search for.
    const std::size_t at = helper.find(droplet::Marker());
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(copy.find(droplet::Marker()), std::string::npos);
    // Compares the whole slot and not just the name, so what fills the rest of it is checked too.
    EXPECT_EQ(copy.substr(at, droplet::kSlotBytes), droplet::WidenedSlot(saved->indexName));
    const auto entryOfIndex = NAppHelp::LoadDropletEntry(plat::UString::FromUTF8(saved->indexName).value());
    ASSERT_TRUE(entryOfIndex);
    EXPECT_EQ(entryOfIndex->objectId.ToUTF8(), kServerURI);
    EXPECT_EQ(entryOfIndex->folder.ToUTF8(), "/in/box");
}

TEST_F(DropletSaving, TwoDropletsSavedInOneSecondGetNamesOfTheirOwn) {
    std::string why;
    const auto first = dropletsave::SaveDroplet(Request(kHelper), &why);
    ASSERT_TRUE(first) << why;
    // Carries the same last value as the first request, so a name made from that value alone would
    // be the same for both.
    dropletsave::SaveRequest second = Request(kHelper);
    second.entryPath = home.path() + "/Desktop/Other.desktop";
    second.objectURI = "x-ostrel://Bookmarks/Server/8";
    const auto other = dropletsave::SaveDroplet(second, &why);
    ASSERT_TRUE(other) << why;
    EXPECT_NE(first->indexName, other->indexName);
    // Read after the second save, which would have replaced this entry had the names been equal.
    EXPECT_EQ(NAppHelp::LoadDropletEntry(plat::UString::FromUTF8(first->indexName).value())->objectId.ToUTF8(),
              kServerURI) << "the first droplet still names its own server";
}

TEST_F(DropletSaving, ATemplateWithoutItsMarkerOrWithTwoIsRefused) {
    for (const int markers : {0, 2}) {
        std::string why;
        EXPECT_FALSE(dropletsave::SaveDroplet(Request(MakeTemplate(markers)), &why)) << markers;
        EXPECT_NE(why.find(markers == 0 ? "has no marker" : "more than one marker"), std::string::npos) << why;
        // A refusal must come before anything is put on the desktop, or an entry would be left
        // that starts nothing useful.
        EXPECT_FALSE(std::filesystem::exists(entry + ".desktop")) << markers;
    }
    std::string why;
    // The real helper is a good template, so the empty URI is the only reason left to refuse.
    dropletsave::SaveRequest request = Request(kHelper);
    request.objectURI.clear();
    EXPECT_FALSE(dropletsave::SaveDroplet(request, &why)) << "a server not in the address book";
}

// ---- The copy, run as the desktop runs the entry

int Argc = 1;
char Arg0[] = "test";
// Kept outside the fixture because QCoreApplication goes on using argc and argv for as long as it
// lives.
char* Argv[] = {Arg0, nullptr};

// The server holds the clock and its handler appends to `received`, so both stand before it and
// outlive it.
struct DropletRun : DropletSaving {
    QCoreApplication app{Argc, Argv};
    seams::ManualScheduler clock;
    std::vector<appevent::Event> received;
    EventServer server{clock, [this](const appevent::Event& event) {
                           received.push_back(event);
                           return event.eventId == dropletcmd::kVersion ? dropletcmd::VersionReply()
                                                                        : appevent::Event{};
                       }};
    // Runs the program with the arguments while serving the socket; its exit code.
    int Run(std::vector<std::string> arguments, std::string* output = nullptr) {
        std::vector<char*> argv;
        // These pointers lead into the strings of `arguments`, taken by value so that they are
        // writable and stay in place until the spawn.
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        const std::string out = home.path() + "/out.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, (out + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t child = 0;
        EXPECT_EQ(posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        int status = -1;
        // A blocking wait would deadlock: the child waits for a reply that only this thread's
        // event loop can send. So the loop turns and WNOHANG merely looks whether the child has
        // ended.
        testsupport::WaitFor([&] {
            QCoreApplication::processEvents();
            return waitpid(child, &status, WNOHANG) == child;
        }, 30.0);
        // Standard output comes first and errors after it, so an exact comparison also shows that
        // nothing was written to stderr.
        if (output) *output = ReadAll(out) + ReadAll(out + ".err");
        // A child ended by a signal gives -1, as does one still running after the wait, because
        // `status` is then still -1 and does not read as an exit.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(DropletRun, DroppedFilesGoToTheProgramWithTheIndexNameAndOpeningItAsksForTheFolder) {
    std::string why;
    ASSERT_TRUE(server.Listen(eventsocket::SocketPath(), &why)) << why;
    const auto saved = dropletsave::SaveDroplet(Request(kHelper), &why);
    ASSERT_TRUE(saved) << why;
    // The space in the second name shows that a path arrives as one element and is not split.
    const std::string a = home.path() + "/a.txt", b = home.path() + "/b c.txt";
    std::ofstream(a) << "a";
    std::ofstream(b) << "b";
    ASSERT_EQ(Run({saved->copyPath, "--program", OSTREL_PROGRAM, a, b}), 0);
    // Without files the same command line asks for the folder: received[1] is a browse where
    // received[0] is an upload.
    ASSERT_EQ(Run({saved->copyPath, "--program", OSTREL_PROGRAM}), 0);
    std::string version;
    ASSERT_EQ(Run({saved->copyPath, "--version"}, &version), 0);
    EXPECT_EQ(version, "2.0\n");
    ASSERT_EQ(received.size(), 3u);
    const auto upload = dropletcmd::ReadArguments(received[0]);
    EXPECT_EQ(received[0].eventId, dropletcmd::kUpload);
    ASSERT_TRUE(upload && upload->elements);
    EXPECT_EQ(*upload->elements, (std::vector<std::string>{a, b}));
    EXPECT_EQ(upload->index, saved->indexName);
    EXPECT_EQ(dropletcmd::AnalizeRecivedCommand(&*upload), 0);
    EXPECT_EQ(received[1].eventId, dropletcmd::kBrowse);
    EXPECT_EQ(received[2].eventId, dropletcmd::kVersion);
}

TEST_F(DropletRun, ADamagedCopyOrTheTemplateItselfIsRefusedAndSendsNothing) {
    std::string why;
    ASSERT_TRUE(server.Listen(eventsocket::SocketPath(), &why)) << why;
    const auto saved = dropletsave::SaveDroplet(Request(kHelper), &why);
    ASSERT_TRUE(saved) << why;
    // One character of the name changed in the copy.
    std::string bytes = ReadAll(saved->copyPath);
    // Searches only for the part of the slot that holds the name, two bytes for each character.
    const std::size_t at = bytes.find(droplet::WidenedSlot(saved->indexName).substr(0, 2 * saved->indexName.size()));
    ASSERT_NE(at, std::string::npos);
    // Byte 12 belongs to the character at index 6. Swapping '1' and '2', or writing '1' over
    // anything else, makes sure that it changes.
    bytes[at + 12] = bytes[at + 12] == '1' ? '2' : '1';
    // Truncating the existing file keeps its mode, so the copy can still be executed.
    std::ofstream(saved->copyPath, std::ios::binary | std::ios::trunc) << bytes;
    std::string said;
    EXPECT_EQ(Run({saved->copyPath, home.path() + "/a.txt"}, &said), 2);
    EXPECT_NE(said.find("refused"), std::string::npos) << said;
    // The template still has its marker where a copy has its name, so it ends with the same exit
    // code 2.
    EXPECT_EQ(Run({kHelper, home.path() + "/a.txt"}, &said), 2) << "the template is no droplet";
    EXPECT_TRUE(received.empty());
}

}  // namespace
