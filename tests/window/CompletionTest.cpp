// The ends of listing, navigation, transfer and file commands on scripted
// engines: what a failed folder change does to the history, a path that
// names a file, renames in place, new folders, a refused listing's message,
// the notice and sound after transfers, a failed delete's message, and the
// requester of a permission change.
#include "WindowFixture.h"

#include <stdlib.h>

#include <fstream>

#include "browser/NBackFwd.h"
#include "engine/Questions.h"
#include "browser/NFileBrowserRow.h"
#include "platform/UserDefaults.h"
#include "services/NPrefs.h"
#include "FakeInfoRequester.h"
#include "window/InfoCommands.h"
#include "support/LocalFolders.h"

namespace {

using namespace windowtest;
using window::SCommandParam;

// Drives scripted engines through the window layer and checks the chain of engine commands each
// request leads to. The fixture adds a throwaway preferences store and a fake sound to the shared
// window fixture. A test scripts a refusal or holds a command, starts it on the right pane, waits
// until the pane is idle, then compares the commands run with the pane's state and the sheets
// asked. Tests that must look at the pane in mid-command use hold and release by hand; the others
// go through the helper that runs a command to its end.
class Completion : public WindowFixture {
protected:
    Completion() {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string. The folder name is kept only when the call succeeds.
        std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-prefs-XXXXXX").string();
        if (mkdtemp(pattern.data())) prefsFolder = pattern;
        defaults = std::make_unique<plat::UserDefaults>(prefsFolder + "/Defaults.plist");
        prefs = std::make_unique<NPrefs>(*defaults);
    }
    ~Completion() override {
        // The preferences were built on the defaults object, so they go first, and both go before
        // their folder is deleted. The error_code form of remove_all reports a failure in its
        // argument instead of throwing out of a destructor.
        prefs.reset();
        defaults.reset();
        std::error_code ignored;
        std::filesystem::remove_all(prefsFolder, ignored);
    }
    // Reads the command list of the newest engine and drops the first entries, as counted before
    // the command began. The clamp matters when that list is shorter than the count, as it can be
    // once a reconnect has made a new engine: a count of 5 against 3 commands gives an empty
    // result instead of an iterator past the end.
    std::vector<int> RanAfter(std::size_t first) const {
        const std::vector<int> ran = factory.made.back()->Ran();
        return std::vector<int>(ran.begin() + long(std::min(first, ran.size())), ran.end());
    }
    // Runs one command on the connected right pane to its end; the commands the engine ran for it.
    std::vector<int> Run(int command, const SCommandParam& param) {
        // The count is taken before the command starts, so the result holds the command and its
        // follow-ups and nothing earlier: a folder change returns {cmdCwd, cmdList}.
        const std::size_t before = Engine().Ran().size();
        // EXPECT, not ASSERT, because a gtest ASSERT can't be used in a function that returns a
        // value. A refused start is therefore recorded as a failure and the waits below still run.
        EXPECT_TRUE(layer->BeginAsyncCommand(command, param, right.get())) << command;
        // Both conditions are needed: a pane with no current command proves nothing until the
        // engine's list has grown. The idle wait after it lets the follow-up commands finish
        // before the list is read.
        EXPECT_TRUE(WaitFor([&] { return Engine().Ran().size() > before && right->AsyncCommand() == 0; }));
        EXPECT_TRUE(WaitIdle());
        return RanAfter(before);
    }
    // Builds the list that file commands take here: the first entry carries the folder,
    // "/home/user", and the second the item itself. The casts give the null date argument a
    // definite pointer type.
    static SCommandParam OneItem(const char* name) {
        auto list = std::make_shared<CFileInfoList>();
        list->Add(new FileInfoClass("/home/user", 0, 0, static_cast<const plat::UTCDateTime*>(nullptr), nullptr,
                                    nullptr, nullptr));
        list->Add(new FileInfoClass(name, 0, 0, static_cast<const plat::UTCDateTime*>(nullptr), nullptr, nullptr,
                                    nullptr));
        SCommandParam param;
        param.list = list;
        return param;
    }

