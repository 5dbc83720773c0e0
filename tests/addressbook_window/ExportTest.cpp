// Export: a consistent copy of a store that is being written, renamed into
// place, failures reported and nothing at the chosen name removed first.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "addressbook/TempHome.h"
#include "addressbook/AddressBookDB.h"
#include "addressbook/window/ABExport.h"

namespace {

int CountServers(const std::string& path, std::string* integrity) {
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            *integrity = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM \"Server\"", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        book_ = std::make_unique<CAddressBookDB>(SAddressBookServices{});
        ASSERT_TRUE(book_->OpenStore());
        book_->PrepareDB();
        for (int i = 0; i < kServers; ++i) book_->InsertNewServer(*book_->GetEntryFromTable(kGroupMyServers));
        ASSERT_TRUE(book_->QuickSave());
    }
    static constexpr int kServers = 20;
    TempHome home_;
    std::unique_ptr<CAddressBookDB> book_;
};

TEST_F(ExportTest, ALiveStoreBeingWrittenGivesValidCopies) {
    // Another connection keeps writing the store in transactions meanwhile.
    std::atomic<bool> stop{false};
    std::atomic<int> writes{0};
    const std::string store = book_->Store().Path();
    // The copies are made only once the writer has committed: the test is about copies
    // taken while another connection writes, however the threads are scheduled.
    std::promise<void> firstWrite;
    std::future<void> writing = firstWrite.get_future();
    std::thread writer([&] {
        sqlite3* db = nullptr;
        sqlite3_open(store.c_str(), &db);
        sqlite3_busy_timeout(db, 5000);
        sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS Scratch(v BLOB)", nullptr, nullptr, nullptr);
        while (!stop) {
            if (sqlite3_exec(db, "BEGIN IMMEDIATE; INSERT INTO Scratch VALUES (randomblob(4096)); COMMIT;", nullptr,
                             nullptr, nullptr) == SQLITE_OK) {
                if (++writes == 1) firstWrite.set_value();
            } else
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            // Leaves the readers a moment between two writes, as a person's
            // edits would; without it a reader may wait out its whole time-out.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        sqlite3_close(db);
    });
    if (writing.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        stop = true;
        writer.join();
        FAIL() << "the writer never committed";
    }
    for (int round = 0; round < 5; ++round) {
        const std::string target = home_.Root() + "/copy" + std::to_string(round);
        const SExportResult result = ExportStore(store, target);
        EXPECT_TRUE(result.ok) << result.error;
        std::string integrity;
        EXPECT_EQ(CountServers(target, &integrity), kServers) << "only what was saved";
        EXPECT_EQ(integrity, "ok");
        struct stat info {};
        EXPECT_EQ(stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    stop = true;
    writer.join();
    EXPECT_GT(writes.load(), 0);

    // The store's own connection holding unsaved edits: the copy is the saved state.
    book_->InsertNewServer(*book_->GetEntryFromTable(kGroupMyServers));
    const std::string target = home_.Root() + "/pending";
    EXPECT_TRUE(ExportStore(store, target).ok);
    std::string integrity;
    EXPECT_EQ(CountServers(target, &integrity), kServers);
    EXPECT_EQ(integrity, "ok");
}

TEST_F(ExportTest, AnExistingFileIsReplacedOnlyByACompleteCopy) {
    const std::string target = home_.Root() + "/Ostrel Bookmarks";
    std::ofstream(target) << "older export";
    EXPECT_TRUE(ExportStore(book_->Store().Path(), target).ok);
    std::string integrity;
    EXPECT_EQ(CountServers(target, &integrity), kServers);

    // A store that cannot be read: the failure is reported and the old copy stays.
    std::ofstream(target, std::ios::trunc) << "older export";
    const SExportResult missing = ExportStore(home_.Root() + "/no-such-store", target);
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(missing.error.empty());
    EXPECT_EQ(ReadAll(target), "older export");

    // A folder of that name is never removed.
    const std::string folder = home_.Root() + "/folder";
    std::filesystem::create_directory(folder);
    std::ofstream(folder + "/inside") << "kept";
    EXPECT_FALSE(ExportStore(book_->Store().Path(), folder).ok);
    EXPECT_EQ(ReadAll(folder + "/inside"), "kept");

    // No room to write: reported; no temporary file is left behind.
    EXPECT_FALSE(ExportStore(book_->Store().Path(), home_.Root() + "/missing/folder/copy").ok);
    for (const auto& entry : std::filesystem::directory_iterator(home_.Root()))
        EXPECT_EQ(entry.path().filename().string().find(".export-"), std::string::npos) << entry.path();
}

}  // namespace
