// The external editor with a real stand-in editor program: saves of a copy
// handed on once they settled, edits that outlive the editor's process (an
// editor that hands the file to its open window ends at once), copies that
// go at the quit and stay while their uploads wait or after one failed, told
// when it fails. Also the upload list a save makes and the texts that name an
// edit's origin.
#include "window/NExtEditor.h"

#include "WindowFixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/ServerInfo.h"
#include "core/XFileInfo.h"
#include "engine/TransferLists.h"
#include "platform/UserDefaults.h"
#include "seams/ManualScheduler.h"
#include "services/NPrefs.h"
#include "seams/Strings.h"
#include "seams/UStringQt.h"
#include "browser/NFileBrowser.h"
#include "support/PaneServices.h"
#include "support/SettledSave.h"
#include "support/WaitFor.h"
#include "window/EditorUpload.h"
#include "window/PaneEditing.h"
#include "window/PaneTransfers.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using window::NExtEditor;

namespace {

void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

void SaveByRename(const std::string& path, const std::string& text) {
    Write(path + ".new", text);
    ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
}

class Folder {
public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "ostrel-editor-XXXXXX").string();
        if (mkdtemp(pattern.data())) fPath = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        if (!fPath.empty()) fs::remove_all(fPath, ignored);
    }
    std::string operator/(const std::string& name) const { return fPath + "/" + name; }

private:
    std::string fPath;
};

// A stand-in editor: notes the file it was given and runs until told to quit.
struct StubEditor {
    StubEditor(const Folder& folder, const std::string& name) : path(folder / name) {
        std::ofstream(path) << "#!/bin/sh\necho \"$1\" >> \"$0.opened\"\n"
                               // It also ends once its folder is gone, so a failed test leaves no editor running.
                               "while [ ! -e \"$0.quit\" ] && [ -e \"$0\" ]; do sleep 0.05; done\n"
                               "touch \"$0.ended\"\n";
        fs::permissions(path, fs::perms::owner_all);
    }
    QString Program() const { return QString::fromStdString(path); }
    int Opened() const {
        std::ifstream in(path + ".opened");
        int lines = 0;
        for (std::string line; std::getline(in, line);) ++lines;
        return lines;
    }
    void Quit() const { Write(path + ".quit", ""); }
    bool Ended() const { return fs::exists(path + ".ended"); }
    std::string path;
};

struct Editing : testing::Test {
    std::unique_ptr<BBEditInfo> Remote(const std::string& copy) {
        const plat::FSSpec spec{1, copy};
        Write(copy, "downloaded\n");
        // Downloaded a while ago: a save within the file system's clock tick would keep its time.
        fs::last_write_time(copy, fs::last_write_time(copy) - 10s);
        server.addr = "127.0.0.1:21";
        server.user = "u";
        auto info = std::make_unique<BBEditInfo>(&spec, &server, "/pub", "ftp://u@127.0.0.1:21/pub/notes.txt", 1);
        info->remoteName = "notes.txt";
        return info;
    }
    // Serves the event loop until a timer is due on the manual clock.
    bool Due(std::size_t timers = 1) {
        return testsupport::WaitFor([&] {
            QCoreApplication::processEvents();
            return clock.pendingCount() >= timers;
        });
    }
    // Serves the event loop until the worker read the watched copies' times.
    bool Looked() {
        return testsupport::WaitFor([&] {
            QCoreApplication::processEvents();
            return !editor.LooksPending();
        });
    }
    bool Opened(const StubEditor& stub, int times = 1) {
        return testsupport::WaitFor([&] { return stub.Opened() >= times; });
    }

    Folder folder;
    seams::ManualScheduler clock;
    CServerInfo server;
    std::vector<QString> saved;
    std::vector<std::pair<QString, bool>> kept;
    bool queueAccepts = true;
    NExtEditor editor{NExtEditor::Services{clock,
                                           [this](const window::NExtEditorData& data) {
                                               saved.push_back(data.CopyPath());
                                               return queueAccepts;
                                           },
                                           [this](const QString& path, bool failed) {
                                               kept.emplace_back(path, failed);
                                           }}};
};

}  // namespace