    std::string prefsFolder;
    std::unique_ptr<plat::UserDefaults> defaults;
    std::unique_ptr<NPrefs> prefs;
    // Used only by the transfer test, which builds a layer of its own around it.
    seams::FakeSound sound;
};

TEST_F(Completion, AFailedFolderChangeLeavesTheHistoryAndListsTheCurrentFolderAgain) {
    ASSERT_TRUE(ConnectAndList(Record()));
    browser::NBackFwd& history = right->History();
    // "/gone" sits between two good folders, so the check below shows that the failed path is
    // taken out from wherever it stands in the history, not just from its end.
    for (const char* path : {"/home/user", "/gone", "/home/user/beta"}) history.AddPath(path);
    // The scripted refusal is used up by one run: the second cmdCwd in this test opens its folder
    // normally.
    Engine().FailWithReply(cmdCwd, FtpReplyErr, 550, "Failed to change directory.");
    EXPECT_EQ(Run(cmdCwd, SCommandParam::Texts({"/gone"})), (std::vector<int>{cmdCwd, cmdList}));
    std::vector<QString> back;
    for (const auto& entry : history.BackStack()) back.push_back(entry.pPath());
    EXPECT_EQ(std::count(back.begin(), back.end(), QString("/gone")), 0);
    EXPECT_EQ(right->RemotePath(), QString("/home/user"));
    // A folder that opens lists itself and stays.
    EXPECT_EQ(Run(cmdCwd, SCommandParam::Texts({"/home/user/beta"})), (std::vector<int>{cmdCwd, cmdList}));
    EXPECT_EQ(right->RemotePath(), QString("/home/user/beta"));
}

// Here the folder change succeeds and the listing after it is refused, so the pane is already in a
// folder it can't show. The recorded historyChosen signals tell whether the answer to the alert
// sent it back.
TEST_F(Completion, OKOnAFailedListingsAlertGoesBackInTheHistoryAndCancelStays) {
    ASSERT_TRUE(ConnectAndList(Record()));
    std::vector<QString> replayed;
    QObject::connect(right.get(), &browser::NFileBrowser::historyChosen,
                     [&](const browser::NBackFwdObject& entry) { replayed.push_back(entry.pPath()); });
    right->History().AddPath("/home/user");
    Engine().FailWithReply(cmdList, FtpReplyErr, 550, "Permission denied.");
    EXPECT_EQ(Run(cmdCwd, SCommandParam::Texts({"/srv/shut"})), (std::vector<int>{cmdCwd, cmdList}));
    ASSERT_EQ(face.asked.size(), 1u);
    EXPECT_EQ(face.asked[0].title, QString("MsgNoList"));
    // Nothing may be replayed while the alert is still open; the move back waits for its answer.
    EXPECT_TRUE(replayed.empty());
    // The alert offers the choice its answer makes: OK goes back, Cancel stays.
    EXPECT_EQ(face.asked[0].buttons, question::kMaskOkCancel);
    ASSERT_TRUE(face.answerNext(seams::SheetAnswer{seams::kSheetOK, {}, {}, false, {}}));
    EXPECT_EQ(replayed, std::vector<QString>{"/home/user"});

    replayed.clear();
    // The entry is added again so that there is somewhere to go back to. An empty replay list can
    // then only come from the Cancel answer.
    right->History().AddPath("/home/user");
    Engine().FailWithReply(cmdList, FtpReplyErr, 550, "Permission denied.");
    EXPECT_EQ(Run(cmdCwd, SCommandParam::Texts({"/srv/shut"})), (std::vector<int>{cmdCwd, cmdList}));
    // The list of asked sheets keeps those already answered, so the second alert brings it to two.
    ASSERT_EQ(face.asked.size(), 2u);
    ASSERT_TRUE(face.answerNext(seams::SheetAnswer{seams::kSheetCancel, {}, {}, false, {}}));
    EXPECT_TRUE(replayed.empty()) << "Cancel leaves the pane where it is";
}

TEST_F(Completion, TheFolderTheServerReportsLosesOnlyATrailingSeparatorThatIsNoDriveRoot) {
    ASSERT_TRUE(ConnectAndList(Record()));
    // In "D:\data\" and "/srv/site/" the last separator is only an ending and is dropped. In "C:\"
    // and "/" it is the root itself, and without it the path would no longer name the root folder.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\", "C:\\"}, {"D:\\data\\", "D:\\data"}, {"/srv/site/", "/srv/site"}, {"/", "/"},
    };
    for (const auto& [reported, shown] : cases) {
        EXPECT_EQ(Run(cmdCwdPwd, SCommandParam::Texts({reported})).front(), cmdCwdPwd) << reported;
        EXPECT_EQ(right->RemotePath(), QString::fromLatin1(shown)) << reported;
    }
}

