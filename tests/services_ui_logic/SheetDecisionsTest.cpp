// The answers of the overwrite sheet, of timed sheets, of the proxy sheet
// and of the video upload sheet, and how they go back to a worker.
#include <gtest/gtest.h>

#include "seams/FakeWindowFace.h"
#include "seams/TransferQueue.h"
#include "core/OverwritePayload.h"
#include "core/PortComm.h"
#include "engine/VideoUploadSheet.h"
#include "services/ui/logic/OverwriteAnswers.h"
#include "services/ui/logic/ProxyChoice.h"
#include "services/ui/logic/TimedSheetRules.h"
#include "services/ui/logic/WorkerQuestion.h"

namespace {

// The second argument is the apply-to-all box. With it on, 1 becomes 4, 8 becomes 16, 64 becomes
// 128, and Cancel's 2 becomes 79, which cancels everything. The calls with the box on also pass an
// edited name, so the row for tag 1 shows that the box wins over a rename: the answer is 4, not 0.
TEST(OverwriteAnswer, ApplyToAllTurnsEachButtonIntoItsToAllAnswer) {
    struct Case {
        int tag, off, on;
    };
    for (const Case& c : {Case{1, 1, 4}, Case{8, 8, 16}, Case{64, 64, 128}, Case{2, 2, 79}}) {
        EXPECT_EQ(OverwriteAnswer(c.tag, false, true, "a.txt", "a.txt"), c.off) << c.tag;
        EXPECT_EQ(OverwriteAnswer(c.tag, true, true, "b.txt", "a.txt"), c.on) << c.tag;
    }
}

// An edited name counts only for tag 1 and only when the third argument allows new names. Tag 8
// keeps its answer although the names differ.
TEST(OverwriteAnswer, ReplaceWithAnEditedNameAnswersZeroOnlyWhenNewNamesAreAllowed) {
    bool renamed = false;
    EXPECT_EQ(OverwriteAnswer(1, false, true, "b.txt", "a.txt", &renamed), 0);
    EXPECT_TRUE(renamed);
    // The flag is still true from the call before, so the check after this line also proves that
    // the function clears it when there is no rename.
    EXPECT_EQ(OverwriteAnswer(1, false, false, "b.txt", "a.txt", &renamed), 1);
    EXPECT_FALSE(renamed);
    EXPECT_EQ(OverwriteAnswer(8, false, true, "b.txt", "a.txt", &renamed), 8);
    EXPECT_FALSE(renamed);
    EXPECT_STREQ(ReplaceButtonKey("a.txt", "a.txt"), "BtnReplace");
    EXPECT_STREQ(ReplaceButtonKey("b.txt", "a.txt"), "NewName");
}

// Download and upload use the same two labels in swapped order, so a mix-up of sides shows here.
// kOWLocal and kOWRemote share one pair that names the role of the file instead of its place.
TEST(OverwriteAnswer, SideLabelsByDirection) {
    struct Case {
        int direction;
        const char* first;
        const char* second;
    };
    for (const Case& c : {Case{kOWDownload, "RemoteStr", "LocalStr"}, Case{kOWUpload, "LocalStr", "RemoteStr"},
                          Case{kOWLocal, "OWSourceStr", "OWExistingStr"},
                          Case{kOWRemote, "OWSourceStr", "OWExistingStr"},
                          Case{kOWOther, "ZipStr", "LocalStr"}}) {
        EXPECT_STREQ(OverwriteSideLabels(c.direction).first, c.first) << c.direction;
        EXPECT_STREQ(OverwriteSideLabels(c.direction).second, c.second) << c.direction;
    }
}

// Sheet codes are not passed on unchanged: 79 reaches the worker as a plain cancel, 0 as
// kAnswerNewName with the name as payload, and the negative code -1 as a cancel too.
TEST(WorkerAnswerForSheet, CancelAllGoesBackAsCancelAndANewNameAsItsUtf8Bytes) {
    EXPECT_EQ(WorkerAnswerForSheet(79).code, unsigned(kAnswerCancel));
    EXPECT_EQ(WorkerAnswerForSheet(16).code, unsigned(kAnswerNoToAll));
    EXPECT_TRUE(WorkerAnswerForSheet(16).payload.isEmpty());
    const WorkerAnswer renamed = WorkerAnswerForSheet(0, QString::fromUtf8("Übersicht ✓.txt"));
    EXPECT_EQ(renamed.code, unsigned(kAnswerNewName));
    // The literal is split after \x9C because a hex escape takes in as many hex digits as follow,
    // and the "be" of "bersicht" would be read as part of it.
    EXPECT_EQ(renamed.payload, QByteArray("\xC3\x9C" "bersicht \xE2\x9C\x93.txt"));
    EXPECT_EQ(WorkerAnswerForSheet(-1).code, unsigned(kAnswerCancel));
}

// The size is counted in UTF-8 bytes: 300 for the user, 1 for the newline between the parts, 700
// for the letters and 2 for the é, 1003 in total. The lengths would show up a fixed-size buffer
// that cuts either part.
TEST(LoginAnswerPayload, HoldsBothPartsWholeWhateverTheirLength) {
    const QString user(300, u'u');
    const QString password = QString(700, u'p') + QString::fromUtf8("é");
    const QByteArray payload = LoginAnswerPayload(user, password);
    EXPECT_EQ(payload.size(), 300 + 1 + 700 + 2);
    EXPECT_EQ(payload.indexOf('\n'), 300);
    EXPECT_TRUE(payload.endsWith("\xC3\xA9"));
}

// The standing answers are the three that the apply-to-all box produces from 1, 8 and 64. Code 79
// empties the queue but does not stand as an answer for later files.
TEST(QueueMeaning, CancelAllAndStandingAnswers) {
    EXPECT_TRUE(CancelsAllWaiting(79));
    EXPECT_FALSE(CancelsAllWaiting(2));
    for (int code : {4, 16, 128}) EXPECT_TRUE(IsStandingOverwriteAnswer(code)) << code;
    for (int code : {0, 1, 2, 8, 64, 79}) EXPECT_FALSE(IsStandingOverwriteAnswer(code)) << code;
}

// A box value moves the default between 1 and 4: ticked turns 1 into 4, unticked turns 4 into 1.
// Without a box value the default comes back as it is. A default of 8 stays 8 even with the box
// ticked, unlike in OverwriteAnswer, and resume gives 64 rather than 128.
TEST(TimedSheetAnswer, ResumeWinsThenTheApplyToAllBoxThenTheDefault) {
    struct Case {
        int defaultCode;
        bool resume;
        std::optional<bool> box;
        int expected;
    };
    for (const Case& c : {Case{1, true, std::nullopt, 64}, Case{8, true, true, 64},
                          Case{1, false, true, 4}, Case{4, false, false, 1}, Case{4, false, true, 4},
                          Case{8, false, true, 8}, Case{1, false, std::nullopt, 1},
                          Case{2, false, std::nullopt, 2}})
        EXPECT_EQ(TimedSheetAnswer(c.defaultCode, c.resume, c.box), c.expected)
            << c.defaultCode << " resume " << c.resume;
}

// In the rows with a log-in box on, the stored number is the base method plus one: 5 shows as
// method 4 with the box ticked, and reads back as 4 + 1.
TEST(ProxyChoice, LoginMethodsShowAsTheirBaseMethodWithTheBoxOnAndReadBack) {
    struct Case {
        int stored;
        ProxyShown shown;
    };
    for (const Case& c : {Case{0, {1, false}}, Case{1, {1, false}}, Case{2, {1, true}}, Case{3, {3, false}},
                          Case{5, {4, true}}, Case{7, {6, true}}, Case{8, {8, false}},
                          Case{255, {255, false}}}) {
        EXPECT_EQ(ShowProxyMethod(c.stored), c.shown) << c.stored;
        // Stored 0 and 1 both show as method 1 without log-in, so 0 cannot be read back and is
        // left out of the return trip.
        if (c.stored != 0) {
            EXPECT_EQ(StoredProxyMethod(c.shown.popupMethod, c.shown.loginBox), c.stored);
        }
    }
    EXPECT_EQ(StoredProxyMethod(3, true), 3) << "3 has no log-in variant";
    // PopupIndexNeedsLogin takes a position in the popup, not a method number, so the method is
    // converted first. A method the popup does not have, such as 42, falls back to position 0.
    EXPECT_TRUE(PopupIndexNeedsLogin(PopupIndexOfMethod(3)));
    EXPECT_TRUE(PopupIndexNeedsLogin(PopupIndexOfMethod(8)));
    EXPECT_FALSE(PopupIndexNeedsLogin(PopupIndexOfMethod(1)));
    EXPECT_EQ(PopupIndexOfMethod(42), 0);
}

}  // namespace

