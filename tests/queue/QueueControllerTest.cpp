// The queue over a fake task and the manual clock: rows, starting order, the
// parallel limit, stopping, the end codes, questions and notifications.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <filesystem>
#include <set>

#include "engine/Commands.h"
#include "engine/FtpClient.h"
#include "engine/FtpErrors.h"
#include "engine/TransferLists.h"
#include "queue/NFTPProgressbarManager.h"
#include "queue/QueueTexts.h"
#include "queue/QueueWindowRules.h"
#include "queue/RowStates.h"
#include "seams/Strings.h"
#include "tests/queue/QueueFakes.h"
#include "window/TransferTexts.h"

using namespace queuetest;

namespace {

using std::chrono::milliseconds;

seams::AnswerTokenPtr RecordingToken(std::vector<unsigned>& answers) {
    return seams::AnswerToken::WithWriter([&answers](unsigned code, const QByteArray&) { answers.push_back(code); });
}

TEST(Queue, SixItemsWithAHeaderMakeFiveRowsNewestFirst) {
    QueueRig rig;
    rig.queue->StepperAction(10);
    rig.Add({"a", "b", "c", "d", "e"});
    ASSERT_EQ(rig.queue->Rows().size(), 5u);
    EXPECT_EQ(rig.Names(), (std::vector<QString>{"e", "d", "c", "b", "a"}));
    // Each row has its own copy of the header, then its item.
    const NMTMRow& row = rig.Named("c");
    ASSERT_NE(row.Param(), nullptr);
    EXPECT_EQ(row.Param()->GetCount(), 2);
    EXPECT_EQ(row.Command(), cmdGetOneItem);
    EXPECT_NE(row.Param(), rig.Named("d").Param());
    EXPECT_EQ(row.Destination(), QString());  // no local folder in the header
    EXPECT_EQ(rig.face.badge, QStringLiteral("5"));
}

TEST(Queue, ALimitOfTwoRunsExactlyTheTwoOldest) {
    QueueRig rig;
    rig.queue->StepperAction(2);
    rig.scheduler.advance(NMTM::kRestartDelay);
    rig.Add({"a", "b", "c", "d", "e"});
    EXPECT_EQ(rig.States(), (std::vector<int>{0, 0, 0, 1, 1}));
    EXPECT_EQ(rig.log->commands, (std::vector<int>{cmdGetOneItem, cmdGetOneItem}));
    // Each end starts the next oldest waiting row.
    rig.End(rig.Named("a"), FtpNoErr);
    EXPECT_EQ(rig.Named("a").State(), kRowFinished);
    EXPECT_EQ(rig.Named("c").State(), kRowConnecting);
    EXPECT_EQ(rig.Named("d").State(), kRowWaiting);
    EXPECT_EQ(rig.queue->CountActiveTasks(), 2);
}

TEST(Queue, AChangedLimitStartsWaitingRowsThreeSecondsLaterAndAgainChangePostpones) {
    QueueRig rig;
    rig.queue->StepperAction(1);
    rig.scheduler.advance(NMTM::kRestartDelay);
    rig.Add({"a", "b", "c"});
    ASSERT_EQ(rig.queue->CountActiveTasks(), 1);
    rig.queue->StepperAction(2);
    rig.scheduler.advance(milliseconds(2000));
    rig.queue->StepperAction(3);  // within 3 s: the start moves on
    rig.scheduler.advance(milliseconds(2999));
    EXPECT_EQ(rig.queue->CountActiveTasks(), 1);
    rig.scheduler.advance(milliseconds(1));
    EXPECT_EQ(rig.queue->CountActiveTasks(), 3);
}

TEST(Queue, LoweringTheLimitStopsNothing) {
    QueueRig rig;
    rig.queue->StepperAction(3);
    rig.Add({"a", "b", "c", "d"});
    rig.queue->StepperAction(1);
    rig.scheduler.advance(NMTM::kRestartDelay);
    EXPECT_EQ(rig.queue->CountActiveTasks(), 3);
    rig.End(rig.Named("a"), FtpNoErr);
    EXPECT_EQ(rig.Named("d").State(), kRowWaiting);
}

TEST(Queue, EmptyListAddsNoRowButRefreshesTheBadge) {
    QueueRig rig;
    rig.face.badge = "stale";
    rig.Add({});
    EXPECT_TRUE(rig.queue->Rows().empty());
    EXPECT_EQ(rig.face.badge, QString());
    const CServerInfo server;
    EXPECT_FALSE(rig.queue->AddTasks(0, nullptr, &server, "", ""));
}

TEST(Queue, EndCodesSetTheRowStates) {
    struct {
        int code;
        int state;
    } const cases[] = {{FtpNoErr, kRowFinished}, {FtpUserErr, kRowAborted}, {FtpAbortErr, kRowAborted},
                       {FtpDirExistErr, kRowAborted}, {FtpFileExistErr, kRowAborted}, {FtpRecvErr, kRowFailed},
                       {FtpReplyErr, kRowFailed}};
    for (const auto& c : cases) {
        QueueRig rig;
        rig.Add({"a"});
        rig.End(rig.Row(0), c.code);
        EXPECT_EQ(rig.Row(0).State(), c.state) << c.code;
    }
}

TEST(Queue, StoppedRowStaysStoppedOnSuccessAndIsAbortedOn53) {
    QueueRig rig;
    rig.Add({"a", "b"});
    rig.queue->StepperAction(2);
    rig.scheduler.advance(NMTM::kRestartDelay);
    rig.queue->MTMRowActionHandler(7, rig.Named("a"));
    rig.queue->MTMRowActionHandler(7, rig.Named("b"));
    EXPECT_EQ(rig.log->aborts, 2);
    EXPECT_EQ(rig.Named("a").State(), kRowStopped);
    rig.End(rig.Named("a"), FtpNoErr);
    rig.End(rig.Named("b"), FtpAbortErr);
    EXPECT_EQ(rig.Named("a").State(), kRowStopped);
    EXPECT_EQ(rig.Named("b").State(), kRowAborted);
}

TEST(Queue, RestartOfAStoppedRowTakesItBackToWaitingAndIntoTheCount) {
    QueueRig rig;
    rig.Add({"a", "b"});  // limit 1: a runs, b waits
    NMTMRow& a = rig.Named("a");
    rig.queue->MTMRowActionHandler(7, a);
    ASSERT_EQ(a.State(), kRowStopped);
    // The stopped row still holds its slot until its command ends; after
    // the end it gives way, and a restart queues it behind the waiting row.
    rig.End(a, FtpNoErr);
    EXPECT_EQ(rig.Named("b").State(), kRowConnecting);
    a.setIAllowOverwrite(4);
    a.MTMRowRefresh();
    EXPECT_EQ(a.State(), kRowWaiting);
    EXPECT_EQ(a.iAllowOverwrite(), 0);
    rig.End(rig.Named("b"), FtpNoErr);
    EXPECT_EQ(a.State(), kRowConnecting);
}

TEST(Queue, ARefusedCommandFailsTheRowWithANoteAndTheNextStarts) {
    QueueRig rig;
    rig.refuseCommands = true;
    rig.Add({"a", "b"});
    EXPECT_EQ(rig.Named("a").State(), kRowFailed);
    EXPECT_EQ(rig.Named("b").State(), kRowFailed);
    ASSERT_EQ(rig.Named("a").Trace().size(), 1u);
    EXPECT_EQ(rig.Named("a").Trace()[0].style, 6);
    EXPECT_EQ(rig.queue->CountActiveTasks(), 0);
    EXPECT_EQ(rig.log->commands.size(), 2u);
    EXPECT_EQ(rig.queue->MainState(), kQueueIdleErrors);
}

TEST(Queue, StopAllLeavesConnectingRowsRunning) {
    QueueRig rig;
    rig.Add({"a", "b", "c"});  // a connecting, b and c waiting
    NMTMRow& c = rig.Named("c");
    std::vector<unsigned> answers;
    // c asks a question meanwhile: it is refused.
    rig.queue->StepperAction(1);
    c.SetState(kRowQuestion);
    c.SetPortComm(RecordingToken(answers));
    rig.queue->StopAll();
    EXPECT_EQ(rig.Named("a").State(), kRowConnecting);
    EXPECT_EQ(rig.Named("b").State(), kRowAborted);
    EXPECT_EQ(c.State(), kRowStopped);
    EXPECT_EQ(answers, (std::vector<unsigned>{kAnswerCancel}));
}

TEST(Queue, StopMenuOfTheQueue) {
    QueueRig rig;
    rig.Add({"only"});
    rig.Named("only").SetState(kRowTransferring);
    auto menu = rig.queue->StopTasks();
    ASSERT_EQ(menu.size(), 1u);
    rig.queue->StopMenuAction(menu[0]);
    EXPECT_EQ(rig.log->aborts, 1);
    EXPECT_EQ(rig.Named("only").State(), kRowStopped);

    QueueRig many;
    std::vector<std::string> names;
    for (int i = 0; i < 25; ++i) names.push_back("f" + std::to_string(i));
    many.Add(names);
    menu = many.queue->StopTasks();
    // Row f0 is connecting and not listed; 21 of the other 24 are.
    ASSERT_EQ(menu.size(), 2u + kStopMenuRows + 1);
    EXPECT_EQ(menu[0].title, QStringLiteral("MTMstopAll"));
    EXPECT_EQ(menu[2].title, QStringLiteral("f24"));
    many.queue->StopMenuAction(menu[0]);
    EXPECT_EQ(many.queue->CountActiveTasks(), 1);
    EXPECT_EQ(many.Named("f5").State(), kRowAborted);
}

TEST(Queue, TotalsAndMainStateFollowTheRows) {
    QueueRig rig;
    rig.queue->StepperAction(3);
    rig.Add({"a", "b", "c"}, 1, 1000);
    EXPECT_EQ(rig.queue->MainState(), kQueueBusy);
    rig.End(rig.Named("a"), FtpNoErr);
    rig.End(rig.Named("b"), FtpRecvErr);
    EXPECT_EQ(rig.queue->MainState(), kQueueBusyErrors);
    QueueTotals totals = rig.queue->WyznaczIleCzego();
    EXPECT_EQ(totals[kTotalUnfinished], 1u);
    EXPECT_EQ(totals[kTotalFailed], 1u);
    EXPECT_EQ(totals[kTotalBytesAll], 3000u);
    EXPECT_EQ(totals[kTotalBytesDone], 2000u);  // the finished and the failed rows
    rig.End(rig.Named("c"), FtpNoErr);
    EXPECT_EQ(rig.queue->MainState(), kQueueIdleErrors);
    EXPECT_EQ(rig.face.badge, QString());
    // Idle: the next batch starts a fresh progress.
    totals = rig.queue->WyznaczIleCzego();
    EXPECT_EQ(totals[kTotalInProgress], 0u);
    rig.queue->RemoveFinished();
    EXPECT_TRUE(rig.queue->Rows().empty());
}

TEST(Queue, NotificationsByPreference) {
    QueueRig rig;
    rig.settings.setValue("notifTransfer2", true);
    rig.queue->StepperAction(2);
    rig.Add({"a", "b"}, 1);
    rig.End(rig.Named("a"), FtpNoErr);
    ASSERT_EQ(rig.notifications.names, (QStringList{"Upload finished"}));
    EXPECT_EQ(rig.notifications.shown[0], qMakePair(QStringLiteral("GrowlUpload"), QStringLiteral("a")));
    // With "notifyOnce" the queue tells once, when it goes idle.
    rig.settings.setValue("notifyOnce", true);
    rig.End(rig.Named("b"), FtpNoErr);
    EXPECT_EQ(rig.notifications.names, (QStringList{"Upload finished", "Queue Manager tasks finished"}));
    EXPECT_EQ(rig.notifications.shown[1], qMakePair(QStringLiteral("GrowlTransfer"), QStringLiteral("TQReady")));
    // Failures tell only with "notifTransferErr".
    rig.Add({"c"}, 0);
    rig.settings.setValue("notifyOnce", false);
    rig.settings.setValue("notifTransferErr", true);
    rig.End(rig.Named("c"), FtpRecvErr);
    EXPECT_EQ(rig.notifications.names.back(), QStringLiteral("Download finished"));
    EXPECT_EQ(rig.notifications.shown.back().first, QStringLiteral("GrowlTaskErr"));
}

TEST(Queue, TheEndSoundSoundsOnceEachTimeTheQueueGoesIdle) {
    QueueRig rig;
    int sounded = 0;
    rig.queue->SetEndSound([&] { ++sounded; });
    rig.queue->StepperAction(2);
    rig.Add({"a", "b"}, 1);
    rig.End(rig.Named("a"), FtpNoErr);
    EXPECT_EQ(sounded, 0) << "a row still runs";
    rig.End(rig.Named("b"), FtpRecvErr);
    EXPECT_EQ(sounded, 1) << "idle, with an error";
    rig.queue->RemoveFinished();
    EXPECT_EQ(sounded, 1) << "still idle, its errors cleared: no second sound";
    rig.Add({"c"}, 0);
    rig.End(rig.Named("c"), FtpNoErr);
    EXPECT_EQ(sounded, 2);
}

TEST(Queue, ProgressMessagesReachTheRow) {
    QueueRig rig;
    rig.Add({"a"}, 0, 1000);
    NMTMRow& a = rig.Row(0);
    // A single item's word carries the item's percent in the low bits.
    const plat::Data itemWord = PortPayload::Words(PortProgress::WordA(20, 30), 1024);
    rig.queue->FtpTask_Progress(&itemWord, *a.Task(), kMsgProgressRate);
    EXPECT_EQ(a.State(), kRowTransferring);
    EXPECT_EQ(a.iCurrentSize(), 300u);
    EXPECT_EQ(a.iTime(), 20);
    EXPECT_EQ(a.iRate(), 1024);
    // A job's word carries the job's percent in bits 8 to 15.
    const plat::Data word = PortPayload::Words(PortProgress::WordB(10, 25, 30), 4096);
    rig.queue->FtpTask_Progress(&word, *a.Task(), kMsgJobProgressRate);
    EXPECT_EQ(a.iCurrentSize(), 250u);
    EXPECT_EQ(a.iTime(), 10);
    EXPECT_EQ(a.iRate(), 4096);
    rig.queue->FtpTask_ProgressTO(*a.Task());
    EXPECT_EQ(a.State(), kRowCounting);
    // A name moves a counting row back to transferring.
    SWorkerQuestion name;
    name.error = FtpGetCLT;
    name.data = "sub/a";
    rig.queue->FtpTask_WFRMessage(name, *a.Task());
    EXPECT_EQ(a.State(), kRowTransferring);
    EXPECT_EQ(a.pName(), QStringLiteral("sub/a"));
    // Unknown percent and time leave the row as it is.
    const plat::Data nothing = PortPayload::Words(0xFFFFFFFFu);
    rig.queue->FtpTask_Progress(&nothing, *a.Task(), kMsgProgress);
    EXPECT_EQ(a.iCurrentSize(), 0u);  // entering state 4 again cleared it
    EXPECT_EQ(a.iTime(), 10);
}

// Each row's transcript has a trace file while the row stands; a cleared queue leaves none.
TEST(Queue, TheTraceFilesOfRowsGoWithTheRows) {
    QueueRig rig;
    auto traceFiles = [&] {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(rig.traces.path))
            count += entry.path().filename().string().rfind("trace.", 0) == 0 ? 1 : 0;
        return count;
    };
    rig.Add({"a", "b", "c"});
    for (std::size_t i = 0; i < 3; ++i) rig.Row(i).AppendText(QByteArray(1, char(3)) + QByteArray(5000, 'x'));
    EXPECT_EQ(traceFiles(), 3);
    rig.End(rig.Named("a"), FtpNoErr);
    rig.End(rig.Named("b"), FtpRecvErr);
    rig.queue->RemoveFinished();
    EXPECT_EQ(traceFiles(), 1) << "the finished and the failed row took theirs along";
    rig.End(rig.Named("c"), FtpNoErr);
    rig.queue->RemoveAll();
    EXPECT_EQ(traceFiles(), 0);
}