TEST_F(Completion, ARecordsLocalFolderOpensInTheLocalPaneAtTheLogIn) {
    const std::string own = localFolder + "/site-copy";
    std::filesystem::create_directory(own);
    CServerInfo record = Record();
    record.local = plat::FSSpec{1, own};
    record.localset = true;
    ASSERT_TRUE(ConnectAndList(record));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(left->CurrentDirSpec().path, own);
    // Guards the next line, since back() on an empty stack is undefined.
    ASSERT_FALSE(left->History().BackStack().empty());
    EXPECT_EQ(left->History().BackStack().back().pPath(), QString::fromStdString(own));
    // Without the switch the local pane stays where it is.
    ASSERT_TRUE(left->ShowLocalFolder(plat::FSSpec{1, localFolder}));
    // The record still names the site-copy folder, so the switch alone decides whether the local
    // pane moves.
    record.localset = false;
    ASSERT_TRUE(ConnectAndList(record));
    EXPECT_EQ(left->CurrentDirSpec().path, localFolder);
}

TEST_F(Completion, TheRateAndTimeLeftGoWhenTheCommandEndsButNotForTheKeepAlive) {
    ASSERT_TRUE(ConnectAndList(Record()));
    // The second value tells whether the command's end clears the two texts. They are set afresh
    // in each pass, so one case can't pass on what the other left behind.
    const std::pair<int, bool> cases[] = {{cmdList, true}, {cmdNoop, false}};
    for (const auto& [command, cleared] : cases) {
        right->ShowRate("1.0 MB/s");
        right->ShowTimeLeft("00:10");
        EXPECT_EQ(Run(command, SCommandParam::None()).front(), command);
        EXPECT_EQ(right->Status().rateText.isEmpty(), cleared) << command;
        EXPECT_EQ(right->Status().timeText.isEmpty(), cleared) << command;
    }
}

TEST_F(Completion, TheAlertOfAFolderThatCannotBeOpenedNamesIt) {
    ASSERT_TRUE(ConnectAndList(Record()));
    // The first placeholder takes the folder that was asked for and the second the server's reply
    // text, so their order in this string matters to the message expected below.
    strings.texts["MsgCwdFailed"] = "Folder %@: %@";
    Engine().FailWithReply(cmdCwd, FtpReplyErr, 550, "Failed to change directory.");
    EXPECT_EQ(Run(cmdCwd, SCommandParam::Texts({"/home/user/gone"})).front(), cmdCwd);
    ASSERT_EQ(face.asked.size(), 1u);
    EXPECT_EQ(face.asked[0].message.toStdString(), "Folder /home/user/gone: Failed to change directory.");
}

TEST_F(Completion, APathToAFileOpensItsFolderWithTheFileSelected) {
    CServerInfo record = Record();
    record.remote = CString(plat::UString::Lit("/srv/site/alpha.txt"));
    // The "." marks the remote path as one that may end in a file name. When cmdCwd2 is refused
    // with 550, "/srv/site/alpha.txt" is split: cmdCwd opens "/srv/site" and "alpha.txt" is
    // selected once the listing is in.
    record.acc = ".";
    // The refusal has to be scripted through the factory because cmdCwd2 already runs inside
    // ConnectAndList, before the test could reach the new engine.
    factory.prepare = [](ScriptedEngine& engine) {
        engine.FailWithReply(cmdCwd2, FtpReplyErr, 550, "Failed to change directory.");
    };
    ASSERT_TRUE(ConnectAndList(record));
    EXPECT_EQ(Engine().Ran(), (std::vector<int>{cmdConnect, cmdLogin, cmdCwd2, cmdCwd, cmdList}));
    EXPECT_EQ(right->RemotePath(), QString("/srv/site"));
    ASSERT_NE(right->SelectedRow(), nullptr);
    EXPECT_EQ(right->SelectedRow()->iName, QString("alpha.txt"));
    EXPECT_TRUE(face.asked.empty());  // a file named is no error
    // The mark is spent: never the account of a later log-in, nor a name to select after every change.
    EXPECT_EQ(right->ConnectInfo().acc.str(), "");
}

TEST_F(Completion, AFolderChangeOfTheFirstKindListsWhatItOpenedUnlessTheReplySaysItIsNoFolder) {
    struct Case {
        int replyCode;
        std::vector<int> ran;
    } cases[] = {
        {0, {cmdConnect, cmdLogin, cmdCwd2, cmdList}},        // it opened
        {450, {cmdConnect, cmdLogin, cmdCwd2, cmdList}},      // a passing refusal: the current folder is listed
        {550, {cmdConnect, cmdLogin, cmdCwd2, cmdCwd, cmdList}},  // a file: its folder is opened
    };
    for (const Case& c : cases) {
        CServerInfo record = Record();
        record.remote = CString(plat::UString::Lit("/srv/site/alpha.txt"));
        record.acc = ".";
        // Copied into a local that the closure captures by value, because the closure stays in the
        // factory after this pass of the loop.
        const int code = c.replyCode;
        factory.prepare = [code](ScriptedEngine& engine) {
            if (code) engine.FailWithReply(cmdCwd2, FtpReplyErr, code, "No.");
        };
        ASSERT_TRUE(ConnectAndList(record)) << code;
        EXPECT_EQ(Engine().Ran(), c.ran) << code;
        // Listing the folder it opened spends the item marker.
        if (code != 550) {
            EXPECT_EQ(right->ConnectInfo().acc.str(), "") << code;
        }
    }
}