TEST_F(Editing, ThreeQuickSavesAreOneUploadAndTheCopyGoesAtTheQuit) {
    const StubEditor stub(folder, "editor.sh");
    const std::string copy = folder / "notes.txt";
    ASSERT_TRUE(editor.Edit(Remote(copy), stub.Program()));
    ASSERT_TRUE(Opened(stub));
    for (const char* text : {"one", "two", "three"}) SaveByRename(copy, text);
    ASSERT_TRUE(Due());
    clock.advance(browser::NFWManager::kSettleDelay);
    ASSERT_TRUE(Looked());
    ASSERT_EQ(saved, std::vector<QString>{QString::fromStdString(copy)});
    editor.UploadEnded(QString::fromStdString(copy), true);
    EXPECT_TRUE(fs::exists(copy));
    editor.EndAll();
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_FALSE(editor.IsEdited(QString::fromStdString(copy)));
    EXPECT_TRUE(kept.empty());
    stub.Quit();
}

// An editor whose launcher ends at once and saves later from its own window:
// the edit goes on, and every save still reaches the server.
TEST_F(Editing, SavesAfterTheEditorProgramEndedAreStillSent) {
    const StubEditor stub(folder, "launcher.sh");
    const std::string copy = folder / "notes.txt";
    const QString path = QString::fromStdString(copy);
    ASSERT_TRUE(editor.Edit(Remote(copy), stub.Program()));
    ASSERT_TRUE(Opened(stub));
    stub.Quit();
    ASSERT_TRUE(testsupport::WaitFor([&] { return stub.Ended(); }));
    for (int i = 0; i < 100; ++i) QCoreApplication::processEvents();
    for (const char* text : {"first save", "second save"}) {
        // Each save a while after the one before: one within the clock's tick would keep its time.
        fs::last_write_time(copy, fs::last_write_time(copy) - 10s);
        SaveByRename(copy, text);
        ASSERT_TRUE(Due());
        clock.advance(browser::NFWManager::kSettleDelay);
        ASSERT_TRUE(Looked());
        editor.UploadEnded(path, true);
        // Nothing ends the edit in the meantime, however long the editor has been gone.
        clock.advance(std::chrono::hours(1));
    }
    EXPECT_EQ(saved, (std::vector<QString>{path, path}));
    EXPECT_TRUE(editor.IsEdited(path));
    EXPECT_TRUE(fs::exists(copy));
}

// A save the server refuses is told at once, while the edit goes on; its copy stays at the quit.
// A copy whose upload still runs at the quit stays too, and goes once it was sent.
TEST_F(Editing, AFailedSaveIsToldAtOnceAndItsCopyStays) {
    const StubEditor stub(folder, "editor.sh");
    const std::string copy = folder / "failed.txt";
    const QString path = QString::fromStdString(copy);
    ASSERT_TRUE(editor.Edit(Remote(copy), stub.Program()));
    ASSERT_TRUE(Opened(stub));
    SaveByRename(copy, "changed");
    ASSERT_TRUE(Due());
    clock.advance(browser::NFWManager::kSettleDelay);
    ASSERT_TRUE(Looked());
    ASSERT_EQ(saved.size(), 1u);
    editor.UploadEnded(path, false);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.front(), std::make_pair(path, true));
    EXPECT_TRUE(editor.IsEdited(path));
    editor.EndAll();
    EXPECT_TRUE(fs::exists(copy)) << "the copy is all there is of the save";
    EXPECT_EQ(kept.size(), 1u) << "told once";
    stub.Quit();
}

TEST_F(Editing, ACopyWhoseUploadRunsAtTheQuitGoesOnlyWhenItWasSent) {
    for (const bool sent : {true, false}) {
        SCOPED_TRACE(sent ? "sent" : "failed");
        const StubEditor stub(folder, sent ? "sent.sh" : "failed.sh");
        const std::string copy = folder / (sent ? "sent.txt" : "failed.txt");
        const QString path = QString::fromStdString(copy);
        saved.clear();
        kept.clear();
        ASSERT_TRUE(editor.Edit(Remote(copy), stub.Program()));
        ASSERT_TRUE(Opened(stub));
        SaveByRename(copy, "changed");
        ASSERT_TRUE(Due());
        clock.advance(browser::NFWManager::kSettleDelay);
        ASSERT_TRUE(Looked());
        ASSERT_EQ(saved.size(), 1u);
        editor.UploadQueued(path);
        editor.EndAll();
        EXPECT_FALSE(editor.IsEdited(path));
        EXPECT_TRUE(fs::exists(copy)) << "the upload has not ended yet";
        editor.UploadEnded(path, sent);
        stub.Quit();
    }
}