TEST(Queue, EndCodeTranscriptLine) {
    QueueRig rig;
    rig.Add({"a"});
    NMTMRow& a = rig.Row(0);
    rig.queue->FtpTask_TraceCode(FtpReplyErr, "550 No such file", *a.Task());
    ASSERT_EQ(a.Trace().size(), 1u);
    EXPECT_EQ(a.Trace()[0].style, 7);
    // The refusal's code is told in words beside the server's own text: a refusal.
    EXPECT_EQ(a.Trace()[0].text, QByteArray("Response: 16 (TraceRefused)\n550 No such file\n"));
    // A long text is cut within the buffer.
    rig.queue->FtpTask_TraceCode(FtpReplyErr, QString(5000, 'x'), *a.Task());
    EXPECT_EQ(a.Trace()[1].text.size(), NMTM::kEndCodeTextLimit - 2);
    // ...and never inside a character: three-byte characters throughout.
    rig.queue->FtpTask_TraceCode(FtpReplyErr, QString(2000, QChar(0x20AC)), *a.Task());
    const QByteArray cut = a.Trace()[2].text;
    EXPECT_LE(cut.size(), NMTM::kEndCodeTextLimit - 2);
    EXPECT_GE(cut.size(), NMTM::kEndCodeTextLimit - 4);
    EXPECT_EQ(QString::fromUtf8(cut).toUtf8(), cut) << "a character was cut";
    EXPECT_TRUE(QString::fromUtf8(cut).endsWith(QChar(0x20AC)));
    // Any other code's text is already the words of that code: they follow it once.
    rig.queue->FtpTask_TraceCode(FtpConnErr, "The connection could not be made.", *a.Task());
    EXPECT_EQ(a.Trace()[3].text, QByteArray("Response: 5\nThe connection could not be made.\n"));
    // A reply that came without a text of the server's was only not expected.
    rig.queue->FtpTask_TraceCode(FtpReplyErr, "", *a.Task());
    EXPECT_EQ(a.Trace()[4].text, QByteArray("Response: 16 (FtpReplyErr)\n\n"));
}