// The short chain {cmdRename} means the row was renamed without asking the server. A VMS path
// type, a pane marked for listing again or a failed rename each add cmdList, which restores the
// truth from the server.
TEST_F(Completion, ARenameUpdatesTheNamesInPlaceExceptOnVmsOrWhenTheFolderIsToBeListedAgain) {
    struct Case {
        ESrvTypes pathType;
        bool needRefresh;
        bool fails;
        std::vector<int> ran;
    } cases[] = {
        {kSrvTypeUnix, false, false, {cmdRename}},
        {kSrvTypeVMS, false, false, {cmdRename, cmdList}},
        {kSrvTypeUnix, true, false, {cmdRename, cmdList}},
        {kSrvTypeUnix, false, true, {cmdRename, cmdList}},
    };
    ASSERT_TRUE(ConnectAndList(Record()));
    for (const Case& c : cases) {
        // An earlier pass may have left the row as gamma.txt or the engine on VMS paths. Going
        // back to Unix and listing again brings alpha.txt back for this case.
        Engine().SetPathType(kSrvTypeUnix);
        Run(cmdList, SCommandParam::None());
        browser::NFileBrowserRow* row = right->GetRowNamed("alpha.txt");
        ASSERT_NE(row, nullptr);
        // The in-place edit renamed the entry; the row shows it after the rename.
        row->iItemID->displayName = CString(plat::UString::Lit("gamma.txt"));
        Engine().SetPathType(c.pathType);
        right->SetRelistMark(c.needRefresh);
        if (c.fails) Engine().Fail(cmdRename, FtpReplyErr);
        // The command still carries the old name, while the new one is already in the entry's
        // display name. The pane needs both to find the row and relabel it.
        EXPECT_EQ(Run(cmdRename, OneItem("alpha.txt")), c.ran) << c.pathType << c.needRefresh << c.fails;
        if (c.ran.size() == 1) {
            EXPECT_NE(right->GetRowNamed("gamma.txt"), nullptr);
            EXPECT_EQ(right->GetRowNamed("alpha.txt"), nullptr);
        } else {
            // The new listing (from the scripted server) shows the old name again.
            EXPECT_NE(right->GetRowNamed("alpha.txt"), nullptr);
        }
        // The mark is spent in every case, including the failed rename, so it can't cause another
        // listing after some later command.
        EXPECT_FALSE(right->RelistMark());
    }
}

TEST_F(Completion, AFolderChangeWhoseCachedListingIsShownOnlyLearnsTheFolder) {
    struct Case {
        bool shortcut;  // the client knows its folder after the change
        std::vector<int> ran;
    } cases[] = {{true, {cmdCwd}}, {false, {cmdCwd, cmdPwd}}};
    ASSERT_TRUE(ConnectAndList(Record()));
    for (const Case& c : cases) {
        const std::size_t before = Engine().Ran().size();
        // The change is held so that the cached listing can be reported while the command is still
        // under way. That report is what keeps cmdList out of the chain when the command ends.
        Engine().Hold(cmdCwd);
        ASSERT_EQ(layer->BeginAsyncCommand(cmdCwd, std::string("/home/user/beta"), right.get()), browser::EBegin::kBegun);
        layer->CachedListingShown(right.get());
        Engine().SetFolderOptimization(c.shortcut);
        Engine().Open(cmdCwd);
        // The pane can be without a command between cmdCwd and cmdPwd, so the wait also asks for
        // the full expected number of commands.
        ASSERT_TRUE(WaitFor([&] { return right->AsyncCommand() == 0 && Engine().Ran().size() >= before + c.ran.size(); }));
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(RanAfter(before), c.ran) << c.shortcut;
        EXPECT_EQ(right->RemotePath(), QString("/home/user/beta")) << c.shortcut;
        EXPECT_FALSE(right->Locked());
        // Back where it started for the next case.
        Engine().SetCurrentFolder("/home/user");
        Run(cmdList, SCommandParam::None());
    }
}