TEST_F(Editing, ALocalFileIsNeverSentNorRemovedAndTheEditorsEndLeavesEveryEdit) {
    const StubEditor first(folder, "first.sh");
    const StubEditor second(folder, "second.sh");
    const std::string local = folder / "local.txt";
    Write(local, "mine\n");
    fs::last_write_time(local, fs::last_write_time(local) - 10s);
    const plat::FSSpec spec{1, local};
    ASSERT_TRUE(editor.Edit(std::make_unique<BBEditInfo>(&spec, nullptr, "", local.c_str(), 0), first.Program()));
    const std::string copy = folder / "notes.txt";
    ASSERT_TRUE(editor.Edit(Remote(copy), second.Program()));
    ASSERT_TRUE(Opened(first));
    ASSERT_TRUE(Opened(second));
    SaveByRename(local, "saved in place\n");
    ASSERT_TRUE(Due());
    clock.advance(browser::NFWManager::kSettleDelay);
    ASSERT_TRUE(Looked());
    EXPECT_TRUE(saved.empty());

    first.Quit();
    second.Quit();
    clock.advance(std::chrono::hours(1));
    EXPECT_TRUE(editor.IsEdited(QString::fromStdString(local)));
    EXPECT_TRUE(editor.IsEdited(QString::fromStdString(copy)));
    EXPECT_EQ(editor.RemoteEditCount(), 1u);
    editor.EndAll();
    EXPECT_TRUE(fs::exists(local)) << "a local file stays where it is";
    EXPECT_FALSE(fs::exists(copy));
}

TEST_F(Editing, OpeningTheSameCopyTwiceKeepsOneEditAndOneWatch) {
    const StubEditor stub(folder, "editor.sh");
    const std::string copy = folder / "notes.txt";
    ASSERT_TRUE(editor.Edit(Remote(copy), stub.Program()));
    ASSERT_TRUE(editor.Edit(Remote(copy), stub.Program()));
    ASSERT_TRUE(Opened(stub, 2));
    EXPECT_EQ(editor.EditCount(), 1u);
    EXPECT_TRUE(editor.Watches(QString::fromStdString(copy)));
    SaveByRename(copy, "once");
    ASSERT_TRUE(Due());
    clock.advance(browser::NFWManager::kSettleDelay);
    ASSERT_TRUE(Looked());
    EXPECT_EQ(saved.size(), 1u);
    // A program that cannot be started opens nothing.
    EXPECT_FALSE(editor.Edit(Remote(folder / "other.txt"), QString::fromStdString(folder / "missing.sh")));
    EXPECT_FALSE(editor.Edit(Remote(folder / "other.txt"), QString()));
    stub.Quit();
}

TEST_F(Editing, AtTheQuitCopiesGoUnlessAnUploadStillWaits) {
    const StubEditor stub(folder, "editor.sh");
    const std::string done = folder / "done.txt";
    const std::string waiting = folder / "waiting.txt";
    ASSERT_TRUE(editor.Edit(Remote(done), stub.Program()));
    ASSERT_TRUE(editor.Edit(Remote(waiting), stub.Program()));
    ASSERT_TRUE(Opened(stub, 2));
    editor.UploadQueued(QString::fromStdString(waiting));
    editor.EndAll();
    EXPECT_FALSE(fs::exists(done));
    EXPECT_TRUE(fs::exists(waiting));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.front(), std::make_pair(QString::fromStdString(waiting), false));
    EXPECT_EQ(editor.EditCount(), 0u);
    stub.Quit();
}