TEST(Queue, FixedAnswersGoBackAtOnce) {
    QueueRig rig;
    rig.Add({"a"});
    NMTMRow& a = rig.Row(0);
    std::vector<unsigned> answers;
    for (int code : {FtpNoErr, FtpFileFound, FtpRecvErr}) {
        SWorkerQuestion question;
        question.error = code;
        question.token = RecordingToken(answers);
        rig.queue->FtpTask_WFRMessage(question, *a.Task());
    }
    CFileInfoList sizes = QueueRig::List({"x"}, 0);
    sizes.RemoveFirstItem();
    SWorkerQuestion size;
    size.error = FtpSetSize;
    size.request = &sizes;
    size.token = RecordingToken(answers);
    sizes.RemoveAll();
    sizes.Add(new FileInfoClass("x", 777, 0, static_cast<const plat::UTCDateTime*>(nullptr), nullptr, nullptr, ""));
    rig.queue->FtpTask_WFRMessage(size, *a.Task());
    EXPECT_EQ(answers, (std::vector<unsigned>{kAnswerYes, kAnswerYes, kAnswerCancel, kAnswerYes}));
    EXPECT_EQ(a.iSizeVal(), 777u);
    EXPECT_TRUE(rig.face.asked.empty());
}

TEST(Queue, TheSizeNoticeTakesTheFirstItemAfterTheHeader) {
    // The engine's notice for one file is a list of a blank header and the sized item.
    QueueRig rig;
    rig.Add({"a"});
    NMTMRow& a = rig.Row(0);
    std::vector<unsigned> answers;
    CFileInfoList notice;
    notice.Add(new FileInfoClass("", 2, 0, static_cast<const plat::UTCDateTime*>(nullptr), nullptr, nullptr, ""));
    notice.Add(new FileInfoClass("", 17, 0, static_cast<const plat::UTCDateTime*>(nullptr), nullptr, nullptr, ""));
    SWorkerQuestion size;
    size.error = FtpSetSize;
    size.request = &notice;
    size.token = RecordingToken(answers);
    rig.queue->FtpTask_WFRMessage(size, *a.Task());
    EXPECT_EQ(a.iSizeVal(), 17u);
    EXPECT_EQ(answers, std::vector<unsigned>{kAnswerYes});
}