TEST_F(Completion, AFolderChangeOnADosServerShowsTheDriveLetter) {
    struct Case {
        ESrvTypes pathType;
        // A letter needs both a DOS path type and a path that starts with a drive: "D:\data" gives
        // "D", "\data" names no drive, and "/d:x" has a colon but is a Unix path.
        const char* folder;
        const char* letter;
    } cases[] = {{kSrvTypeDOS, "D:\\data", "D"}, {kSrvTypeDOS, "\\data", ""}, {kSrvTypeUnix, "/d:x", ""}};
    for (const Case& c : cases) {
        CServerInfo record = Record();
        record.remote = CString(plat::UString::Lit(c.folder));
        const ESrvTypes type = c.pathType;
        factory.prepare = [type](ScriptedEngine& engine) { engine.SetPathType(type); };
        ASSERT_TRUE(ConnectAndList(record)) << c.folder;
        EXPECT_EQ(layer->StateOf(right.get()).driveLetter, QString(c.letter)) << c.folder;
    }
}

TEST_F(Completion, ANewFolderAndTheParentFolderListTheFolderAgain) {
    ASSERT_TRUE(ConnectAndList(Record()));
    EXPECT_EQ(Run(cmdMkd, SCommandParam::Texts({"new"})), (std::vector<int>{cmdMkd, cmdList}));
    EXPECT_EQ(Run(cmdCdup, SCommandParam::None()), (std::vector<int>{cmdCdup, cmdList}));
}

TEST_F(Completion, AListingRefusedByTheServerSaysSoWithItsReplyAndDisconnects) {
    // Only the message with a placeholder gets a text. With an empty reply there is nothing to
    // fill in, so the plain message is used, and it appears as its key, "MsgNoList".
    strings.texts["MsgNoList2"] = "No listing: %@";
    struct Case {
        std::string reply;
        QString shown;
    } cases[] = {
        {"Service not available.", "No listing: Service not available."},
        {"", "MsgNoList"},
    };
    for (const Case& c : cases) {
        face.asked.clear();
        ASSERT_TRUE(ConnectAndList(Record()));
        Engine().FailWithReply(cmdList, FtpConnErr, 421, c.reply);
        ASSERT_TRUE(layer->BeginAsyncCommand(cmdList, SCommandParam::None(), right.get()));
        // The connection error ends with the pane turned local, so that is the end to wait for
        // here, not just the end of the command.
        ASSERT_TRUE(WaitFor([&] { return right->Type() == browser::kPaneLocal; }));
        ASSERT_TRUE(WaitIdle());
        std::vector<QString> messages;
        for (const auto& asked : face.asked) messages.push_back(asked.message);
        EXPECT_NE(std::find(messages.begin(), messages.end(), c.shown), messages.end())
            << c.reply << " | " << QStringList(messages.begin(), messages.end()).join(" | ").toStdString();
        EXPECT_TRUE(right->RemotePath().isEmpty());
    }
}

TEST_F(Completion, ATransferEndsWithItsNoticeOnlyBehindOtherWindowsAndItsSoundWhateverTheResult) {
    prefs->SetBeepWhenDone(true);
    settings.setValue("notifTransfer2", plat::Value(true));
    // The layer's front-window callback captures this by reference, so each case changes the
    // answer by assignment without building another layer.
    bool inFront = false;
    // The fixture's layer has no sound or front state: one that has.
    layer->ForgetPane(left.get());
    layer->ForgetPane(right.get());
    layer = std::make_unique<window::MainWndFtp>(window::MainWndFtp::Environment{
        face, clock, factory, strings, settings, notifications, sound, services.window, [](bool) {},
        [](const CServerInfo&) {}, [](const CServerInfo&) {}, [](const CServerInfo&) {}, [&] { return inFront; }});
    // Both panes were detached from the old layer before it was replaced; from here the new one
    // serves them.
    layer->SetPanes(left.get(), right.get());
    struct Case {
        int command;
        bool front;
        bool fails;
        const char* notice;  // null: none
    } cases[] = {
        {cmdGetFiles, false, false, "Download finished"},
        {cmdPutFiles, false, false, "Upload finished"},
        {cmdGetFiles, true, false, nullptr},
        {cmdPutFiles, false, true, nullptr},
    };
    ASSERT_TRUE(ConnectAndList(Record()));
    for (const Case& c : cases) {
        notifications.names.clear();
        // The fake counts beeps across all cases, so each case compares with the count before it.
        // The beep comes even in front and after a failure, while the notice needs a success
        // behind other windows.
        const int beeps = sound.beeps;
        inFront = c.front;
        if (c.fails) Engine().Fail(c.command, FtpReplyErr);
        EXPECT_EQ(Run(c.command, OneItem("alpha.txt")), (std::vector<int>{c.command})) << c.command;
        EXPECT_EQ(sound.beeps, beeps + 1) << c.command;
        if (c.notice) {
            EXPECT_EQ(notifications.names, QStringList{c.notice}) << c.command;
        } else {
            EXPECT_TRUE(notifications.names.isEmpty()) << c.command;
        }
    }
    // A pane whose folder the transfer changed lists it again.
    right->SetRelistMark(true);
    EXPECT_EQ(Run(cmdPutFiles, OneItem("alpha.txt")), (std::vector<int>{cmdPutFiles, cmdList}));
}