TEST(EditorUpload, ASaveIsOneItemIntoTheRecordsFolderWithNoListingAndNoQuestion) {
    Folder folder;
    const std::string copy = folder / "notes.txt";
    Write(copy, "body");
    CServerInfo server;
    server.addr = "127.0.0.1:21";
    const plat::FSSpec spec{1, copy};
    BBEditInfo info(&spec, &server, "/pub/d\xe9j\xe0", "ftp://u@127.0.0.1:21/pub/notes.txt", 2);
    info.remoteName = "notes\xe9.txt";
    const auto upload = window::MakeEditorUpload(info);
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->command, PaneTransfers::kPutOneItemCommand);
    ASSERT_EQ(upload->items->GetCount(), 2);
    const FileInfoClass* header = upload->items->At(0);
    const FileInfoClass* item = upload->items->At(1);
    EXPECT_EQ(std::string(header->name.c_str()), "/pub/d\xe9j\xe0");
    EXPECT_EQ(header->attributes, std::uint32_t{transferlist::upload::kHeaderPlain | transferlist::upload::kHeaderWholeFolder});
    EXPECT_EQ(header->size, 2u);
    EXPECT_EQ(std::string(item->name.c_str()), "notes\xe9.txt");
    ASSERT_TRUE(item->spec);
    EXPECT_EQ(item->spec->path, copy);
    EXPECT_EQ(upload->server->addr, server.addr);

    const BBEditInfo local(&spec, nullptr, "", copy.c_str(), 0);
    EXPECT_FALSE(window::MakeEditorUpload(local));
    fs::remove(copy);
    EXPECT_FALSE(window::MakeEditorUpload(info));
}