TEST(Queue, FileExistsAskedOnceThenAnsweredForEveryRow) {
    QueueRig rig;
    rig.queue->StepperAction(2);
    rig.scheduler.advance(NMTM::kRestartDelay);
    rig.Add({"a", "b"}, 1);
    std::vector<unsigned> answers;
    SWorkerQuestion question;
    question.error = FtpFileExistErr;
    question.buttons = 31;
    question.token = RecordingToken(answers);
    rig.queue->FtpTask_WFRMessage(question, *rig.Named("a").Task());
    EXPECT_EQ(rig.Named("a").State(), kRowQuestion);
    ASSERT_EQ(rig.face.asked.size(), 1u);
    EXPECT_EQ(rig.face.asked[0].kind, seams::SheetKind::Overwrite);
    EXPECT_EQ(rig.face.asked[0].buttons, 31u);
    rig.face.answer(seams::kSheetYesToAll);
    EXPECT_EQ(answers, (std::vector<unsigned>{kAnswerYesToAll}));
    EXPECT_EQ(rig.Named("a").State(), kRowTransferring) << "an answered row no longer shows the question";
    // The same question on the other row is answered without a sheet.
    question.token = RecordingToken(answers);
    rig.queue->FtpTask_WFRMessage(question, *rig.Named("b").Task());
    EXPECT_EQ(answers, (std::vector<unsigned>{kAnswerYesToAll, kAnswerYesToAll}));
    EXPECT_EQ(rig.face.asked.size(), 1u);
    // Rows added later ask again.
    rig.Add({"c"}, 1);
    EXPECT_EQ(rig.Named("c").iAllowOverwrite(), 0);
}

// A download picked up again from its unfinished file: its existing file is
// resumed without a sheet wherever Resume is offered, and asked about as
// any other where it is not; a row of another hand-over still asks.
TEST(Queue, AnUnfinishedDownloadHandedOverAgainResumesItsFileWithoutAsking) {
    std::vector<unsigned> answers;  // outlives the tokens the rig still holds
    QueueRig rig;
    rig.queue->StepperAction(3);
    rig.scheduler.advance(NMTM::kRestartDelay);
    seams::TransferHandOver again;
    again.command = cmdGetOneItem;
    again.server = std::make_shared<const CServerInfo>();
    again.items = std::make_shared<const CFileInfoList>(QueueRig::List({"big.bin"}));
    again.remoteFolder = QStringLiteral("/remote");
    again.localFolder = QStringLiteral("/local");
    again.resumeExisting = true;
    again.segmented = true;
    again.resumedFile = "/local/big.bin";
    ASSERT_TRUE(rig.queue->handOver(again));
    EXPECT_FALSE(rig.queue->handOver(again)) << "the same file while its row is unfinished";
    ASSERT_EQ(rig.queue->Rows().size(), 1u);
    rig.Add({"other"});
    EXPECT_TRUE(rig.Named("big.bin").Resume().existing);
    EXPECT_TRUE(rig.Named("big.bin").Resume().segmented);
    EXPECT_FALSE(rig.Named("other").Resume().existing);

    SWorkerQuestion question;
    question.error = FtpFileExistErr;
    question.buttons = 31 | kAnswerResume;
    question.token = RecordingToken(answers);
    rig.queue->FtpTask_WFRMessage(question, *rig.Named("big.bin").Task());
    EXPECT_EQ(answers, (std::vector<unsigned>{kAnswerResume}));
    EXPECT_TRUE(rig.face.asked.empty());
    EXPECT_NE(rig.Named("big.bin").State(), kRowQuestion);

    question.buttons = 31;  // no resume offered: asked
    question.token = RecordingToken(answers);
    rig.queue->FtpTask_WFRMessage(question, *rig.Named("big.bin").Task());
    ASSERT_EQ(rig.face.asked.size(), 1u);
    rig.face.answer(seams::kSheetCancel);

    question.buttons = 31 | kAnswerResume;
    question.token = RecordingToken(answers);
    rig.queue->FtpTask_WFRMessage(question, *rig.Named("other").Task());
    EXPECT_EQ(rig.face.asked.size(), 2u) << "a row of its own hand-over asks";

    rig.Named("big.bin").SetState(kRowFailed);
    EXPECT_TRUE(rig.queue->handOver(again)) << "once its row ended";
}