TEST_F(Completion, ADownloadShowsWhatItWroteInTheLocalPaneBeside) {
    ASSERT_TRUE(ConnectAndList(Record()));
    Engine().Hold(cmdGetFiles);
    ASSERT_TRUE(layer->BeginAsyncCommand(cmdGetFiles, OneItem("alpha.txt"), right.get()));
    // Written while the download is held, so the file exists before the command's end makes the
    // local pane look again. The temporary stream closes at the end of this statement, which
    // flushes the text to disk.
    std::ofstream(localFolder + "/alpha.txt") << "downloaded";
    Engine().Open(cmdGetFiles);
    ASSERT_TRUE(WaitFor([&] { return right->AsyncCommand() == 0; }));
    ASSERT_TRUE(WaitIdle());
    // The local listing arrives on its own schedule after the command has ended, so the row can't
    // be looked up before this wait.
    ASSERT_TRUE(testsupport::WaitForLocalFolders({left.get()}));
    EXPECT_NE(left->GetRowNamed("alpha.txt"), nullptr);
}

// Idle sleep waits while a pane transfers: the mark goes up at the start and down at the end.
TEST_F(Completion, APanesTransferHoldsOffIdleSleepUntilItEnds) {
    ASSERT_TRUE(ConnectAndList(Record()));
    ASSERT_TRUE(services.busyMarks.empty()) << "connecting and listing are no transfers";
    // Holding the transfer makes the time between the two marks visible; otherwise both could be
    // there by the first check.
    Engine().Hold(cmdGetFiles);
    ASSERT_TRUE(layer->BeginAsyncCommand(cmdGetFiles, OneItem("alpha.txt"), right.get()));
    EXPECT_EQ(services.busyMarks, std::vector<bool>{true});
    Engine().Open(cmdGetFiles);
    ASSERT_TRUE(WaitFor([&] { return right->AsyncCommand() == 0; }));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(services.busyMarks, (std::vector<bool>{true, false}));
}

TEST_F(Completion, AFailedDeleteSaysSoUnlessThePersonRefusedAndNeverListsAgain) {
    strings.texts["MsgCantRmFD"] = "Not removed: %@";
    ASSERT_TRUE(ConnectAndList(Record()));
    struct Case {
        ZOvaError error;
        bool message;
    } cases[] = {{FtpReplyErr, true}, {FtpUserErr, false}, {FtpNoErr, false}};
    for (const Case& c : cases) {
        face.asked.clear();
        // The mark would make other commands list the folder again. It is set here to show that a
        // delete ignores it, whether it succeeds, fails or is refused by the person.
        right->SetRelistMark(true);
        if (c.error != FtpNoErr) Engine().Fail(cmdRemoveFiles, c.error);
        EXPECT_EQ(Run(cmdRemoveFiles, OneItem("alpha.txt")), (std::vector<int>{cmdRemoveFiles})) << c.error;
        bool shown = false;
        for (const auto& asked : face.asked) shown = shown || asked.message.startsWith("Not removed: ");
        EXPECT_EQ(shown, c.message) << c.error;
    }
}

TEST_F(Completion, APermissionChangeTellsItsRequesterAndListsOnlyTheFolderShown) {
    ASSERT_TRUE(ConnectAndList(Record()));
    struct Case {
        QString superPath;
        bool recurse;
        bool relists;
    } cases[] = {
        {"/home/user", false, true},
        {"/home/user/beta", false, false},
        {"/home/user/beta", true, true},  // a recursive change lists again whatever it touched
    };
    for (const Case& c : cases) {
        FakeInfoRequester requester;
        requester.superPath = c.superPath;
        const std::size_t before = Engine().Ran().size();
        // The pane shows "/home/user". Changing "/home/user/x" touches that folder and lists it
        // again; changing "/home/user/beta/x" does not, unless the change is recursive.
        ASSERT_TRUE(layer->Info().ChangeRemPerm(&requester, c.superPath.toStdString() + "/x", "644", c.recurse, right.get()));
        // One at a time.
        FakeInfoRequester other;
        EXPECT_FALSE(layer->Info().ChangeRemPerm(&other, "/y", "600", false, right.get()));
        ASSERT_TRUE(WaitFor([&] { return Engine().Ran().size() > before && right->AsyncCommand() == 0; }));
        ASSERT_TRUE(WaitIdle());
        // The pair reads as succeeded, then stopped. One entry means the requester was told
        // exactly once; the refused second requester is told nothing.
        EXPECT_EQ(requester.perms, (std::vector<std::pair<bool, bool>>{{true, false}}));
        EXPECT_TRUE(other.perms.empty());
        const std::vector<int> expected = c.relists ? std::vector<int>{cmdChangePerm, cmdList}
                                                    : std::vector<int>{cmdChangePerm};
        EXPECT_EQ(RanAfter(before), expected) << c.superPath.toStdString() << c.recurse;
        EXPECT_EQ(layer->StateOf(right.get()).infoPerm, nullptr);
    }
}

