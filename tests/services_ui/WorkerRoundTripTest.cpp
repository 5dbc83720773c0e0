// A worker's question travels through the channel, shows as a sheet, and the
// sheet's answer goes back into the worker's pipe exactly once.
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <poll.h>

#include <atomic>
#include <memory>

#include "GuiTest.h"
#include "seams/AnswerToken.h"
#include "seams/ManualScheduler.h"
#include "seams/WindowFace.h"
#include "core/PortComm.h"
#include "core/XThread.h"
#include "platform/RunLoop.h"
#include "services/ui/NQuestion.h"
#include "services/ui/SheetParts.h"
#include "services/ui/SheetPresenter.h"
#include "services/ui/SheetRunner.h"
#include "services/ui/WindowSheetFace.h"
#include "services/ui/logic/WorkerQuestion.h"
#include "support/WaitFor.h"

namespace {

using testsupport::kGenerousSeconds;
using testsupport::WaitFor;

// A worker like the engine's: asks once and keeps what came back.
class AskingWorker : public CThread, public CPortComm {
public:
    AskingWorker() : CPortComm(kPortCommEngine) {}
    // Ties the wait to the thread's stop flag: after StopThread the blocked ForwardMsgAndWait
    // gives up and returns Cancel.
    bool UserStopRequest() override { return ThreadShouldStop(); }
    using CPortComm::PipeReadEnd;
    // Its address merely stands for a request. Receive reads the pointer but builds the sheet from
    // the fixture's question instead.
    int request = 0;
    // Atomic because the test thread reads it while the worker may still be writing; -1 means that
    // nothing has come back yet.
    std::atomic<int> answer{-1};
    std::atomic<bool> done{false};
    // The length and the buffer are not atomic, so the test may read them only after done has
    // become true.
    unsigned length = 0;
    AnswerBuffer data;

protected:
    int RunThreadFunc() override {
        answer = ForwardMsgAndWait(&request, &length, &data);
        // Has to stay the last write: whoever sees done as true may then read the answer, the
        // length and the data.
        done = true;
        return 0;
    }
};

// A window's face whose sheets are real; a timed variant shows questions
// as timed sheets.
class SheetFace final : public WindowSheetFace {
public:
    SheetFace(QWidget* window, SheetRunner& runner) : WindowSheetFace(window, &runner), fRunner(runner) {}
    // Untimed requests take the base class's path. A timed one builds the question itself, because
    // it has to pass true for the timer to BeginSheet.
    void ask(const seams::SheetRequest& request, seams::SheetContinuation then) override {
        if (!timed) {
            WindowSheetFace::ask(request, std::move(then));
            return;
        }
        auto* question = new NQuestion(NQuestion::Form::Question, sheetWindow());
        question->CreateWithString(request.message, request.buttons, request.icon, false);
        // The timed path hands back the code alone, with the other parts of the answer left empty.
        question->BeginSheet(sheetWindow(), fRunner, true,
                             [then](int code) { then(seams::SheetAnswer{code, {}, {}, false, {}}); });
    }
    bool timed = false;

private:
    SheetRunner& fRunner;
};

// The worker blocks on its own thread while the test's thread serves the run loop, where Receive
// opens the sheet. Members are destroyed in reverse order, so the face goes before the runner it
// refers to, and the runner before its clock.
class WorkerRoundTrip : public guitest::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        face = std::make_unique<SheetFace>(window, runner);
        // The test's name is part of the port name, so each test listens on a port of its own.
        portName = plat::UString::Lit(std::string("rt.") +
                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        port = CPortComm::CreateCommPort(this, portName, &WorkerRoundTrip::Receive);
        ASSERT_TRUE(port);
    }
    // The order matters: the worker has to finish before it is released, and the port is closed
    // and pending messages served while the face still exists, because Receive dereferences it.
    void TearDown() override {
        if (worker) {
            EXPECT_TRUE(WaitFor([&] { return worker->done.load(); })) << "the worker still waits";
            CThread::StopAndRelease(worker);
        }
        CPortComm::ReleaseCommPort(port);
        plat::RunLoop::Current().ProcessPending();
        face.reset();
        GuiTest::TearDown();
    }