TEST(EditorChoice, TheStyleSheetExtensionGoesToTheSecondEditorEverythingElseToTheFirst) {
    Folder folder;
    plat::UserDefaults store(folder / "Defaults.plist");
    NPrefs prefs(store);
    prefs.SetEditor(plat::UString::Lit("/usr/bin/first"));
    prefs.SetEditor2(plat::UString::Lit("/usr/bin/second"));
    prefs.SetCssExt(plat::UString::Lit("css"));
    struct Case {
        const char* path;
        const char* editor;
    };
    const Case cases[] = {
        {"/tmp/site.css", "/usr/bin/second"},
        {"/tmp/site.CSS", "/usr/bin/first"},
        {"/tmp/site.css.txt", "/usr/bin/first"},
        {"/tmp/css", "/usr/bin/first"},
        {"/tmp/notes.txt", "/usr/bin/first"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(window::PaneEditing::EditorFor(QString::fromLatin1(c.path)), QString::fromLatin1(c.editor)) << c.path;
}

TEST(EditOrigin, TheTextNamesSchemeUserHostFolderAndName) {
    struct Case {
        int protocol;
        const char* folder;
        const char* expected;
    };
    const Case cases[] = {
        {1, "/home/u", "sftp://u@a/home/u/f.txt"},
        {0, "/", "ftp://u@a/f.txt"},
        {0, "", "ftp://u@a/f.txt"},
        {2, "/pub/", "ftp://u@a/pub/f.txt"},
        // Every other server is named as FTP, whatever scheme its links take.
        {kProtocolWebDAV, "/dav", "ftp://u@a/dav/f.txt"},
        {kProtocolWebDAVStorage, "/u", "ftp://u@a/u/f.txt"},
        {kProtocolS3, "/bucket", "ftp://u@a/bucket/f.txt"},
        {kProtocolYouTube, "/", "ftp://u@a/f.txt"},
        {kProtocolPublished, "/pub", "ftp://u@a/pub/f.txt"},
    };
    for (const Case& c : cases) {
        CServerInfo record;
        record.protocol = std::int16_t(c.protocol);
        record.user = "u";
        record.addr = "a";
        EXPECT_EQ(window::PaneEditing::OriginText(record, QString::fromLatin1(c.folder), QStringLiteral("f.txt")),
                  c.expected)
            << c.folder;
    }
}

// File > New File in a local pane: the named file is made in the folder
// shown and opens in the editor; one there already opens as it is; a name
// that is no single name in that folder is refused and nothing is made.
TEST_F(Editing, ANewLocalFileIsMadeInTheFolderShownAndOpensInTheEditor) {
    const StubEditor stub(folder, "editor.sh");
    plat::UserDefaults store(folder / "Defaults.plist");
    NPrefs prefs(store);
    prefs.SetEditor(seams::ToUString(stub.Program()));
    fs::create_directory(folder / "shown");
    Write(folder / "shown/kept.txt", "kept\n");
    testsupport::QuietPaneOwner owner;
    browser::NFileBrowser pane(testsupport::PaneServices(owner, clock, seams::DefaultStrings()));
    pane.SetType(browser::kPaneLocal);
    pane.SetupBrowser(true);
    ASSERT_TRUE(pane.ShowLocalFolder(plat::FSSpec{1, folder / "shown"}));
    window::PaneEditing editing(window::PaneEditing::Services{
        [this] { return &editor; }, [] { return 1; },
        [](int, const browser::SCommandParam&, browser::NFileBrowser&) { return false; },
        [](browser::NFileBrowser&, std::function<void(const QStringList&)>) { return false; }});
    using ENewFile = window::PaneEditing::ENewFile;

    EXPECT_EQ(editing.EditNewFile(pane, "new notes.txt"), ENewFile::kOpened);
    ASSERT_TRUE(Opened(stub));
    EXPECT_TRUE(fs::is_regular_file(folder / "shown/new notes.txt"));
    EXPECT_EQ(fs::file_size(folder / "shown/new notes.txt"), 0u);
    EXPECT_EQ(editing.EditNewFile(pane, "kept.txt"), ENewFile::kOpened);
    ASSERT_TRUE(Opened(stub, 2));
    std::ifstream kept(folder / "shown/kept.txt");
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "kept") << "an existing file opens as it is";
    for (const char* refused : {"../out.txt", "a/b.txt", "..", ""})
        EXPECT_EQ(editing.EditNewFile(pane, QString::fromLatin1(refused)), ENewFile::kCannotCreate) << refused;
    EXPECT_FALSE(fs::exists(folder / "out.txt"));
    stub.Quit();
}

// File > New File in a remote pane: an empty temporary copy of that name
// opens in the editor, and its save is an upload into the folder the pane
// shows, under the name typed, for the pane's server.
class NewRemoteFile : public windowtest::WindowFixture {
protected:
    Folder folder;
    struct SSave {
        std::string directory, remoteName, server;
    };
    std::vector<SSave> saves;
    NExtEditor editor{NExtEditor::Services{clock,
                                           [this](const window::NExtEditorData& data) {
                                               const BBEditInfo& info = data.EditorInfo();
                                               saves.push_back({info.Directory(), info.remoteName,
                                                                info.Server() ? info.Server()->addr.str() : ""});
                                               return true;
                                           },
                                           [](const QString&, bool) {}}};
};

TEST_F(NewRemoteFile, ATemporaryCopyOpensAndItsSaveGoesIntoTheFolderShown) {
    const StubEditor stub(folder, "editor.sh");
    plat::UserDefaults store(folder / "Defaults.plist");
    NPrefs prefs(store);
    prefs.SetEditor(seams::ToUString(stub.Program()));
    ASSERT_TRUE(ConnectAndList(Record()));
    window::PaneEditing editing(window::PaneEditing::Services{
        [this] { return &editor; }, [] { return 1; },
        [](int, const browser::SCommandParam&, browser::NFileBrowser&) { return false; },
        [](browser::NFileBrowser&, std::function<void(const QStringList&)>) { return false; }});
    ASSERT_EQ(editing.EditNewFile(*right, "draft.txt"), window::PaneEditing::ENewFile::kOpened);
    ASSERT_TRUE(testsupport::WaitFor([&] { return stub.Opened() >= 1; }));
    std::ifstream opened(stub.path + ".opened");
    std::string copy;
    std::getline(opened, copy);
    EXPECT_EQ(fs::path(copy).filename(), "draft.txt");
    EXPECT_EQ(fs::file_size(copy), 0u);
    // Saved a moment later, as an editor does.
    fs::last_write_time(copy, fs::last_write_time(copy) - 10s);
    SaveByRename(copy, "first draft\n");
    ASSERT_TRUE(testsupport::SettleSave(clock, [&] { return !editor.LooksPending(); }));
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].directory, right->RemotePath().toStdString());
    EXPECT_EQ(saves[0].remoteName, "draft.txt");
    EXPECT_EQ(saves[0].server, Record().addr.str());
    // Sent, and the program quits: the temporary copy goes.
    editor.UploadEnded(QString::fromStdString(copy), true);
    stub.Quit();
    editor.EndAll();
    EXPECT_FALSE(fs::exists(copy));
}
