/*
 * Checks the transcript of a server dialogue, from appended lines to views and trace files. A line
 * goes to the attached view and is also kept as a record: two digits of style, four digits of
 * length, then the text. Records wait in memory until a flush, a long enough text or the settling
 * of the dialogue writes them to a file. Attaching a view replays the file and the waiting records
 * together, so most tests append, flush or settle, and then compare the view with the file.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "FakeTraceView.h"
#include "LogsFixture.h"
#include "transcript/NTrace.h"
#include "transcript/TraceRecord.h"
#include "support/EndedProcess.h"

namespace {

using logstest::FakeTraceView;
using logstest::FakeTraceWindow;

const QString kHeader = QStringLiteral("Ostrel 2.0\n");

// Builds the one-argument form of AppendText's input, where the first byte is the style and the
// rest is the text.
QByteArray Styled(int style, const char* text) {
    QByteArray bytes;
    bytes.append(static_cast<char>(style));
    bytes.append(text);
    return bytes;
}

class Trace : public testing::Test {
protected:
    // The window the transcript makes stays reachable through `window`.
    std::unique_ptr<NTrace> Make(std::optional<std::string> folder) {
        // The maker keeps a plain pointer in `window` while the transcript owns the object, so
        // `window` must not be used after the transcript is gone. It captures the fixture and
        // stays null until a window is made.
        return std::make_unique<NTrace>(std::move(folder), kHeader, [this](NTrace&) {
            auto made = std::make_unique<FakeTraceWindow>();
            window = made.get();
            return made;
        });
    }

    logstest::TempFolder temp;
    FakeTraceWindow* window = nullptr;
    // Views outlive the transcripts attached to them.
    FakeTraceView pane;
    FakeTraceView again;
};

TEST_F(Trace, AReplyIsShownInBlueAndRecordedWithItsSixHeaderBytes) {
    auto trace = Make(temp.Path());
    trace->SetTextField(&pane);
    trace->AppendText(Styled(kTraceReply, "220 ready"));
    // A short line waits in memory, and without the flush there would be no path or file to look
    // at.
    trace->Flush();

    ASSERT_FALSE(trace->TracePath().empty());
    // 03 is the style, 0009 the length of "220 ready".
    EXPECT_EQ(logstest::ReadAll(trace->TracePath()), "030009220 ready");
    ASSERT_FALSE(pane.runs.empty());
    EXPECT_EQ(pane.runs.back().text, QStringLiteral("220 ready"));
    EXPECT_EQ(pane.runs.back().look.colour, (SRgb{0, 0, 1}));
    struct stat info {};
    ASSERT_EQ(::stat(trace->TracePath().c_str(), &info), 0);
    // Owner read and write only, so other users of the machine cannot read the dialogue.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(Trace, RecordsTableOfStylesAndTexts) {
    // Styles that do not fit two digits, such as 150 and -3, are written as 01, while 0 and 99
    // pass unchanged. The length has four digits, so a text of 10,000 bytes is cut to 9,999 to
    // keep the count and the text in step.
    struct Case {
        int style;
        std::string text;
        std::string record;
    } cases[] = {
        {1, "x", "010001x"},
        {99, "dim", "990003dim"},
        {0, "zero", "000004zero"},
        {150, "odd", "010003odd"},
        {-3, "neg", "010003neg"},
        {7, std::string(10000, 'a'), "079999" + std::string(9999, 'a')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tracefile::Record(c.style, c.text), c.record) << c.style;
    }
}

TEST_F(Trace, AStyleWithoutALookKeepsThePreviousOneAndIsRecordedAsOne) {
    auto trace = Make(temp.Path());
    trace->SetTextField(&pane);
    trace->AppendText(Styled(kTraceError, "550 no"));
    trace->AppendText("odd", 150);
    // Three answers for one style: CurrentStyle gives back 150 as passed, the view stays in the
    // error's red, and the record says 01.
    EXPECT_EQ(trace->CurrentStyle(), 150);
    EXPECT_EQ(pane.runs.back().look.colour, (SRgb{1, 0, 0}));
    trace->Flush();
    EXPECT_EQ(logstest::ReadAll(trace->TracePath()), "070006550 no010003odd");
}

TEST_F(Trace, ShortTextsAndRawCommandOutputNeverReachTheViewsOrTheFile) {
    auto trace = Make(temp.Path());
    trace->SetTextField(&pane);
    // Taken after attaching, because attaching to an empty transcript already puts the header into
    // the view.
    const auto shown = pane.runs.size();
    QByteArray console;
    trace->SetRawCmdField([&](const QByteArray& text) { console += text; });
    // A single byte is a style with no text behind it.
    trace->AppendText(QByteArray(1, '\3'));
    trace->AppendText("raw out", kTraceRawCommand);
    EXPECT_EQ(pane.runs.size(), shown);
    EXPECT_EQ(console, QByteArray("raw out"));
    trace->Flush();
    // Still empty after a flush, since neither line left a record to write.
    EXPECT_TRUE(trace->TracePath().empty());
}

TEST_F(Trace, AFileCutInsideARecordReplaysUpToTheDamage) {
    auto trace = Make(temp.Path());
    trace->AppendText("first", kTraceCommand);
    trace->AppendText("second", kTraceReply);
    trace->Flush();
    std::string bytes = logstest::ReadAll(trace->TracePath());
    // The added record promises 20 bytes but brings 7, as if writing had stopped halfway. Replay
    // must keep the two whole records before it and show nothing of the broken one.
    logstest::WriteAll(trace->TracePath(), bytes + "030020cut sho");

    trace->SetTextField(&pane);
    ASSERT_EQ(pane.runs.size(), 2u);
    EXPECT_EQ(pane.runs[0].text, QStringLiteral("first"));
    EXPECT_EQ(pane.runs[0].look.font, ETraceFont::Bold);
    EXPECT_EQ(pane.runs[1].text, QStringLiteral("second"));
}

TEST_F(Trace, InvalidUtf8IsRecordedButNotShownAndSkippedOnReplay) {
    auto trace = Make(temp.Path());
    trace->SetTextField(&pane);
    const auto shown = pane.runs.size();
    trace->AppendText(QByteArray("\xff\xfe"), kTracePlain);
    trace->AppendText("ok", kTracePlain);
    EXPECT_EQ(pane.runs.size(), shown + 1);
    trace->Flush();
    // The literal is split after \xfe because the digits that follow would be taken as part of the
    // escape.
    EXPECT_EQ(logstest::ReadAll(trace->TracePath()), std::string("010002\xff\xfe" "010002ok"));
    trace->SetTextField(&again);
    ASSERT_EQ(again.runs.size(), 1u);
    EXPECT_EQ(again.runs[0].text, QStringLiteral("ok"));
}

TEST_F(Trace, ARowTranscriptRecordedUnseenShowsEveryLineWhenOpened) {
    auto trace = Make(temp.Path());
    trace->AppendText("Connecting", kTraceNote);
    trace->AppendText("USER me", kTraceCommand);
    trace->AppendText("331 password", kTraceReply);
    trace->Open();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->view.runs.size(), 3u);
    EXPECT_EQ(window->view.runs[0].look.font, ETraceFont::Oblique);
    EXPECT_EQ(window->view.runs[2].look.colour, (SRgb{0, 0, 1}));
    // Opening an open transcript must not make or fill the window again.
    trace->Open();
    EXPECT_EQ(window->loads, 1);
}

TEST_F(Trace, AttachingShowsRecordsWithoutTheHeaderOrOnlyTheHeaderWhenEmpty) {
    auto empty = Make(temp.Path());
    // The header stands in for missing records, so it appears here and is left out below, where
    // there is a line to replay.
    empty->SetTextField(&pane);
    EXPECT_EQ(pane.PlainText(), kHeader);

    auto full = Make(temp.Path());
    full->AppendText("line", kTracePlain);
    full->SetTextField(&again);
    EXPECT_EQ(again.PlainText(), QStringLiteral("line"));
}

TEST_F(Trace, ClearedLinesComeBackAfterSwitchingAway) {
    auto trace = Make(temp.Path());
    trace->SetTextField(&pane);
    trace->AppendText("kept", kTracePlain);
    // Clearing empties the view and leaves the records alone, which is why detaching and attaching
    // again brings the line back.
    trace->ClearTrace();
    EXPECT_EQ(pane.PlainText(), kHeader);
    trace->SetTextField(nullptr);
    trace->SetTextField(&pane);
    EXPECT_EQ(pane.PlainText(), QStringLiteral("kept"));
}

TEST_F(Trace, PastTheLimitTheOldestTwoThousandCharactersGoFirst) {
    auto trace = Make(std::nullopt);
    trace->SetTextField(&pane);
    // One character over the limit. Trimming comes before the new text is added, so the result is
    // the old length less kTrimCharacters plus the 4 of "tail".
    pane.SetPlainText(QString(NTrace::kShownLimit + 1, 'a'));
    trace->AppendText("tail", kTracePlain);
    EXPECT_EQ(pane.Length(), NTrace::kShownLimit + 1 - NTrace::kTrimCharacters + 4);
    EXPECT_TRUE(pane.PlainText().endsWith(QStringLiteral("tail")));

    // Exactly at the limit nothing is trimmed, so a view can exceed the limit by the line just
    // added.
    pane.SetPlainText(QString(NTrace::kShownLimit, 'b'));
    trace->AppendText("more", kTracePlain);
    EXPECT_EQ(pane.Length(), NTrace::kShownLimit + 4);
}

TEST_F(Trace, WithoutACacheFolderLinesAreShownButNotRecorded) {
    auto trace = Make(std::nullopt);
    trace->SetTextField(&pane);
    trace->AppendText("seen", kTracePlain);
    EXPECT_TRUE(pane.PlainText().endsWith(QStringLiteral("seen")));
    EXPECT_TRUE(trace->TracePath().empty());
    // With no records to replay, a second view gets the header even though a line was shown in the
    // first.
    trace->SetTextField(&again);
    EXPECT_EQ(again.PlainText(), kHeader);
}

TEST_F(Trace, AViewScrolledUpKeepsItsPosition) {
    auto trace = Make(temp.Path());
    trace->SetTextField(&pane);
    // Plays a user who has scrolled up to read; following the new line would pull the text away.
    pane.atBottom = false;
    const int before = pane.scrolledToEnd;
    trace->AppendText("new", kTracePlain);
    EXPECT_EQ(pane.scrolledToEnd, before);
}

TEST_F(Trace, TheTraceFileGoesWithTheTranscript) {
    // Declared outside the block so that the path survives the transcript, whose destructor
    // removes the file.
    std::string path;
    {
        auto trace = Make(temp.Path());
        trace->AppendText("x", kTracePlain);
        trace->Flush();
        path = trace->TracePath();
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(path.rfind(temp.Path() + "/trace.", 0), 0u);
    }
    struct stat info {};
    EXPECT_NE(::stat(path.c_str(), &info), 0);
}

// Counts the entries of /proc/self/fd, which include "." and ".." and the descriptor opened for
// the listing itself. The extra three are the same on each call, so use the result to compare two
// counts and not as an absolute number.
int OpenDescriptors() {
    int count = 0;
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        while (::readdir(folder) != nullptr) ++count;
        ::closedir(folder);
    }
    return count;
}

// A queue of thousands of rows has thousands of transcripts: none of them
// holds its file open, so sockets and files never run out.
TEST_F(Trace, ElevenHundredTranscriptsWithLinesHoldNoFileOpen) {
    const int before = OpenDescriptors();
    std::vector<std::unique_ptr<NTrace>> traces;
    // 1100 is above 1024, a common default limit of open files per process.
    for (int i = 0; i < 1100; ++i) {
        traces.push_back(Make(temp.Path()));
        traces.back()->AppendText(Styled(kTraceCommand, "STOR f.bin"));
        // A text of kFlushBytes sends the records to the file; the line after it is left waiting,
        // so each transcript has both written and unwritten records.
        traces.back()->AppendText(std::string(NTrace::kFlushBytes, 'x').c_str(), kTraceReply);
        traces.back()->AppendText(Styled(kTraceReply, "226 Transfer complete."));
    }
    EXPECT_LE(OpenDescriptors(), before);
    // Every line is there when asked for, the waiting ones too.
    const std::vector<tracefile::STraceRecord> records = traces.back()->Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].text, "STOR f.bin");
    EXPECT_EQ(records[2].text, "226 Transfer complete.");
    // Reading the records back must close the file again too.
    EXPECT_EQ(OpenDescriptors(), before);
}

// A queue row's dialogue is settled when its command ends: a short one stays
// in memory (no file made and removed for each of thousands of rows), a
// longer one goes to its file; either way every line can be read back.
TEST_F(Trace, AnEndedDialogueGoesToItsFileOnlyWhenItIsLong) {
    // `file` tells whether Settle should leave a trace file. An empty record is just its six
    // header bytes, so a text of kKeptBytes less those six makes a record of exactly the kept
    // size, and one byte more tips it into a file. Texts here must stay within the 9,999 bytes a
    // record can hold, or they would not read back whole.
    struct SCase {
        const char* what;
        std::vector<std::size_t> lineBytes;
        bool file;
    };
    const std::vector<SCase> cases = {
        {"one short exchange", {20, 30}, false},
        {"exactly the kept size", {NTrace::kKeptBytes - tracefile::Record(kTraceReply, "").size()}, false},
        {"one byte past the kept size", {NTrace::kKeptBytes - tracefile::Record(kTraceReply, "").size() + 1}, true},
        {"a file already, then a short tail", {NTrace::kFlushBytes, 10}, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        logstest::TempFolder folder;
        auto trace = Make(folder.Path());
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < c.lineBytes.size(); ++i) {
            lines.push_back(std::string(c.lineBytes[i], static_cast<char>('a' + i)));
            trace->AppendText(QByteArray::fromStdString(lines.back()), kTraceReply);
        }
        trace->Settle();
        EXPECT_EQ(!trace->TracePath().empty(), c.file);
        std::size_t files = 0;
        // Counting the folder's entries also catches a file that the transcript does not name in
        // TracePath.
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
            (void)entry;
            ++files;
        }
        EXPECT_EQ(files, c.file ? 1u : 0u);
        if (c.file) {
            std::string written;
            for (const std::string& line : lines) written += tracefile::Record(kTraceReply, line);
            EXPECT_EQ(logstest::ReadAll(trace->TracePath()), written) << "every line is in the file";
        }
        const std::vector<tracefile::STraceRecord> records = trace->Records();
        ASSERT_EQ(records.size(), lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(records[i].text, lines[i]);
    }
}

TEST_F(Trace, LinesWaitingInMemoryAreReplayedToo) {
    auto trace = Make(temp.Path());
    trace->AppendText(Styled(kTraceCommand, "RETR a"));
    EXPECT_TRUE(trace->TracePath().empty()) << "one short line is not written yet";
    trace->SetTextField(&pane);
    ASSERT_EQ(pane.runs.size(), 1u);
    EXPECT_EQ(pane.runs[0].text, QStringLiteral("RETR a"));
}

TEST_F(Trace, TheTraceFilesOfAKilledRunAreRemovedAndNothingElse) {
    // "tracefile" shares the letters but lacks the dot, so it shows that the match is on "trace."
    // and not on "trace".
    for (const char* name : {"trace.a1B2c3", "trace.zzzzzz", "other.txt", "tracefile"})
        std::ofstream(temp.Path() + "/" + name) << "left over";
    NTrace::RemoveStaleFiles(temp.Path());
    EXPECT_FALSE(std::filesystem::exists(temp.Path() + "/trace.a1B2c3"));
    EXPECT_FALSE(std::filesystem::exists(temp.Path() + "/trace.zzzzzz"));
    EXPECT_TRUE(std::filesystem::exists(temp.Path() + "/other.txt"));
    EXPECT_TRUE(std::filesystem::exists(temp.Path() + "/tracefile"));
    NTrace::RemoveStaleFiles(temp.Path() + "/missing");  // no folder: nothing to do
}

// A second instance starting beside a running one clears only what ended runs left.
TEST_F(Trace, TheStartKeepsARunningInstancesTraceFilesAndRemovesAnEndedOnes) {
    // Trace files carry their process id in the name, as in trace.<id>.<suffix>, and that id
    // decides whether a file is stale. An ended process gives the name that has to go.
    const pid_t ended = testsupport::EndedProcessId();
    ASSERT_GT(ended, 0);
    const std::string dead = "trace." + std::to_string(ended) + ".a1B2c3";
    const std::string live = "trace." + std::to_string(getppid()) + ".d4E5f6";  // the test's parent runs
    for (const std::string& name : {dead, live}) std::ofstream(temp.Path() + "/" + name) << "left over";
    // This process's own file, made as every transcript makes its file.
    auto trace = Make(temp.Path());
    trace->AppendText(Styled(kTraceCommand, "RETR a"));
    trace->Flush();
    const std::string own = std::filesystem::path(trace->TracePath()).filename().string();
    EXPECT_EQ(own.rfind("trace." + std::to_string(getpid()) + ".", 0), 0u) << own;
    NTrace::RemoveStaleFiles(temp.Path());
    EXPECT_FALSE(std::filesystem::exists(temp.Path() + "/" + dead));
    EXPECT_TRUE(std::filesystem::exists(temp.Path() + "/" + live));
    EXPECT_TRUE(std::filesystem::exists(trace->TracePath()));
    // The running transcript can still read its file after the cleanup.
    ASSERT_EQ(trace->Records().size(), 1u);
    // A transcript that goes takes its file along.
    const std::string path = trace->TracePath();
    trace.reset();
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