// A file row stopped after its ranges were laid out goes on from them when it
// is restarted: the question about the file it left is answered Resume, and
// it keeps to segments. One stopped before its ranges, or a folder's row,
// asks as before.
TEST(Queue, ARestartedRowThatStoppedInSegmentsResumesItsFileWithoutAsking) {
    const struct {
        const char* name;
        bool laidOut;
        bool folder;
        bool resumed;
    } cases[] = {
        {"stopped in segments", true, false, true},
        {"stopped before its ranges", false, false, false},
        {"a folder stopped in segments", true, true, false},
    };
    for (const auto& c : cases) {
        std::vector<unsigned> answers;  // outlives the tokens the rig still holds
        QueueRig rig;
        CFileInfoList list = QueueRig::List({"big.bin"}, 4'000'000);
        FileInfoClass* item = nullptr;
        int index = 1;
        ASSERT_TRUE(list.Get(item, index));
        if (c.folder) item->attributes |= 0x04;  // a folder, as the header is
        CServerInfo server;
        ASSERT_TRUE(rig.queue->AddTasks(kRowDownload, &list, &server, "/remote", "/local"));
        NMTMRow& row = rig.Row(0);
        ASSERT_EQ(row.iDir(), c.folder) << c.name;
        NFTPProgressbarManager bars;
        bars.SetupProgressbarManagerForMTM({}, &row.Bars());
        static_cast<FakeTask*>(row.Task())->bars = &bars;
        if (c.laidOut) {
            bars.Segments().SetBar(1, kBarMake, 0, 100, 2'000'000);
            rig.queue->FtpTask_SegmentHandler(kMsgSegmentsLayout, *row.Task(), nullptr);
        }
        row.MTMRowStop();
        rig.End(row, FtpAbortErr);
        ASSERT_EQ(row.State(), kRowAborted) << c.name;
        EXPECT_FALSE(row.Resume().existing) << c.name << ": nothing changes until the restart";
        row.MTMRowRefresh();
        EXPECT_EQ(row.Resume().existing, c.resumed) << c.name;
        EXPECT_EQ(row.Resume().segmented, c.resumed) << c.name;
        SWorkerQuestion question;
        question.error = FtpFileExistErr;
        question.buttons = 31 | kAnswerResume;
        question.token = RecordingToken(answers);
        rig.queue->FtpTask_WFRMessage(question, *row.Task());
        EXPECT_EQ(rig.face.asked.empty(), c.resumed) << c.name;
        EXPECT_EQ(row.State() == kRowQuestion, !c.resumed) << c.name;
        if (c.resumed) {
            EXPECT_EQ(answers, (std::vector<unsigned>{kAnswerResume})) << c.name;
        } else {
            rig.face.answer(seams::kSheetCancel);
        }
        // Once it ended whole, a restart asks about the file like any other.
        rig.End(row, FtpNoErr);
        row.MTMRowRefresh();
        EXPECT_FALSE(row.Resume().existing) << c.name;
        const std::size_t sheets = rig.face.asked.size();
        question.token = RecordingToken(answers);
        rig.queue->FtpTask_WFRMessage(question, *row.Task());
        EXPECT_EQ(rig.face.asked.size(), sheets + 1) << c.name;
        rig.face.answer(seams::kSheetCancel);
    }
}

// An answer for all items belongs to the batch of the row that asked: a row
// of another batch, already in the queue when the answer came, still asks.
TEST(Queue, AnAnswerForAllSettlesItsOwnBatchOnly) {
    std::vector<unsigned> answers;  // outlives the tokens the rig still holds
    QueueRig rig;
    rig.queue->StepperAction(3);
    rig.scheduler.advance(NMTM::kRestartDelay);
    rig.Add({"a", "b"}, 1);
    rig.Add({"other"}, 1);
    SWorkerQuestion question;
    question.error = FtpFileExistErr;
    question.buttons = 31;
    question.token = RecordingToken(answers);
    rig.queue->FtpTask_WFRMessage(question, *rig.Named("a").Task());
    ASSERT_EQ(rig.face.asked.size(), 1u);
    rig.face.answer(seams::kSheetNoToAll);
    EXPECT_EQ(rig.Named("b").iAllowOverwrite(), int(kAnswerNoToAll));
    EXPECT_EQ(rig.Named("other").iAllowOverwrite(), 0);
    question.token = RecordingToken(answers);
    rig.queue->FtpTask_WFRMessage(question, *rig.Named("b").Task());
    EXPECT_EQ(answers, (std::vector<unsigned>{kAnswerNoToAll, kAnswerNoToAll}));
    EXPECT_EQ(rig.face.asked.size(), 1u) << "b came with a";
    question.token = RecordingToken(answers);
    rig.queue->FtpTask_WFRMessage(question, *rig.Named("other").Task());
    EXPECT_EQ(rig.face.asked.size(), 2u) << "the other batch is asked";
    EXPECT_EQ(rig.Named("other").State(), kRowQuestion);
}

// What a row reads once it ended, skipped or not.
void ExpectSkipped(const NMTMRow& row, bool skipped, int sheet) {
    const std::string text = RowStatusText(row, seams::DefaultStrings()).toStdString();
    EXPECT_EQ(row.iSkipped(), skipped) << sheet << ": " << text;
    EXPECT_EQ(text.rfind("Skipped", 0) == 0, skipped) << sheet << ": " << text;
    if (skipped) {
        EXPECT_EQ(row.State(), kRowAborted) << sheet;
    }
}

// A file row told Skip about its existing item sends nothing, and the engine
// ends its command without an error: the row reads skipped, not done, and so
// does a row of its batch that an answer for all skipped without asking.
// A row told Replace is not skipped.
TEST(Queue, AFileRowAnsweredSkipEndsSkippedNotDone) {
    struct {
        int sheet;
        bool skipped;
    } const cases[] = {{seams::kSheetNo, true}, {seams::kSheetNoToAll, true}, {seams::kSheetOK, false},
                       {seams::kSheetYesToAll, false}};
    for (const auto& c : cases) {
        std::vector<unsigned> answers;  // outlives the tokens the rig still holds
        QueueRig rig;
        rig.queue->StepperAction(2);
        rig.scheduler.advance(NMTM::kRestartDelay);
        rig.Add({"a", "b"}, 1);
        SWorkerQuestion question;
        question.error = FtpFileExistErr;
        question.buttons = 31;
        question.token = RecordingToken(answers);
        rig.queue->FtpTask_WFRMessage(question, *rig.Named("a").Task());
        ASSERT_EQ(rig.face.asked.size(), 1u);
        rig.face.answer(c.sheet);
        rig.End(rig.Named("a"), FtpNoErr);
        ExpectSkipped(rig.Named("a"), c.skipped, c.sheet);
        // The other row asks too; an answer for all settles it without a sheet.
        question.token = RecordingToken(answers);
        rig.queue->FtpTask_WFRMessage(question, *rig.Named("b").Task());
        const bool toAll = c.sheet == seams::kSheetNoToAll || c.sheet == seams::kSheetYesToAll;
        EXPECT_EQ(rig.face.asked.size(), toAll ? 1u : 2u) << c.sheet;
        if (!toAll) rig.face.answer(seams::kSheetOK);
        rig.End(rig.Named("b"), FtpNoErr);
        ExpectSkipped(rig.Named("b"), c.sheet == seams::kSheetNoToAll, c.sheet);
    }
}