// ---- Questions of queued transfers: what an answer also tells the queue.

namespace {

// Keeps what the code under test tells the queue: a count of cancellations and the standing
// answers in order of arrival. Hand-overs are accepted but not recorded.
class RecordingQueue final : public seams::TransferQueue {
public:
    bool handOver(const seams::TransferHandOver&) override { return true; }
    void cancelWaiting() override { ++cancelled; }
    void setStandingOverwriteAnswer(int code) override { standing.push_back(code); }
    int cancelled = 0;
    std::vector<int> standing;
};

// One sheet answer goes two ways, to the worker through the token and to the queue. Code 79
// cancels the queue once and sets no standing answer, 4 does the reverse, and 8 leaves the queue
// alone.
TEST(AskForQueuedWorker, CancelAllEmptiesTheQueueAndToAllAnswersStand) {
    struct Case {
        int sheetCode;
        unsigned workerGets;
        int cancelled;
        std::vector<int> standing;
    };
    for (const Case& c : {Case{79, kAnswerCancel, 1, {}}, Case{4, kAnswerYesToAll, 0, {4}},
                          Case{16, kAnswerNoToAll, 0, {16}}, Case{128, kAnswerResumeAll, 0, {128}},
                          Case{8, kAnswerNo, 0, {}}}) {
        seams::FakeWindowFace face;
        RecordingQueue queue;
        std::vector<unsigned> written;
        seams::SheetRequest request;
        request.kind = seams::SheetKind::Overwrite;
        // The answer is scripted before the question is asked, and the checks directly after the
        // call expect it to have arrived already.
        face.script(c.sheetCode);
        AskForQueuedWorker(face, request,
                           seams::AnswerToken::WithWriter(
                               [&](unsigned code, const QByteArray&) { written.push_back(code); }),
                           queue);
        // Comparing the whole vector also proves that the worker is answered exactly once.
        EXPECT_EQ(written, std::vector<unsigned>{c.workerGets}) << c.sheetCode;
        EXPECT_EQ(queue.cancelled, c.cancelled) << c.sheetCode;
        EXPECT_EQ(queue.standing, c.standing) << c.sheetCode;
    }
}

TEST(AskForWorker, ASheetTheWindowDropsUnansweredCancelsTheWorker) {
    // Declared outside the inner block because the writer holds a reference to it and still writes
    // while the face is being destroyed.
    std::vector<unsigned> written;
    {
        seams::FakeWindowFace face;  // never answers; goes away with its sheet
        seams::SheetRequest request;
        AskForWorker(face, request,
                     seams::AnswerToken::WithWriter([&](unsigned code, const QByteArray&) { written.push_back(code); }));
        // Asking alone must not answer; the cancel comes only when the face goes out of scope with
        // its unanswered sheet.
        EXPECT_TRUE(written.empty());
    }
    EXPECT_EQ(written, std::vector<unsigned>{kAnswerCancel});
}

// The typed text travels as UTF-8 for code 1 and is dropped for code 2, even though the answer
// still holds "typed". A log-in sheet joins its two texts with a newline.
TEST(WorkerAnswerFor, EntrySheetsSendTheirTextOnlyWithOK) {
    const seams::SheetAnswer ok{1, QString::fromUtf8("/pub/ü"), {}, false, {}};
    EXPECT_EQ(WorkerAnswerFor(seams::SheetKind::GoToFolder, ok).payload, QByteArray("/pub/\xC3\xBC"));
    const seams::SheetAnswer cancel{2, "typed", {}, false, {}};
    EXPECT_TRUE(WorkerAnswerFor(seams::SheetKind::Prompt, cancel).payload.isEmpty());
    EXPECT_EQ(WorkerAnswerFor(seams::SheetKind::LoginFailed, {1, "u", "p", false, {}}).payload, QByteArray("u\np"));
}

// A video account's question shows its files and categories; Upload sends the files back as the
// engine reads them, Cancel nothing.
TEST(VideoUploadSheet, TheQuestionsFilesComeBackAsTheUserLeftThem) {
    const yt::SUploadQuestion question{{{"/v/Holiday.mov", {"Holiday", "My movie", "movie", "Film", false}}},
                                       {{"Film", "Film & Animation"}, {"Music", "Music"}}};
    const seams::SheetRequest request = VideoUploadRequest(question);
    EXPECT_EQ(request.kind, seams::SheetKind::VideoUpload);
    // An ASSERT, since the next lines index into the list and must not run when it is empty.
    ASSERT_EQ(request.videoFiles.size(), 1);
    EXPECT_EQ(request.videoFiles[0].title, QStringLiteral("Holiday"));
    ASSERT_EQ(request.videoCategories.size(), 2);
    EXPECT_EQ(request.videoCategories[0].label, QStringLiteral("Film & Animation"));

    seams::SheetAnswer answer;
    answer.code = seams::kSheetOK;
    // The answer starts from the request's own files, so fields the user does not touch, such as
    // the path, must survive the round trip.
    answer.videoFiles = request.videoFiles;
    answer.videoFiles[0].title = QStringLiteral("Holiday at sea");
    answer.videoFiles[0].category = QStringLiteral("Music");
    answer.videoFiles[0].isPrivate = true;
    const WorkerAnswer back = WorkerAnswerFor(seams::SheetKind::VideoUpload, answer);
    EXPECT_EQ(back.code, unsigned(seams::kSheetOK));
    // The payload is read with the engine's own splitter, so both sides of the format are checked
    // against each other.
    const std::vector<yt::SUploadRecord> records = yt::SplitUploadRecords(back.payload.toStdString());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].path, "/v/Holiday.mov");
    EXPECT_EQ(records[0].info.title, "Holiday at sea");
    EXPECT_EQ(records[0].info.category, "Music");
    EXPECT_TRUE(records[0].info.isPrivate);

    // Only the code changes and the edited files stay in the answer, so the empty payload below
    // shows that cancelling discards them.
    answer.code = seams::kSheetCancel;
    const WorkerAnswer cancelled = WorkerAnswerFor(seams::SheetKind::VideoUpload, answer);
    EXPECT_EQ(cancelled.code, unsigned(kAnswerCancel));
    EXPECT_TRUE(cancelled.payload.isEmpty());
}

}  // namespace