// A size or permission command the busy engine refuses leaves the pane as it
// was: no counting mark on the row, no re-list mark.
TEST_F(Completion, ARefusedSizeOrPermissionCommandLeavesNoMarkBehind) {
    ASSERT_TRUE(ConnectAndList(Record()));
    ASSERT_NE(right->GetRowNamed("beta"), nullptr);
    const QString sizeBefore = right->GetRowNamed("beta")->iSize;
    Engine().Hold(cmdPwd);
    // Given straight to the engine, so the engine is busy while the pane has no command of its
    // own.
    ASSERT_TRUE(Engine().DoCommand(cmdPwd, nullptr));
    FakeInfoRequester requester;
    requester.superPath = "/home/user";
    EXPECT_FALSE(layer->Info().CalcOneDirSize(&requester, "beta", "beta", right.get()));
    EXPECT_EQ(right->GetRowNamed("beta")->iSize, sizeBefore);
    right->SetRelistMark(false);
    // The recursive form is used because that is the one that always lists again when it runs, so
    // a mark set too early would show here.
    EXPECT_FALSE(layer->Info().ChangeRemPerm(&requester, "/home/user/x", "644", true, right.get()));
    EXPECT_FALSE(right->RelistMark());
    EXPECT_EQ(layer->StateOf(right.get()).infoPerm, nullptr);
    Engine().Open(cmdPwd);
    // The pane started nothing, so the wait is on the engine itself.
    ASSERT_TRUE(WaitFor([&] { return Engine().CommandFinished(); }));
}

TEST_F(Completion, TheMultiItemPermissionChangeCarriesItsMasksInAControlEntry) {
    ASSERT_TRUE(ConnectAndList(Record()));
    Engine().Hold(cmdChangeMultiPerm);
    FakeInfoRequester requester;
    CFileInfoList items;
    items.Add(new FileInfoClass("alpha.txt", 10, 0, static_cast<const plat::UTCDateTime*>(nullptr), nullptr, nullptr,
                                nullptr));
    // The caller's own list is changed: a control entry is put ahead of alpha.txt, so one item
    // becomes two. The list must live until the held command has ended.
    ASSERT_TRUE(layer->Info().ChangeRemPerm(&requester, &items, 0755, 022, true, right.get()));
    FileInfoClass* control = nullptr;
    int at = 0;
    ASSERT_TRUE(items.Get(control, at));
    // The first mask sits above bit 16 and the second below it: 0755 is 493, times 65536 is
    // 32309248, and 022 adds 18, giving 32309266. The cast widens the value before the shift.
    EXPECT_EQ(control->size, (std::uint64_t(0755) << 16) | 022);
    EXPECT_EQ(control->attributes, 4u);
    EXPECT_EQ(items.GetCount(), 2);
    Engine().Open(cmdChangeMultiPerm);
    ASSERT_TRUE(WaitFor([&] { return right->AsyncCommand() == 0; }));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(requester.perms.size(), 1u);
}

