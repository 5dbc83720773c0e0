// The program's editor joined to the queue: a save's copy is looked at on a
// worker, never by the program's own thread (it may lie on a mount that
// hangs); the saves reach the queue in their order, and a copy gone since
// is told as a save that could not be sent.
#include "app/ProgramEditor.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/ServerInfo.h"
#include "core/XFileInfo.h"
#include "seams/FakeTransferQueue.h"
#include "browser/NFWManager.h"
#include "seams/ManualScheduler.h"
#include "support/MainThreadStats.h"
#include "support/SettledSave.h"
#include "support/WaitFor.h"
#include "transfer/EditedFile.h"
#include "window/NExtEditor.h"

namespace {

namespace fs = std::filesystem;

// An editor program that opens the copy and ends at once: the edit lives on.
constexpr const char* kEditorProgram = "/bin/true";

std::string ItemName(const seams::TransferHandOver& transfer) {
    CFileInfoList copy(*transfer.items);
    FileInfoClass* entry = nullptr;
    int at = 1;
    return copy.Get(entry, at) && entry ? std::string(entry->name.c_str()) : std::string();
}

struct ProgramEditorSaves : testing::Test {
    ProgramEditorSaves() {
        std::string pattern = (fs::temp_directory_path() / "ostrel-editsaves-XXXXXX").string();
        if (mkdtemp(pattern.data())) folder = pattern;
        server.addr = "127.0.0.1:21";
        server.user = "u";
    }
    ~ProgramEditorSaves() override {
        testsupport::WatchMainThreadStats(std::string());
        std::error_code ignored;  // a leftover folder in /tmp harms no later test
        fs::remove_all(folder, ignored);
    }
    // A downloaded copy of the server's file `name`, and its edit's record.
    std::unique_ptr<BBEditInfo> Copy(const std::string& name) {
        const std::string path = folder + "/" + name;
        std::ofstream(path) << "downloaded\n";
        const plat::FSSpec spec{1, path};
        auto info = std::make_unique<BBEditInfo>(&spec, &server, "/pub", ("ftp://u@127.0.0.1:21/pub/" + name).c_str(), 1);
        info->remoteName = name;
        return info;
    }
    window::NExtEditorData Data(const std::string& name) { return window::NExtEditorData(Copy(name), kEditorProgram); }

    int argc = 1;
    char arg0[5] = "test";
    char* argv[2] = {arg0, nullptr};
    QApplication app{argc, argv};
    std::string folder;
    CServerInfo server;
    seams::ManualScheduler clock;
    seams::FakeTransferQueue queue;
    ProgramEditor editor{clock, queue, {}};
};

TEST_F(ProgramEditorSaves, ASavesCopyIsLookedAtOnAWorkerAndOneGoneSinceIsTold) {
    ASSERT_FALSE(folder.empty());
    // The gone one is an open edit, whose failed saves the user hears of.
    ASSERT_TRUE(editor.Editor().Edit(Copy("gone.txt"), kEditorProgram));
    const window::NExtEditorData first = Data("first.txt");
    const window::NExtEditorData gone = Data("gone.txt");
    const window::NExtEditorData second = Data("second.txt");
    fs::remove(folder + "/gone.txt");
    ASSERT_TRUE(testsupport::MainThreadKnown());
    testsupport::WatchMainThreadStats(folder);
    for (const window::NExtEditorData* data : {&first, &gone, &second}) EXPECT_TRUE(editor.SendSave(*data));
    const auto notice = [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QStringLiteral("editCopyKeptNotice")) return qobject_cast<QMessageBox*>(widget);
        return static_cast<QMessageBox*>(nullptr);
    };
    ASSERT_TRUE(testsupport::WaitFor([&] {
        QCoreApplication::processEvents();
        return queue.handedOver.size() == 2 && notice();
    }));
    EXPECT_EQ(testsupport::MainThreadStatsNoted(), std::vector<std::string>{});
    testsupport::WatchMainThreadStats(std::string());
    EXPECT_EQ(ItemName(queue.handedOver[0]), "first.txt");
    EXPECT_EQ(ItemName(queue.handedOver[1]), "second.txt");
    EXPECT_EQ(queue.handedOver[0].remoteFolder.toStdString(), "/pub");
    EXPECT_TRUE(notice()->text().contains(QString::fromStdString(folder + "/gone.txt"))) << notice()->text().toStdString();
}

// A save in the editor, from the change the kernel tells to the upload queued:
// the copy's time and the copy itself are read on the worker.
TEST_F(ProgramEditorSaves, ASaveInTheEditorIsNoticedAndSentWithNoLookFromTheProgramsThread) {
    ASSERT_FALSE(folder.empty());
    std::unique_ptr<BBEditInfo> info = Copy("notes.txt");
    const std::string copy = folder + "/notes.txt";
    // Downloaded a while ago: a save within the file system's clock tick would keep its time.
    fs::last_write_time(copy, fs::last_write_time(copy) - std::chrono::seconds(10));
    ASSERT_TRUE(testsupport::MainThreadKnown());
    testsupport::WatchMainThreadStats(folder);
    ASSERT_TRUE(editor.Editor().Edit(std::move(info), kEditorProgram));
    // An editor's save: a new file renamed over the copy.
    std::ofstream(copy + ".new") << "edited\n";
    ASSERT_EQ(std::rename((copy + ".new").c_str(), copy.c_str()), 0);
    ASSERT_TRUE(testsupport::SettleSave(clock, [&] { return queue.handedOver.size() == 1; }));
    EXPECT_EQ(testsupport::MainThreadStatsNoted(), std::vector<std::string>{});
    testsupport::WatchMainThreadStats(std::string());
    EXPECT_EQ(ItemName(queue.handedOver[0]), "notes.txt");
}

}  // namespace
