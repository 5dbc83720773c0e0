// Members of an archive copied with F6 to a pane on the test vsftpd, as the
// user does it: they go straight from the archive through the pane's session
// (no staging folder, no queue row) and arrive byte for byte; a member the
// archive program cannot read whole, or a folder the server refuses, is told
// in an alert and leaves nothing under the member's name; a file the server
// holds already is asked about; a member only the program reads goes its way.
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "RunningProgram.h"
#include "app/TransferQueueHost.h"
#include "queue/NMTM.h"
#include "queue/NMTMRow.h"
#include "queue/RowStates.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"

namespace programtest {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Bytes a text conversion or a cut would change, larger than one block of the copy.
std::string MemberBytes() {
    std::string bytes;
    for (int i = 0; i < 40000; ++i) bytes += std::string("line\r\n\0", 7) + std::to_string(i);
    return bytes;
}

// The visible button of that name on any window; null while none shows.
QPushButton* VisibleButton(const char* name) {
    for (QWidget* top : QApplication::topLevelWidgets())
        for (QPushButton* button : top->findChildren<QPushButton*>(QString::fromLatin1(name)))
            if (button->isVisible()) return button;
    return nullptr;
}

class ArchiveOnServer : public testing::Test {
protected:
    void SetUp() override {
        OSTREL_REQUIRE_SERVER("vsftpd");
        const std::string source = home.path() + "/src";
        fs::create_directories(source + "/docs");
        std::ofstream(source + "/docs/inside.bin", std::ios::binary) << MemberBytes();
        // Stored, not deflated: the damaged copy below changes the member's own bytes.
        const std::string command = "cd '" + source + "' && zip -q -0 -r '" + home.path() + "/bundle.zip' docs";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    // The pane on the left opens the archive, then its folder, and chooses the member.
    void OpenMember(RunningProgram& program, const char* archive = "bundle.zip") {
        ASSERT_TRUE(program.Serve([&] { return program.RemoteIdle() && program.Left().GetRowNamed(archive); }));
        ASSERT_TRUE(program.Select(true, QString::fromUtf8(archive)));
        QTest::keyClick(&program.LeftOutline(), Qt::Key_Return);
        ASSERT_TRUE(program.Serve([&] { return program.Left().ShowsArchive() && program.Left().GetRowNamed("docs"); }));
        ASSERT_TRUE(program.Select(true, QStringLiteral("docs")));
        QTest::keyClick(&program.LeftOutline(), Qt::Key_Return);
        ASSERT_TRUE(program.Serve([&] { return program.Left().GetRowNamed("inside.bin") != nullptr; }));
        ASSERT_TRUE(program.Select(true, QStringLiteral("inside.bin")));
    }

    std::string URL() const { return URLOf("ftp", server.user, server.password, server.port, folder.name()); }

    testsupport::TempHome home;
    OffscreenApp app;
    testsupport::TestServer server = testsupport::FindTestServer("vsftpd").value_or(testsupport::TestServer{});
    testsupport::ServerFolder folder{server, "archive-in"};
};

}  // namespace

TEST_F(ArchiveOnServer, F6SendsAMemberStraightFromTheArchiveAndItArrivesIdentical) {
    ASSERT_TRUE(folder.ok()) << folder.error();
    RunningProgram program(home, {URL()});
    OpenMember(program);
    QTest::keyClick(&program.LeftOutline(), Qt::Key_F6);
    // While its members go, the archive pane takes no other job (one that declines goes the
    // program's way from the archive still shown).
    EXPECT_TRUE(program.Left().Locked());
    ASSERT_TRUE(program.Serve([&] { return program.RemoteIdle() && program.Right().GetRowNamed("inside.bin"); }))
        << "the server pane lists what arrived";
    EXPECT_FALSE(program.Left().Locked());
    EXPECT_TRUE(ReadAll(folder.local("inside.bin")) == MemberBytes()) << ReadAll(folder.local("inside.bin")).size();
    EXPECT_TRUE(program.Get().Queue().Queue().Rows().empty()) << "the pane's own session copied it";

    // Again: the server's file is asked about; Skip keeps it as it is.
    std::ofstream(folder.local("inside.bin"), std::ios::binary) << "the server's own\n";
    ASSERT_TRUE(program.Select(true, QStringLiteral("inside.bin")));
    QTest::keyClick(&program.LeftOutline(), Qt::Key_F6);
    QPushButton* skip = nullptr;
    ASSERT_TRUE(program.Serve([&] { return (skip = VisibleButton("BtnSkip")) != nullptr; }));
    skip->click();
    ASSERT_TRUE(program.Serve([&] { return program.RemoteIdle(); }));
    EXPECT_EQ(ReadAll(folder.local("inside.bin")), "the server's own\n");
    EXPECT_EQ(VisibleButton("BtnOK"), nullptr) << "a skip is no failure";
}

// Each failure is told, and the server holds nothing under the member's name.
TEST_F(ArchiveOnServer, AFailedCopyIsToldAndLeavesNothingUnderTheName) {
    ASSERT_TRUE(folder.ok()) << folder.error();
    struct SCase {
        const char* name;
        bool damaged;  // else the server may not write into its folder
    };
    for (const SCase& row : {SCase{"damaged member", true}, SCase{"refused folder", false}}) {
        SCOPED_TRACE(row.name);
        const std::string archive = home.path() + "/bundle.zip";
        const std::string original = ReadAll(archive);
        if (row.damaged) {
            // The member's bytes change, its listed size and checksum stay: only its read tells.
            std::string bytes = original;
            const std::size_t at = bytes.find("line\r\n", bytes.size() / 2);
            ASSERT_NE(at, std::string::npos);
            bytes[at] = 'X';
            std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
        } else {
            fs::permissions(folder.local(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                                fs::perms::group_exec | fs::perms::others_read |
                                                fs::perms::others_exec);
        }
        {
            RunningProgram program(home, {URL()});
            OpenMember(program);
            QTest::keyClick(&program.LeftOutline(), Qt::Key_F6);
            QPushButton* ok = nullptr;
            ASSERT_TRUE(program.Serve([&] { return (ok = VisibleButton("BtnOK")) != nullptr; })) << "an alert tells";
            QString texts;
            for (QPlainTextEdit* text : ok->window()->findChildren<QPlainTextEdit*>()) texts += text->toPlainText();
            if (row.damaged) {
                EXPECT_TRUE(texts.contains(QStringLiteral("inside.bin"))) << texts.toStdString();
            }
            ok->click();
            ASSERT_TRUE(program.Serve([&] { return program.RemoteIdle(); }));
            EXPECT_FALSE(fs::exists(folder.local("inside.bin")));
            EXPECT_EQ(program.Right().GetRowNamed("inside.bin"), nullptr);
            EXPECT_TRUE(program.Get().Queue().Queue().Rows().empty());
        }
        std::ofstream(archive, std::ios::binary | std::ios::trunc) << original;
        fs::permissions(folder.local(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
    }
}

// A tar holding a member twice is the program's to extract (a stream would give both copies): the
// member still arrives, as its later copy, through the extraction and the queue's upload.
TEST_F(ArchiveOnServer, AMemberOnlyTheProgramReadsArrivesThroughTheQueue) {
    ASSERT_TRUE(folder.ok()) << folder.error();
    const std::string source = home.path() + "/src";
    std::ofstream(source + "/docs/inside.bin", std::ios::binary) << "the first copy\n";
    const std::string archive = home.path() + "/bundle.tar";
    ASSERT_EQ(std::system(("cd '" + source + "' && tar -cf '" + archive + "' docs/inside.bin").c_str()), 0);
    std::ofstream(source + "/docs/inside.bin", std::ios::binary) << "the second, later copy\n";
    ASSERT_EQ(std::system(("cd '" + source + "' && tar -rf '" + archive + "' docs/inside.bin").c_str()), 0);

    RunningProgram program(home, {URL()});
    OpenMember(program, "bundle.tar");
    QTest::keyClick(&program.LeftOutline(), Qt::Key_F6);
    NMTM& queue = program.Get().Queue().Queue();
    ASSERT_TRUE(program.Serve([&] {
        return !queue.Rows().empty() && queue.Rows().back()->State() == kRowFinished &&
               ReadAll(folder.local("inside.bin")) == "the second, later copy\n";
    })) << "the server holds \"" << ReadAll(folder.local("inside.bin")) << "\"";
    EXPECT_EQ(queue.Rows().size(), 1u);
}

}  // namespace programtest