// A stop tells the requesters at once: the folders still counted read "-"
// and a waiting permission change ends as stopped, before the engine's
// end comes (a stop the server never answers must not leave them waiting).
TEST_F(Completion, AStopEndsTheWaitingSizeAndPermissionRequestersAtOnce) {
    ASSERT_TRUE(ConnectAndList(Record()));
    {
        // With the engine held, whatever the requester hears before the release can only come from
        // the stop itself.
        Engine().Hold(cmdFolderSize);
        FakeInfoRequester requester;
        CFileInfoList folders;
        for (const char* name : {"beta", "alpha.txt"})
            folders.Add(new FileInfoClass(name, 0, 0, static_cast<const plat::UTCDateTime*>(nullptr), nullptr,
                                          nullptr, nullptr));
        ASSERT_TRUE(layer->Info().CalcMultiDirSize(&requester, &folders, right.get()));
        ASSERT_TRUE(layer->Stop(right.get(), false));
        EXPECT_EQ(requester.sizes, (std::vector<QString>{"-", "-"}));
        EXPECT_EQ(requester.finished, 1);
        EXPECT_EQ(right->GetRowNamed("beta")->iSize, QString("-"));
        EXPECT_TRUE(layer->StateOf(right.get()).sizes.Empty());
        Engine().Open(cmdFolderSize);
        ASSERT_TRUE(WaitFor([&] { return right->AsyncCommand() == 0; }));
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(requester.sizes.size(), 2u) << "the command's end tells nothing more";
        EXPECT_EQ(requester.finished, 1);
    }
    {
        Engine().Hold(cmdChangePerm);
        FakeInfoRequester requester;
        ASSERT_TRUE(layer->Info().ChangeRemPerm(&requester, "/home/user/x", "644", false, right.get()));
        ASSERT_TRUE(layer->Stop(right.get(), false));
        // Not succeeded, but stopped. The pane's pending requester is cleared at the same moment,
        // so the late end of the command finds nobody to tell.
        EXPECT_EQ(requester.perms, (std::vector<std::pair<bool, bool>>{{false, true}}));
        EXPECT_EQ(layer->StateOf(right.get()).infoPerm, nullptr);
        Engine().Open(cmdChangePerm);
        ASSERT_TRUE(WaitFor([&] { return right->AsyncCommand() == 0; }));
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(requester.perms.size(), 1u);
    }
}

TEST_F(Completion, ASizeRequestWhileAnotherCountsIsRefusedAndLeavesTheQueue) {
    ASSERT_TRUE(ConnectAndList(Record()));
    Engine().Hold(cmdFolderSize);
    FakeInfoRequester requester;
    ASSERT_TRUE(layer->Info().CalcOneDirSize(&requester, "beta", "beta", right.get()));
    EXPECT_EQ(right->GetRowNamed("beta")->iSize, QString("CalcIndicator"));
    EXPECT_FALSE(layer->Info().CalcOneDirSize(&requester, "alpha.txt", "alpha.txt", right.get()));
    // The one entry left is the first request, for beta. The refused one for alpha.txt must be
    // taken out again, or it would wait for an answer that never comes.
    EXPECT_EQ(layer->StateOf(right.get()).sizes.Size(), 1u);
    // Gone before its answer: it is told nothing.
    layer->Info().ForgetRequester(&requester);
    Engine().Open(cmdFolderSize);
    ASSERT_TRUE(WaitFor([&] { return right->AsyncCommand() == 0; }));
    ASSERT_TRUE(WaitIdle());
    // The request was still running when its requester was forgotten. The command's end empties
    // the queue all the same, without calling the requester.
    EXPECT_TRUE(requester.sizes.empty());
    EXPECT_TRUE(layer->StateOf(right.get()).sizes.Empty());
}

// A size run the person stops ends its requester as a finished run does:
// the window that asked stops waiting, and no row keeps the counting mark.
TEST_F(Completion, AStoppedSizeRunEndsItsRequesterAndMarksTheWaitingRows) {
    ASSERT_TRUE(ConnectAndList(Record()));
    Engine().Hold(cmdFolderSize);
    FakeInfoRequester requester;
    CFileInfoList asked;
    for (const char* name : {"beta", "alpha.txt"})
        asked.Add(new FileInfoClass(name, 0, 0, static_cast<const plat::UTCDateTime*>(nullptr), nullptr, nullptr,
                                    nullptr));
    ASSERT_TRUE(layer->Info().CalcMultiDirSize(&requester, &asked, right.get()));
    ASSERT_TRUE(layer->Stop(right.get(), false));
    Engine().Open(cmdFolderSize);
    ASSERT_TRUE(WaitFor([&] { return right->AsyncCommand() == 0; }));
    ASSERT_TRUE(WaitIdle());
    // The stop answers every asked folder once, at once; the engine's late end adds nothing.
    EXPECT_EQ(requester.finished, 1);
    EXPECT_EQ(requester.sizes.size(), 2u);
    // The counting mark must be gone from the folder that was being counted, and the one still
    // waiting must read "-" as well.
    EXPECT_NE(right->GetRowNamed("beta")->iSize, QString("CalcIndicator"));
    EXPECT_EQ(right->GetRowNamed("alpha.txt")->iSize, QString("-"));
    EXPECT_TRUE(layer->StateOf(right.get()).sizes.Empty());
}

}  // namespace