    // The window's handler of message 1.
    static void Receive(plat::LocalPort&, std::int32_t id, const plat::Data* payload, void* info) {
        // The destination may come back null, in which case the message is dropped before anything
        // of the fixture is touched.
        auto* self = static_cast<WorkerRoundTrip*>(CPortComm::GetDestObject(info));
        CPortComm* sender = nullptr;
        void* request = nullptr;
        std::uint32_t number = CPortComm::kNoQuestion;
        if (!self || id != kMsgQuestion || !PortPayload::ReadQuestion(payload, &sender, &request, &number))
            return;
        EXPECT_NE(number, CPortComm::kNoQuestion);
        // The token is made from the sender and the question's number, so the answer belongs to
        // this one question and not just to the worker.
        AskForWorker(*self->face, self->question, seams::AnswerToken::ForWorker(sender, number));
        // Counted after the sheet was asked for, so the loop in AskAndWaitForSheet does not end
        // before that.
        ++self->questionsShown;
    }

    // Starts the worker and serves the run loop until its sheet is up.
    QDialog* AskAndWaitForSheet(const seams::SheetRequest& request) {
        // The question, the pipe and the port name must be in place before CreateThread, since the
        // worker asks as soon as it runs.
        question = request;
        worker = std::make_shared<AskingWorker>();
        EXPECT_EQ(worker->OpenPipe(), 0);
        worker->SetPortName(portName);
        EXPECT_TRUE(worker->CreateThread(false));
        // Receive runs from this loop; simply blocking here would leave the worker's message
        // undelivered.
        EXPECT_TRUE(plat::RunLoop::Current().RunUntil([&] { return questionsShown > 0; }, kGenerousSeconds));
        for (QDialog* dialog : window->findChildren<QDialog*>())
            if (dialog->isVisible()) return dialog;
        ADD_FAILURE() << "no sheet on the window";
        return nullptr;
    }
    // The tag is the button's answer code. A failed ASSERT leaves this helper only, and the
    // calling test goes on.
    void Press(QDialog* sheet, int tag) {
        auto* button = qobject_cast<QPushButton*>(SheetParts::FindTagged(sheet, tag));
        ASSERT_NE(button, nullptr) << tag;
        button->click();
    }
    // Waits for done first, which makes the plain length and data readable. Without a payload the
    // worker must hold a null buffer, not an empty one.
    void ExpectWorkerGot(int code, const QByteArray& payload = {}) {
        ASSERT_TRUE(WaitFor([&] { return worker->done.load(); }));
        EXPECT_EQ(worker->answer.load(), code);
        if (payload.isEmpty()) {
            EXPECT_EQ(worker->data, nullptr);
            return;
        }
        ASSERT_NE(worker->data, nullptr);
        EXPECT_EQ(QByteArray(worker->data.get(), int(worker->length)), payload);
    }
    static seams::SheetRequest Overwrite() {
        seams::SheetRequest request;
        request.kind = seams::SheetKind::Overwrite;
        request.message = QStringLiteral("\"%@\" already exists in \"%@\".");
        request.overwriteFiles = {"notes.txt", "10 B", "12 B", "12/01/2026 10:00", "12/02/2026 10:00", "U"};
        request.folder = "/srv/ftp";
        // The mask 75 offers 1, 2, 8 and 64, the four buttons that the apply-to-all table presses.
        request.buttons = 1 + 2 + 8 + 64;
        return request;
    }

    seams::ManualScheduler clock;
    SheetRunner runner{clock};
    std::unique_ptr<SheetFace> face;
    plat::UString portName;
    CPortComm::PortRef port;
    seams::SheetRequest question;
    int questionsShown = 0;
    std::shared_ptr<AskingWorker> worker;
};

TEST_F(WorkerRoundTrip, TheSheetsButtonAnswersTheWorker) {
    seams::SheetRequest request;
    request.message = QStringLiteral("Delete the folder and everything in it?");
    request.buttons = 1 + 8;
    QDialog* sheet = AskAndWaitForSheet(request);
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(worker->done.load()) << "the worker waits for the answer";
    Press(sheet, 8);
    ExpectWorkerGot(kAnswerNo);
}

// Pairs the button pressed while the box is checked with the code that the worker receives.
struct ApplyToAllCase {
    int pressed;
    int workerGets;
};

class WorkerOverwriteToAll : public WorkerRoundTrip, public ::testing::WithParamInterface<ApplyToAllCase> {};

