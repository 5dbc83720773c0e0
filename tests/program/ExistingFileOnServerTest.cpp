// The question about a file the server holds already, as the user meets it
// when an upload (F6) goes onto a shorter file of the same name: Resume is
// there and enabled only where the server can go on writing at that file's
// end (FTP); where it writes whole files only (WebDAV, S3) the button cannot
// act, so it is not offered, and skipping leaves the server's file as it was.
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "RunningProgram.h"
#include "app/NDocument.h"
#include "app/TransferQueueHost.h"
#include "core/ServerInfo.h"
#include "protocols/s3/S3TestBucket.h"
#include "queue/NMTM.h"
#include "queue/NMTMRow.h"
#include "queue/RowStates.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"
#include "window/MainWndFtp.h"

namespace programtest {
namespace {

// One parameterised test runs once for each row of kCases. It puts a short file on the server and
// a longer one of the same name in the temporary home, then selects the local file in the left
// pane and presses F6. The question that appears is checked for its Resume button and answered
// with Skip, and the server's copy is read back once the queue row has ended. S3 goes through a
// bucket and connects after the program starts; the other servers use a folder and a URL handed
// over at start.
constexpr const char* kName = "held.bin";
const std::string kHeld = "short";
// At 4096 bytes against the 5 of kHeld, the local file has a remainder to resume, and either an
// overwrite or an append would change the text compared at the end.
const std::string kLocal(4096, 'L');

struct SServerCase {
    const char* server;
    bool resumes;  // the server continues a write at an offset
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SServerCase.
void PrintTo(const SServerCase& c, std::ostream* out) { *out << c.server; }

const SServerCase kCases[] = {
    {"vsftpd", true},
    {"davbasic", false},
    {"davnode", false},
    {"s3rver", false},
};

// The overwrite question while it shows, wherever the program put it.
QDialog* ShownOverwriteQuestion() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // findChild looks only below a widget, so a dialog that is itself top-level needs the
        // separate name check.
        auto* dialog = top->objectName() == QLatin1String("QuestionOW") ? qobject_cast<QDialog*>(top)
                                                                          : top->findChild<QDialog*>(QStringLiteral("QuestionOW"));
        if (dialog && dialog->isVisible()) return dialog;
    }
    return nullptr;
}

std::string DavURL(const testsupport::TestServer& server, const std::string& folder) {
    // Encoding keeps delimiters inside a name or password from splitting the URL: "a@b" becomes
    // "a%40b". The server's path is added unencoded, so its slashes still separate folders.
    const auto part = [](const std::string& text) {
        return QUrl::toPercentEncoding(QString::fromStdString(text)).toStdString();
    };
    return "dav://" + part(server.user) + ":" + part(server.password) + "@127.0.0.1:" + std::to_string(server.port) +
           server.path + part(folder) + "/";
}

class ExistingFileOnServer : public testing::TestWithParam<SServerCase> {
protected:
    void SetUp() override { OSTREL_REQUIRE_SERVER(GetParam().server); }
    // Members are destroyed in reverse order, so the home outlives the application.
    testsupport::TempHome home;
    OffscreenApp app;
};

TEST_P(ExistingFileOnServer, ResumeIsOfferedOnlyWhereTheServerCanGoOnWriting) {
    const testsupport::TestServer server = *testsupport::FindTestServer(GetParam().server);
    const bool s3 = server.name == "s3rver";
    // Exactly one of these two is set, and later steps branch on which. Declared before the
    // program, they also outlive it.
    std::unique_ptr<testsupport::ServerFolder> folder;
    std::unique_ptr<s3test::CTestBucket> bucket;
    if (s3) {
        s3test::StartLibrary();
        bucket = std::make_unique<s3test::CTestBucket>(server, "existing");
        ASSERT_TRUE(bucket->ok()) << bucket->error();
        ASSERT_TRUE(bucket->Put(kName, kHeld));
    } else {
        folder = std::make_unique<testsupport::ServerFolder>(server, "existing");
        ASSERT_TRUE(folder->ok()) << folder->error();
        ASSERT_TRUE(folder->writeFile(kName, kHeld));
    }
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // program starts.
    std::ofstream(home.path() + "/" + kName, std::ios::binary) << kLocal;

    std::vector<std::string> urls;
    if (folder) {
        // An empty path selects FTP here, any other path WebDAV.
        urls.push_back(server.path.empty()
                           ? URLOf("ftp", server.user, server.password, server.port, folder->name())
                           : DavURL(server, folder->name()));
    }
    RunningProgram program(home, urls);
    ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty(); }));
    if (bucket) {
        CServerInfo record;
        record.protocol = kProtocolS3;
        record.addr = bucket->address().c_str();
        record.user = server.user.c_str();
        record.pass = server.password.c_str();
        program.Right().SetChangeDirAfterLogin(QString::fromStdString(bucket->path()));
        program.Window().Document().ConnectFtpClient(&program.Right(), record, window::kConnectAddressBook);
    }
    const QString name = QString::fromLatin1(kName);
    ASSERT_TRUE(program.Serve([&] {
        return program.RemoteIdle() && program.Right().GetRowNamed(name) && program.Left().GetRowNamed(name);
    }));
    ASSERT_TRUE(program.Select(true, name));
    QTest::keyClick(&program.LeftOutline(), Qt::Key_F6);

    QDialog* question = nullptr;
    // The lambda also stores the dialog it finds, for use after the wait.
    ASSERT_TRUE(program.Serve([&] { return (question = ShownOverwriteQuestion()) != nullptr; }))
        << "the upload asks about the file the server holds";
    QPushButton* resume = RunningProgram::Button(*question, "BtnResume");
    // A missing, hidden or disabled button counts alike as not offered.
    const bool offered = resume && resume->isVisible() && resume->isEnabled();
    EXPECT_EQ(offered, GetParam().resumes);

    QPushButton* skip = RunningProgram::Button(*question, "BtnSkip");
    ASSERT_TRUE(skip);
    skip->click();
    NMTM& queue = program.Get().Queue().Queue();
    // Reading the server's file before the row has ended could miss a late write.
    ASSERT_TRUE(program.Serve([&] {
        return !queue.Rows().empty() && HasEnded(queue.Rows().front()->State());
    }));
    std::string there;
    if (bucket) {
        // A missing object reads as an empty string, which differs from kHeld and fails the
        // comparison.
        there = bucket->Get(kName).value_or(std::string());
    } else {
        std::ifstream in(folder->local(kName), std::ios::binary);
        there.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_EQ(there, kHeld) << "a skipped file leaves the server's file";
}

INSTANTIATE_TEST_SUITE_P(Servers, ExistingFileOnServer, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SServerCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores here, which
                             // limits the server names in kCases.
                             std::string name = info.param.server;
                             return name;
                         });

}  // namespace
}  // namespace programtest
