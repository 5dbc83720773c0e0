// The Trash move: into the Trash of the data home, made when it is missing,
// with the ".trashinfo" that names where the item was; never into a folder
// "files" of the current folder, where the platform's own move would put it
// when it cannot set up that Trash.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "seams/TrashMove.h"

namespace {

namespace fs = std::filesystem;

class TrashMove : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/ostrel-trash-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base = pattern;
        setenv("HOME", base.c_str(), 1);
        setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
        fs::create_directory(base + "/work");
        fs::create_directory(base + "/cwd");
        oldCwd = fs::current_path();
        fs::current_path(base + "/cwd");
    }
    void TearDown() override {
        fs::current_path(oldCwd);
        std::error_code ignored;  // a leftover folder in /tmp harms no later test
        fs::remove_all(base, ignored);
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string base;
    fs::path oldCwd;
};

TEST_F(TrashMove, AMissingDataHomeIsMadeAndTheItemLandsInItsTrash) {
    ASSERT_FALSE(fs::exists(base + "/data"));
    std::ofstream(base + "/work/gone.txt") << "bytes";
    QString where;
    ASSERT_TRUE(seams::MoveToTrash(QString::fromStdString(base + "/work/gone.txt"), &where));
    EXPECT_FALSE(fs::exists(base + "/work/gone.txt"));
    EXPECT_EQ(where.toStdString(), base + "/data/Trash/files/gone.txt");
    EXPECT_EQ(Read(base + "/data/Trash/files/gone.txt"), "bytes");
    EXPECT_NE(Read(base + "/data/Trash/info/gone.txt.trashinfo").find("Path=" + base + "/work/gone.txt"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(base + "/cwd/files")) << "nothing goes to the current folder";
}

TEST_F(TrashMove, AFolderGoesWholeAndASecondItemOfTheSameNameKeepsTheFirst) {
    fs::create_directories(base + "/work/dir/inner");
    std::ofstream(base + "/work/dir/inner/a.txt") << "a";
    ASSERT_TRUE(seams::MoveToTrash(QString::fromStdString(base + "/work/dir")));
    EXPECT_TRUE(fs::exists(base + "/data/Trash/files/dir/inner/a.txt"));
    fs::create_directory(base + "/work/dir");
    QString where;
    ASSERT_TRUE(seams::MoveToTrash(QString::fromStdString(base + "/work/dir"), &where));
    EXPECT_NE(where.toStdString(), base + "/data/Trash/files/dir");
    EXPECT_TRUE(fs::exists(base + "/data/Trash/files/dir/inner/a.txt")) << "the first stays";
}

TEST_F(TrashMove, AnItemThatIsNotThereAnswersFalse) {
    QString where = QStringLiteral("stale");
    EXPECT_FALSE(seams::MoveToTrash(QString::fromStdString(base + "/work/none.txt"), &where));
    EXPECT_TRUE(where.isEmpty());
}

TEST_F(TrashMove, ADataHomeThatCannotBeMadeMovesNothing) {
    // A file where the data home's parent should be: the Trash cannot be set up.
    std::ofstream(base + "/blocker") << "x";
    setenv("XDG_DATA_HOME", (base + "/blocker/data").c_str(), 1);
    std::ofstream(base + "/work/stays.txt") << "s";
    EXPECT_FALSE(seams::MoveToTrash(QString::fromStdString(base + "/work/stays.txt")));
    EXPECT_TRUE(fs::exists(base + "/work/stays.txt"));
    EXPECT_FALSE(fs::exists(base + "/cwd/files"));
}

}  // namespace