TEST_P(WorkerOverwriteToAll, AnswersTheToAllCodeAndCancelAllAsCancel) {
    QDialog* sheet = AskAndWaitForSheet(Overwrite());
    ASSERT_NE(sheet, nullptr);
    sheet->findChild<QCheckBox*>("iCheck")->setChecked(true);
    Press(sheet, GetParam().pressed);
    ExpectWorkerGot(GetParam().workerGets);
}

// There is no common factor: 1 becomes 4, while 8 and 64 double to 16 and 128. Cancel has no code
// of its own for all files and stays 2.
INSTANTIATE_TEST_SUITE_P(Table, WorkerOverwriteToAll,
                         ::testing::Values(ApplyToAllCase{1, 4}, ApplyToAllCase{8, 16}, ApplyToAllCase{64, 128},
                                           ApplyToAllCase{2, 2}));

TEST_F(WorkerRoundTrip, AnEditedNameAnswersFortySevenWithTheUtf8Name) {
    QDialog* sheet = AskAndWaitForSheet(Overwrite());
    ASSERT_NE(sheet, nullptr);
    // The dash and the check mark take three bytes each in UTF-8, so these 19 characters travel as
    // 23 bytes; a length counted in characters would cut the name.
    const QString renamed = QString::fromUtf8("notes – Kopie ✓.txt");
    sheet->findChild<QLineEdit*>("iNewName")->setText(renamed);
    // The same button gives 1 for an unedited name; the edit turns the answer into kAnswerNewName
    // with a payload.
    Press(sheet, 1);
    ExpectWorkerGot(kAnswerNewName, renamed.toUtf8());
}

TEST_F(WorkerRoundTrip, AFailedLogInAnswersUserAndPasswordWhole) {
    seams::SheetRequest request;
    request.kind = seams::SheetKind::LoginFailed;
    request.server = "ftp.example.org";
    request.user = QString(400, u'u');
    QDialog* sheet = AskAndWaitForSheet(request);
    ASSERT_NE(sheet, nullptr);
    // The payload is 400 bytes of user, a line feed and 602 bytes of password (ß takes two), 1003
    // in all, and none of it may be cut off.
    const QString password = QString(600, u'p') + QString::fromUtf8("ß");
    sheet->findChild<QLineEdit*>("iPassword")->setText(password);
    Press(sheet, 1);
    ExpectWorkerGot(kAnswerYes, QString(400, u'u').toUtf8() + '\n' + password.toUtf8());
}

TEST_F(WorkerRoundTrip, ATimedSheetAnswersResumeAfterFiftyFiveSeconds) {
    // Must be set before the worker asks, because ask() looks at it when the request arrives.
    face->timed = true;
    seams::SheetRequest request;
    request.message = QStringLiteral("The file is partly downloaded. Resume?");
    request.buttons = 1 + 8 + 64;
    ASSERT_NE(AskAndWaitForSheet(request), nullptr);
    clock.advance(std::chrono::milliseconds(54999));
    EXPECT_FALSE(worker->done.load());
    clock.advance(std::chrono::milliseconds(1));
    ExpectWorkerGot(kAnswerResume);
}

TEST_F(WorkerRoundTrip, AnAnswerAfterTheWorkerStoppedWaitingStaysOutOfItsPipe) {
    seams::SheetRequest request;
    request.message = QStringLiteral("Replace?");
    request.buttons = 1 + 8;
    QDialog* sheet = AskAndWaitForSheet(request);
    ASSERT_NE(sheet, nullptr);
    // Ends the wait while the sheet is still up, so the press below comes from a sheet whose
    // worker has gone on.
    worker->StopThread();
    ExpectWorkerGot(kAnswerCancel);
    Press(sheet, 1);
    pollfd pipe{worker->PipeReadEnd(), POLLIN, 0};
    // With a zero timeout poll returns at once with the number of ready descriptors; 0 means that
    // the pipe holds nothing to read.
    EXPECT_EQ(poll(&pipe, 1, 0), 0) << "a late answer would be read by the worker's next question";
}

TEST_F(WorkerRoundTrip, AWindowClosedUnderItsSheetStillAnswersTheWorker) {
    seams::SheetRequest request;
    request.message = QStringLiteral("Replace?");
    ASSERT_NE(AskAndWaitForSheet(request), nullptr);
    // Deleting the window destroys the sheet and the callback that holds the token, and the token
    // then answers Cancel in place of a button.
    delete window;  // the sheet goes with it, unanswered
    window = nullptr;
    ExpectWorkerGot(kAnswerCancel);
}

}  // namespace