// One sheet at a time, the window showing too: a second file-exists question
// waits (answer 3) instead of leaving a sheet behind for a row that the first
// answer settles.
TEST(Queue, AFileExistsQuestionWhileASheetIsUpIsAskedAgainLater) {
    std::vector<unsigned> answers;  // outlives the tokens the rig still holds
    QueueRig rig;
    rig.queue->StepperAction(2);
    rig.scheduler.advance(NMTM::kRestartDelay);
    rig.Add({"a", "b"}, 1);
    SWorkerQuestion question;
    question.error = FtpFileExistErr;
    question.token = RecordingToken(answers);
    rig.queue->FtpTask_WFRMessage(question, *rig.Named("a").Task());
    ASSERT_EQ(rig.face.asked.size(), 1u);
    rig.face.sheetAttached = true;
    question.token = RecordingToken(answers);
    rig.queue->FtpTask_WFRMessage(question, *rig.Named("b").Task());
    EXPECT_EQ(rig.face.asked.size(), 1u);
    EXPECT_EQ(answers, (std::vector<unsigned>{kAnswerAskAgain}));
}

TEST(Queue, QuestionWithTheWindowClosedGoesThroughThePanel) {
    QueueRig rig;
    rig.face.visible = false;
    rig.Add({"a", "b"}, 1);
    rig.queue->StepperAction(2);
    rig.scheduler.advance(NMTM::kRestartDelay);
    std::vector<unsigned> answers;
    SWorkerQuestion question;
    question.error = FtpFileExistErr;
    question.token = RecordingToken(answers);
    rig.queue->FtpTask_WFRMessage(question, *rig.Named("a").Task());
    EXPECT_TRUE(rig.face.asked.empty());
    EXPECT_EQ(rig.face.panelShows.back(), true);
    rig.scheduler.advance(NMTM::kQuestionDelay);
    ASSERT_EQ(rig.face.asked.size(), 1u);
    // A second file-exists question while the panel shows a sheet is asked again later.
    rig.face.sheetAttached = true;
    question.token = RecordingToken(answers);
    rig.queue->FtpTask_WFRMessage(question, *rig.Named("b").Task());
    EXPECT_EQ(answers, (std::vector<unsigned>{kAnswerAskAgain}));
    // Cancel with "apply to all" stops the other waiting row, answering it 2.
    rig.face.answer(seams::kSheetCancelAllWaiting);
    EXPECT_EQ(answers.back(), kAnswerCancel);
    EXPECT_EQ(rig.Named("b").State(), kRowStopped);
}

TEST(Queue, ARowAskingWhenItsCommandEndsWellIsAborted) {
    QueueRig rig;
    rig.Add({"a"});
    NMTMRow& a = rig.Row(0);
    std::vector<unsigned> answers;
    SWorkerQuestion question;
    question.error = FtpFileExistErr;
    question.token = RecordingToken(answers);
    rig.queue->FtpTask_WFRMessage(question, *a.Task());
    ASSERT_EQ(a.State(), kRowQuestion);
    question.token.reset();
    rig.End(a, FtpNoErr);
    EXPECT_EQ(a.State(), kRowAborted);
    // The token went with the row's hold on it: the worker was answered 2.
    rig.face.pending.clear();
    EXPECT_EQ(answers, (std::vector<unsigned>{kAnswerCancel}));
}

TEST(Queue, RowAnswerButtons) {
    QueueRig rig;
    rig.Add({"a"});
    NMTMRow& a = rig.Row(0);
    std::vector<unsigned> answers;
    a.SetState(kRowQuestion);
    a.SetPortComm(RecordingToken(answers));
    a.MTMRowAction(11, true);  // yes, with "apply to all"
    EXPECT_EQ(answers, (std::vector<unsigned>{kAnswerYesToAll}));
    EXPECT_EQ(a.PortComm(), nullptr);
    a.SetPortComm(RecordingToken(answers));
    a.MTMRowAction(74, true);
    EXPECT_EQ(answers.back(), unsigned(kAnswerResumeAll));
}

}  // namespace

