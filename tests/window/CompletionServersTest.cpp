// The ends of navigation and file commands on the real engine against the
// test vsftpd: a path naming a file opens its folder with the file selected,
// a rename shows the new name without listing the folder again, a new folder
// lists the folder, four folder sizes come one after another, and a
// permission change lists the folder only when it is the one shown.
#include "WindowFixture.h"

#include <sys/stat.h>

#include <fstream>

#include "browser/NFileBrowserRow.h"
#include "engine/FtpClient.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"
#include "FakeInfoRequester.h"
#include "services/ui/logic/QuestionLabels.h"
#include "window/InfoCommands.h"

namespace {

using namespace windowtest;
namespace fs = std::filesystem;

FileInfoClass* Entry(const std::string& name) {
    return new FileInfoClass(name.c_str(), 0, 0, static_cast<const plat::UTCDateTime*>(nullptr), nullptr, nullptr,
                             nullptr);
}

class CompletionServers : public testing::Test {
protected:
    void SetUp() override {
        OSTREL_REQUIRE_SERVER("vsftpd");
        server = *testsupport::FindTestServer("vsftpd");
        folder.emplace(server, "completion");
        ASSERT_TRUE(folder->ok()) << folder->error();
        std::string pattern = (fs::temp_directory_path() / "ostrel-completion-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        localFolder = pattern;
        panes = std::make_unique<WindowPanes>(
            services.For(face, clock, factory, strings, settings), localFolder);
        layer = panes->layer.get();
        right = panes->right.get();
    }
    void TearDown() override {
        panes.reset();
        std::error_code ignored;  // a leftover folder in /tmp harms no later test
        if (!localFolder.empty()) fs::remove_all(localFolder, ignored);
    }
    // Connects straight into `remote` (a folder, or with `item` a path naming an item).
    bool Connect(const std::string& remote, bool item = false) {
        CServerInfo record = ServerRecord(server);
        record.remote = CString(plat::UString::Lit(remote));
        if (item) record.acc = ".";
        layer->ConnectFtpClient(right, &record, window::kConnectAddressBook);
        return Settled([&] { return !right->RemotePath().isEmpty(); });
    }
    // The remote pane idle, connected and `done`.
    bool Settled(const std::function<bool()>& done) {
        return ServeUntil([&] {
            return right->AsyncCommand() == 0 && !right->Locked() && right->Type() == browser::kPaneRemote &&
                   right->ClientConnected() && done();
        });
    }
    bool Run(int command, const window::SCommandParam& param) {
        return layer->BeginAsyncCommand(command, param, right) &&
               Settled([] { return true; });
    }
    // The listing of the folder shown, for a rename's question about a taken name.
    window::SCommandParam RenameParam(const std::string& from, const std::string& to) {
        auto list = std::make_shared<CFileInfoList>();
        list->Add(Entry(from));
        list->Add(Entry(to));
        for (const auto& row : right->Nodes())
            if (row->iItemID) list->Add(new FileInfoClass(*row->iItemID));
        return window::SCommandParam{{}, list};
    }

    testsupport::TestServer server;
    std::optional<testsupport::ServerFolder> folder;
    std::string localFolder;
    seams::FakeWindowFace face;
    seams::ManualScheduler clock;
    RealEngineFactory factory;
    seams::FakeStrings strings;
    seams::FakeSettings settings;
    windowtest::LayerServices services;
    std::unique_ptr<WindowPanes> panes;
    window::MainWndFtp* layer = nullptr;
    browser::NFileBrowser* right = nullptr;
};

TEST_F(CompletionServers, APathNamingAFileOpensItsFolderWithTheFileSelected) {
    ASSERT_TRUE(folder->writeFile("docs/a.txt", "a"));
    ASSERT_TRUE(folder->writeFile("docs/wanted.txt", "w"));
    ASSERT_TRUE(folder->writeFile("docs/z.txt", "z"));
    ASSERT_TRUE(Connect(folder->remote("docs/wanted.txt"), true));
    EXPECT_EQ(right->RemotePath(), QString::fromStdString(folder->remote("docs")));
    ASSERT_NE(right->SelectedRow(), nullptr);
    EXPECT_EQ(right->SelectedRow()->iName, QString("wanted.txt"));
    EXPECT_TRUE(face.asked.empty());
}

TEST_F(CompletionServers, ARenameShowsTheNewNameWithoutListingTheFolderAgain) {
    ASSERT_TRUE(folder->writeFile("old.txt", "bytes"));
    ASSERT_TRUE(Connect(folder->remote()));
    browser::NFileBrowserRow* row = right->GetRowNamed("old.txt");
    ASSERT_NE(row, nullptr);
    // Made after the listing: only a new listing would show it.
    ASSERT_TRUE(folder->writeFile("late.txt", "late"));
    row->iItemID->displayName = CString(plat::UString::Lit("new.txt"));
    ASSERT_TRUE(Run(cmdRename, RenameParam("old.txt", "new.txt")));
    EXPECT_TRUE(fs::exists(folder->local("new.txt")));
    EXPECT_FALSE(fs::exists(folder->local("old.txt")));
    EXPECT_NE(right->GetRowNamed("new.txt"), nullptr);
    EXPECT_EQ(right->GetRowNamed("old.txt"), nullptr);
    EXPECT_EQ(right->GetRowNamed("late.txt"), nullptr);
    // A rename the server refuses lists the folder as it is.
    ASSERT_TRUE(Run(cmdRename, RenameParam("missing.txt", "other.txt")));
    EXPECT_NE(right->GetRowNamed("late.txt"), nullptr);
}

// A rename onto a taken name asks about the name alone: a question whose
// buttons read Replace and Skip; Replace renames over the file, Skip keeps both.
TEST_F(CompletionServers, ARenameOntoATakenNameAsksWithReplaceAndSkip) {
    struct SCase {
        int answer;
        bool replaced;
    };
    ASSERT_TRUE(folder->writeFile("taken.txt", "taken bytes"));
    ASSERT_TRUE(Connect(folder->remote()));
    for (const SCase c : {SCase{8, false}, SCase{1, true}}) {
        ASSERT_TRUE(folder->writeFile("old.txt", "old bytes"));
        face.asked.clear();
        face.script(c.answer);
        ASSERT_TRUE(Run(cmdRename, RenameParam("old.txt", "taken.txt")));
        ASSERT_EQ(face.asked.size(), 1u);
        EXPECT_EQ(face.asked[0].kind, seams::SheetKind::Question);
        EXPECT_TRUE(face.asked[0].message.contains("taken.txt")) << face.asked[0].message.toStdString();
        const QuestionLabelKeys labels = QuestionLabels::Current();
        QuestionLabels::SetButtonsTextDef();
        EXPECT_EQ(labels.yes, "BtnOver");
        EXPECT_EQ(labels.no, "BtnSkip");
        EXPECT_EQ(labels.yesAll, "BtnOverAll");
        EXPECT_EQ(labels.noAll, "BtnSkipAll");
        EXPECT_EQ(fs::exists(folder->local("old.txt")), !c.replaced);
        std::ifstream taken(folder->local("taken.txt"));
        const std::string bytes((std::istreambuf_iterator<char>(taken)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes, c.replaced ? "old bytes" : "taken bytes");
    }
}

TEST_F(CompletionServers, ANewFolderListsTheFolderWithIt) {
    ASSERT_TRUE(Connect(folder->remote()));
    ASSERT_TRUE(Run(cmdMkd, window::SCommandParam::Texts({"made"})));
    browser::NFileBrowserRow* made = right->GetRowNamed("made");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsFolder());
}

TEST_F(CompletionServers, FourFolderSizesComeOneAfterAnother) {
    const std::vector<std::pair<std::string, std::size_t>> folders = {
        {"one", 10}, {"two", 200}, {"three", 3000}, {"four", 40000}};
    for (const auto& [name, bytes] : folders) ASSERT_TRUE(folder->writeFile(name + "/data.bin", std::string(bytes, 'x')));
    ASSERT_TRUE(Connect(folder->remote()));
    CFileInfoList asked;
    for (const auto& [name, bytes] : folders) asked.Add(Entry(name));
    FakeInfoRequester requester;
    ASSERT_TRUE(layer->Info().CalcMultiDirSize(&requester, &asked, right));
    ASSERT_TRUE(Settled([&] { return requester.finished == 1; }));
    ASSERT_EQ(requester.sizes.size(), folders.size());
    for (std::size_t i = 0; i < folders.size(); ++i) {
        EXPECT_TRUE(requester.sizes[i].startsWith(QString::number(folders[i].second) + " ")) << requester.sizes[i].toStdString();
        const browser::NFileBrowserRow* row = right->GetRowNamed(QString::fromStdString(folders[i].first));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->iSize, browser::ConvertSize(folders[i].second)) << folders[i].first;
    }
    EXPECT_TRUE(layer->StateOf(right).sizes.Empty());
}

TEST_F(CompletionServers, APermissionChangeListsTheFolderOnlyWhenItIsTheOneShown) {
    ASSERT_TRUE(folder->writeFile("shown.txt", "s"));
    ASSERT_TRUE(folder->writeFile("sub/inner.txt", "i"));
    ASSERT_TRUE(Connect(folder->remote()));
    ASSERT_TRUE(folder->writeFile("late.txt", "late"));
    // In a subfolder: the pane's listing stays as it was.
    FakeInfoRequester inSub;
    inSub.superPath = QString::fromStdString(folder->remote("sub"));
    ASSERT_TRUE(layer->Info().ChangeRemPerm(&inSub, folder->remote("sub/inner.txt"), "600", false, right));
    ASSERT_TRUE(Settled([&] { return !inSub.perms.empty(); }));
    EXPECT_EQ(inSub.perms, (std::vector<std::pair<bool, bool>>{{true, false}}));
    EXPECT_EQ(right->GetRowNamed("late.txt"), nullptr);
    struct stat facts {};
    ASSERT_EQ(::stat(folder->local("sub/inner.txt").c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0600u);
    // In the folder shown: listed again.
    FakeInfoRequester here;
    here.superPath = right->RemotePath();
    ASSERT_TRUE(layer->Info().ChangeRemPerm(&here, folder->remote("shown.txt"), "600", false, right));
    ASSERT_TRUE(Settled([&] { return !here.perms.empty() && right->GetRowNamed("late.txt") != nullptr; }));
    EXPECT_EQ(right->GetRowNamed("shown.txt")->iAttr, QString("-rw-------"));
}

}  // namespace