namespace {

// ---- A row's button and a restart never run a command twice

TEST(Queue, ARestartNeverStartsARunningCommandAgain) {
    QueueRig rig;
    rig.queue->StepperAction(2);
    rig.scheduler.advance(NMTM::kRestartDelay);
    rig.Add({"running", "counting"});
    NMTMRow& running = rig.Named("running");
    NMTMRow& counting = rig.Named("counting");
    rig.queue->FtpTask_ProgressTO(*counting.Task());
    ASSERT_EQ(counting.State(), kRowCounting);
    ASSERT_EQ(rig.log->commands.size(), 2u);
    running.MTMRowRefresh();
    counting.MTMRowRefresh();
    rig.queue->MTMRowActionHandler(6, running);
    EXPECT_EQ(rig.log->commands.size(), 2u) << "a running command was started over";
    EXPECT_EQ(running.State(), kRowConnecting);
    EXPECT_EQ(counting.State(), kRowCounting);
    // Once ended, the same button restarts it.
    rig.End(running, FtpRecvErr);
    running.MTMRowRefresh();
    EXPECT_EQ(rig.log->commands.size(), 3u);
}

TEST(Queue, AnEndedRowStaysEndedWhateverLateMessagesSay) {
    QueueRig rig;
    rig.Add({"a"});
    NMTMRow& a = rig.Row(0);
    rig.End(a, FtpRecvErr);
    ASSERT_EQ(a.State(), kRowFailed);
    const plat::Data word = PortPayload::Words((10u << 16) | (25u << 8) | 30u, 4096);
    rig.queue->FtpTask_Progress(&word, *a.Task(), kMsgProgressRate);
    rig.queue->FtpTask_ProgressTO(*a.Task());
    SWorkerQuestion name;
    name.error = FtpGetCLT;
    name.data = "a";
    rig.queue->FtpTask_WFRMessage(name, *a.Task());
    EXPECT_EQ(a.State(), kRowFailed);
    EXPECT_EQ(rig.queue->CountActiveTasks(), 0);
    EXPECT_EQ(rig.queue->MainState(), kQueueIdleErrors);
}

// ---- The row model

TEST(Queue, TheRowModelTellsEachChangeForTheRowsItConcerns) {
    QueueRig rig;
    QueueRowsModel& model = rig.queue->Model();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    rig.Add({"a", "b", "c"});
    ASSERT_EQ(inserted.size(), 1) << "a batch comes in as one block";
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), 2);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.index(0).data().toString(), QStringLiteral("c"));
    EXPECT_EQ(model.index(2).data(QueueRowsModel::kStateRole).toInt(), kRowConnecting);

    changed.clear();
    const plat::Data word = PortPayload::Words(PortProgress::WordB(10, 25, 30), 4096);
    rig.queue->FtpTask_Progress(&word, *rig.Named("a").Task(), kMsgJobProgressRate);
    ASSERT_FALSE(changed.isEmpty());
    for (const auto& change : changed) {
        EXPECT_EQ(change[0].toModelIndex().row(), 2) << "only the row of the message";
        EXPECT_EQ(change[1].toModelIndex().row(), 2);
    }
    EXPECT_EQ(model.index(2).data(QueueRowsModel::kPercentRole).toDouble(), 25.0);
    EXPECT_TRUE(model.index(2).data(QueueRowsModel::kStatusTextRole).toString().contains(QStringLiteral("25 %")));

    // Rows added later stand above: the earlier ones move down, their changes follow them.
    rig.Add({"d"});
    changed.clear();
    rig.End(rig.Named("a"), FtpNoErr);
    // a ends (now at 3) and the next oldest, b (at 2), starts: nothing else.
    std::set<int> rows;
    for (const auto& change : changed) rows.insert(change[0].toModelIndex().row());
    EXPECT_EQ(rows, (std::set<int>{2, 3}));
    rig.queue->RemoveTask(&rig.Named("d"));
    EXPECT_EQ(removed.size(), 1);
    changed.clear();
    rig.queue->FtpTask_ProgressTO(*rig.Named("b").Task());
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.back()[0].toModelIndex().row(), 1) << "its place after the removal";
    rig.queue->RemoveFinished();
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(model.rowCount(), 2);
}

TEST(Queue, AFinishedRowShowsItsTotalThenDoneAMomentLater) {
    QueueRig rig;
    rig.strings.texts.insert("TMSReady", "Done");
    rig.Add({"a"}, 0, 2048);
    NMTMRow& a = rig.Row(0);
    rig.End(a, FtpNoErr);
    const QString total = rig.queue->Model().index(0).data(QueueRowsModel::kStatusTextRole).toString();
    EXPECT_FALSE(total.contains(QStringLiteral("Done")));
    EXPECT_EQ(a.TaskType(), kRowRunningView);
    rig.scheduler.advance(NMTM::kReadyDelay);
    EXPECT_EQ(a.TaskType(), kRowSharedView);
    EXPECT_EQ(rig.queue->Model().index(0).data(QueueRowsModel::kStatusTextRole).toString(),
              QStringLiteral("Done - %1").arg(total));
    EXPECT_EQ(rig.queue->Model().index(0).data(QueueRowsModel::kButtonActionRole).toInt(), kRowButtonRestart);
}

// ---- The status line

TEST(Queue, TheStatusLineFollowsTheRowsAtMostEveryInterval) {
    QueueRig rig;
    QSignalSpy status(rig.queue.get(), &NMTM::statusChanged);
    rig.Add({"a", "b"});
    const plat::Data word = PortPayload::Words((10u << 16) | (25u << 8) | 30u, 4096);
    for (int i = 0; i < 20; ++i) rig.queue->FtpTask_Progress(&word, *rig.Named("a").Task(), kMsgProgressRate);
    EXPECT_EQ(status.size(), 0);
    rig.scheduler.advance(NMTM::kStatusInterval);
    EXPECT_EQ(status.size(), 1) << "many messages, one recount";
    rig.strings.texts.insert("TaskOf2", "%@ left");
    const SStatusTexts texts = StatusTexts(rig.queue->Status(), rig.strings);
    EXPECT_EQ(texts.rate, window::ConvertTransRate(4096, QString()));
    // The longest time left plus two seconds for the row not moving yet.
    EXPECT_EQ(texts.timeLeft, window::ConvertTimeLeft(12) + QStringLiteral(" left"));
    EXPECT_TRUE(texts.stopEnabled);
}

// ---- After an upload

TEST(Queue, AnUploadTellsItsFolderOnceNothingElseWaitsToGoThere) {
    QueueRig rig;
    std::vector<QString> told;
    const auto id = rig.queue->observeFolderChanges([&](const seams::FolderChange& end) { told.push_back(end.remoteFolder); });
    rig.Add({"a", "b"}, kRowUpload);
    rig.End(rig.Named("a"), FtpNoErr);
    EXPECT_TRUE(told.empty()) << "b still waits to go to the same folder";
    rig.End(rig.Named("b"), FtpRecvErr);
    EXPECT_EQ(told, (std::vector<QString>{QStringLiteral("/remote")}));
    rig.queue->stopObserving(id);
    rig.Add({"c"}, kRowUpload);
    rig.End(rig.Named("c"), FtpNoErr);
    EXPECT_EQ(told.size(), 1u);
    // Downloads tell nothing.
    rig.queue->observeFolderChanges([&](const seams::FolderChange& end) { told.push_back(end.remoteFolder); });
    rig.Add({"d"}, kRowDownload);
    rig.End(rig.Named("d"), FtpNoErr);
    EXPECT_EQ(told.size(), 1u);
}

TEST(Queue, AMoveOutOfARemoteFolderTellsItOnceTheLastMoveEnded) {
    QueueRig rig;
    std::vector<QString> told;
    rig.queue->observeFolderChanges([&](const seams::FolderChange& end) { told.push_back(end.remoteFolder); });
    CFileInfoList list = QueueRig::List({"a", "b"});
    FileInfoClass* header = nullptr;
    int index = 0;
    ASSERT_TRUE(list.Get(header, index));
    header->attributes |= transferlist::download::kHeaderMove;
    CServerInfo server;
    ASSERT_TRUE(rig.queue->AddTasks(kRowDownload, &list, &server, "/remote", "/local"));
    rig.End(rig.Named("a"), FtpNoErr);
    EXPECT_TRUE(told.empty()) << "b still moves out of the same folder";
    rig.End(rig.Named("b"), FtpRecvErr);
    EXPECT_EQ(told, (std::vector<QString>{QStringLiteral("/remote")}));
}

TEST(Queue, EachUploadRowThatEndsTellsItsFileAndWhetherItWasSent) {
    QueueRig rig;
    std::vector<std::pair<QString, bool>> results;
    const auto id = rig.queue->observeUploadResults(
        [&](const seams::UploadResult& result) { results.emplace_back(result.localPath, result.sent); });
    CFileInfoList list = QueueRig::List({"sent.txt", "failed.txt", "stopped.txt"});
    int index = 1;
    for (FileInfoClass* item = nullptr; list.Get(item, index);) {
        const plat::FSSpec spec{1, "/local/" + std::string(item->name.c_str())};
        item->SetInfo(&spec);
    }
    CServerInfo server;
    ASSERT_TRUE(rig.queue->AddTasks(kRowUpload, &list, &server, "/remote", "/local"));
    rig.End(rig.Named("sent.txt"), FtpNoErr);
    rig.End(rig.Named("failed.txt"), FtpRecvErr);
    rig.End(rig.Named("stopped.txt"), FtpUserErr);
    EXPECT_EQ(results, (std::vector<std::pair<QString, bool>>{{QStringLiteral("/local/sent.txt"), true},
                                                               {QStringLiteral("/local/failed.txt"), false},
                                                               {QStringLiteral("/local/stopped.txt"), false}}));
    // Downloads tell nothing; nor does anything after the observer left.
    rig.Add({"d"}, kRowDownload);
    rig.End(rig.Named("d"), FtpNoErr);
    rig.queue->stopObserving(id);
    rig.Add({"e"}, kRowUpload);
    rig.End(rig.Named("e"), FtpNoErr);
    EXPECT_EQ(results.size(), 3u);
}

// ---- Idle sleep

// The busy mark is up while a row runs and down once none does; it changes
// only when that changes (between two rows run one after the other it drops,
// as the count of running transfers does).
TEST(Queue, TheBusyMarkFollowsWhetherAnyRowRuns) {
    QueueRig rig;
    std::vector<bool> marks;
    QObject::connect(rig.queue.get(), &NMTM::busyChanged, [&](bool busy) { marks.push_back(busy); });
    rig.Add({"a", "b"}, kRowDownload);
    EXPECT_EQ(marks, std::vector<bool>{true});
    rig.End(rig.Named("a"), FtpNoErr);
    rig.End(rig.Named("b"), FtpNoErr);
    ASSERT_FALSE(marks.empty());
    EXPECT_FALSE(marks.back()) << "nothing runs any more";
    for (std::size_t i = 1; i < marks.size(); ++i) EXPECT_NE(marks[i], marks[i - 1]) << "told only of a change";
}

// ---- Segment bars

// A task whose engine has segment bars, set up with the row's bar.
TEST(Queue, SegmentMessagesMoveTheRowsBarsThroughItsTasksEngine) {
    QueueRig rig;
    rig.Add({"big.iso"}, 0, 4'000'000);
    NMTMRow& row = rig.Row(0);
    NFTPProgressbarManager bars;
    bars.SetupProgressbarManagerForMTM({}, &row.Bars());
    static_cast<FakeTask*>(row.Task())->bars = &bars;
    bars.Segments().SetBar(1, kBarMake, 0, 100, 2'000'000);
    bars.Segments().SetBar(2, kBarMake, 100, 100, 2'000'000);
    rig.queue->FtpTask_SegmentHandler(kMsgSegmentsLayout, *row.Task(), nullptr);
    ASSERT_EQ(row.Bars().Segments().size(), 2u);
    const plat::Data quarter = PortPayload::SegmentProgress(2, 500'000);
    rig.queue->FtpTask_SegmentHandler(kMsgSegmentProgress, *row.Task(), &quarter);
    EXPECT_EQ(row.Bars().Segments()[1]->Value(), 25.0);
    rig.queue->FtpTask_SegmentHandler(kMsgSegmentsRemoveAll, *row.Task(), nullptr);
    EXPECT_TRUE(row.Bars().Segments().empty());
}

// Each report of the segments' bytes gives the row the rate since the transfer
// began, and the status line shows the figure the row shows.
TEST(Queue, EachSegmentReportGivesTheRowAndTheStatusLineTheSameCurrentRate) {
    QueueRig rig;
    rig.Add({"big.iso"}, 0, 4'000'000);
    NMTMRow& row = rig.Row(0);
    constexpr double kBegan = 100;
    double now = kBegan;
    NFTPProgressbarManager bars;
    bars.SetClock([&now] { return now; });
    bars.SetupProgressbarManagerForMTM({[] { return true; }, [] { return kBegan; }}, &row.Bars());
    bars.Coordinator()->SetFileSizeForTesting(4'000'000);
    static_cast<FakeTask*>(row.Task())->bars = &bars;
    bars.Segments().SetBar(1, kBarMake, 0, 100, 2'000'000);
    bars.Segments().SetBar(2, kBarMake, 100, 100, 2'000'000);
    rig.queue->FtpTask_SegmentHandler(kMsgSegmentsLayout, *row.Task(), nullptr);
    // A second apart, so every report is due; the rate is all bytes over all seconds.
    const struct {
        double seconds;
        std::uint32_t segment;
        double bytes;
        int rate;
    } reports[] = {
        {1, 1, 100'000, 100'000},
        {2, 2, 300'000, 200'000},
        {3, 1, 50'000, 150'000},
        {4, 2, 350'000, 200'000},
        {5, 1, 0, 160'000},
    };
    for (const auto& report : reports) {
        now = kBegan + report.seconds;
        const plat::Data bytes = PortPayload::SegmentProgress(report.segment, report.bytes);
        rig.queue->FtpTask_SegmentHandler(kMsgSegmentProgress, *row.Task(), &bytes);
        rig.scheduler.advance(NMTM::kStatusInterval);
        const QString shown = window::ConvertTransRate(std::uint32_t(report.rate), QString());
        EXPECT_EQ(row.iRate(), report.rate) << report.seconds;
        EXPECT_TRUE(RowStatusText(row, rig.strings).contains(shown)) << report.seconds;
        EXPECT_EQ(StatusTexts(rig.queue->Status(), rig.strings).rate, shown) << report.seconds;
    }
}

}  // namespace
