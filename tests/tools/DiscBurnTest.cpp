// The disc burner's logic: the recorder program's lines, the totals and the
// gauge's scale, and real runs of xorriso that burn into, read and erase
// image files in a folder of the test's own.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>

#include "ZipFixture.h"
#include "tools/BurnTotals.h"
#include "tools/DiscArguments.h"
#include "tools/DiscJob.h"
#include "tools/DiscReport.h"

namespace {

using namespace discreport;
using ziptest::TempFolder;
using ziptest::WriteFile;

// Covers the burner in two layers: the parsing of recorder lines and the size arithmetic get fixed
// strings and numbers, then CDiscJob runs the recorder program for real. A run takes its argument
// list from discarguments, starts through SRun, and is judged by the SResult that its closing
// callback delivers. Burns go to image files in a temporary folder, so they need no drive. What
// was written is extracted by a separate xorriso call and compared with a second tree that SChosen
// prepared, so a burn has to succeed before Extract or MediumOf can say anything about it.
constexpr std::int64_t kMiB = 1048576;
// A run that takes longer than this is stuck, not slow.
constexpr auto kRunLimit = std::chrono::seconds(120);

TEST(DiscReport, ReadsTaggedLinesProgressAndProblems) {
    EXPECT_EQ(ReadLine("R:1: Media space  : 37644328s").channel, EChannel::kResult);
    // The tag and its number are cut off the text, while the padding inside the line stays as
    // printed.
    EXPECT_EQ(ReadLine("R:1: Media space  : 37644328s").text, "Media space  : 37644328s");
    EXPECT_EQ(ReadLine("I:1: xorriso : UPDATE : Writing: 1s").channel, EChannel::kInfo);
    EXPECT_EQ(ReadLine("UNIX-SIGNAL:  SIGTERM").channel, EChannel::kUntagged);
    // A colon alone does not make a tag: this line has one too, yet it must come back whole.
    EXPECT_EQ(ReadLine("UNIX-SIGNAL:  SIGTERM").text, "UNIX-SIGNAL:  SIGTERM");

    struct Progress {
        const char* text;
        // No value and 0.0 differ: a line that reports 0.0% has progress to show, a line without
        // such a figure has none.
        std::optional<double> percent;
    };
    // Writing lines hold several percentages, and the first one counts: 9.2 here, not the 66 of
    // the fifo or the 50 of the buffer. Blanking lines put the figure in brackets instead.
    const Progress progress[] = {
        {"xorriso : UPDATE : Writing:      27057s    9.2%   fifo  66%  buf  50%", 9.2},
        {"xorriso : UPDATE : Writing:         96s    0.0%   fifo 100%  buf  50%    0.0xD ", 0.0},
        {"xorriso : UPDATE : Blanking  ( 42.5% done in 3 seconds )", 42.5},
        {"xorriso : UPDATE :       2 files added in 1 seconds", std::nullopt},
        {"xorriso : UPDATE : Thank you for being patient. Working since 3 seconds.", std::nullopt},
    };
    // The comparison is exact, without a tolerance, so parsing must give the same double as the
    // literal.
    for (const Progress& p : progress) EXPECT_EQ(ProgressPercent(p.text), p.percent) << p.text;

    const auto sorry = Problem("libburn : SORRY : Cannot write desired amount of 32768 bytes.");
    // Stops the test here if nothing was parsed, because the next lines dereference the optional.
    ASSERT_TRUE(sorry);
    EXPECT_EQ(sorry->severity, ESeverity::kSorry);
    // Both the library's name and the severity word are removed, leaving only the sentence itself.
    EXPECT_EQ(sorry->text, "Cannot write desired amount of 32768 bytes.");
    EXPECT_EQ(Problem("xorriso : FAILURE : libburn indicates failure with writing.")->severity, ESeverity::kFailure);
    // The order of the severities carries meaning: a warning has to compare below SORRY, so that a
    // threshold can separate the two.
    EXPECT_LT(Problem("xorriso : WARNING : -volid text")->severity, ESeverity::kSorry);
    // Ordinary messages contain colons and quotes as well; without a severity word they are no
    // problem.
    EXPECT_FALSE(Problem("Added to ISO image: file '/a'='/tmp/a'"));
}

TEST(DiscReport, ReadsRecordersAndMediumLines) {
    const auto recorder = Recorder("0  -dev '/dev/sr0' rwrw-- :  'HL-DT-ST' 'DVDRAM GH24NSD1 '");
    ASSERT_TRUE(recorder);
    EXPECT_EQ(recorder->device, "/dev/sr0");
    // Vendor and model are quoted separately. They are joined by one blank, and the padding at the
    // end of the model is trimmed.
    EXPECT_EQ(recorder->name, "HL-DT-ST DVDRAM GH24NSD1");
    EXPECT_FALSE(Recorder("Full drive scan done."));

    // A medium is described over several lines, so ReadMediumLine fills the same struct call after
    // call and must leave alone what earlier lines set.
    SMedium medium;
    for (const char* line : {"Media current: CD-RW", "Media status : is written , is appendable",
                             "Media blocks : 1498 readable , 357000 writable , 359848 overall",
                             "Media space  : 357000s"})
        ReadMediumLine(line, medium);
    EXPECT_TRUE(medium.known);
    EXPECT_EQ(medium.kind, "CD-RW");
    EXPECT_TRUE(medium.appendable);
    EXPECT_FALSE(medium.blank);
    // The used count is the "1498 readable" figure of the blocks line.
    EXPECT_EQ(medium.usedBlocks, 1498u);
    EXPECT_EQ(medium.writableBlocks, 357000u);
    EXPECT_EQ(medium.freeBlocks, 357000u);
    EXPECT_TRUE(medium.Erasable());
    // Erasable and overwritable are separate properties: a CD-RW can be erased but not overwritten
    // in place, while the image file below counts as both.
    EXPECT_FALSE(medium.Overwritable());
    SMedium file;
    ReadMediumLine("Media current: stdio file, overwriteable", file);
    EXPECT_TRUE(file.Overwritable());
    EXPECT_TRUE(file.Erasable());
    // A fresh struct, so nothing read for the earlier media can influence the answer for a CD-R.
    SMedium once;
    ReadMediumLine("Media current: CD-R", once);
    EXPECT_FALSE(once.Erasable());
}

TEST(BurnTotals, TheScaleFollowsTheTotalAndTheCriticalMarkTheRoom) {
    burntotals::STotals totals;
    EXPECT_TRUE(totals.cdScale);
    totals.Add(700 * kMiB, 1, 0);
    EXPECT_TRUE(totals.cdScale);
    // 700 MiB on a scale that ends at 900 MiB: 700 / 900 = 77.8 percent.
    EXPECT_NEAR(totals.GaugeValue(), 77.8, 0.05);
    EXPECT_EQ(totals.RulerStep(), 100);
    totals.Add(300 * kMiB, 1, 0);
    EXPECT_FALSE(totals.cdScale);
    // The total is now 1000 MiB, about 0.98 GiB. A value of 10.9 percent fits a full scale of
    // about 9 GiB.
    EXPECT_NEAR(totals.GaugeValue(), 10.9, 0.05);
    EXPECT_EQ(totals.RulerStep(), 1.0f);
    // Removing is adding negative amounts. The scale follows the new total of 700 MiB, so having
    // been on the larger scale once does not keep it there.
    totals.Add(-300 * kMiB, -1, 0);
    EXPECT_TRUE(totals.cdScale);
    EXPECT_EQ(totals.files, 1);
    // The scale switches back at 900 MiB exactly, and up above it.
    burntotals::STotals edge;
    edge.Add(std::int64_t(burntotals::kCDScaleLimit), 1, 0);
    EXPECT_TRUE(edge.cdScale);
    edge.Add(1, 0, 0);
    EXPECT_FALSE(edge.cdScale);
    edge.Add(-1, 0, 0);
    EXPECT_TRUE(edge.cdScale);

    // A CD's 360,000 blocks on the CD scale.
    const std::uint64_t cd = 360000 * kBlockBytes;
    ASSERT_TRUE(totals.CriticalFor(cd));
    // 360,000 blocks of 2048 bytes are 737,280,000 bytes or 703.125 MiB, and 703.125 / 900 =
    // 78.125 percent. This relies on `totals` being back on the CD scale after the removal above.
    EXPECT_FLOAT_EQ(*totals.CriticalFor(cd), 78.125f);
    // Without any known room there is no mark at all, rather than a mark at zero.
    EXPECT_FALSE(totals.CriticalFor(0));
    struct Fit {
        std::int64_t bytes;
        std::uint64_t room;
        bool fits;
    };
    // A list without bytes does not fit anywhere, a list exactly as large as the room still does,
    // and one byte more does not.
    const Fit fits[] = {{0, cd, false}, {1, cd, true}, {std::int64_t(cd), cd, true}, {std::int64_t(cd) + 1, cd, false}};
    for (const Fit& f : fits) {
        burntotals::STotals list;
        // One file is counted in every case, the empty one too, so it is the byte total and not
        // the number of files that refuses it.
        list.Add(f.bytes, 1, 0);
        EXPECT_EQ(list.FitsOn(f.room), f.fits) << f.bytes;
    }
}

TEST(DiscArguments, NamesAtTheTopAreNeverOptionsOrPatterns) {
    discarguments::SBurnSetup setup;
    setup.drive = discarguments::ImageDrive("/tmp/x.iso");
    setup.fileSystems = discarguments::kFileSystemISO;
    // The name on the disc starts with a dash and ends with a star, so it could pass for an option
    // or a pattern if it were handed over bare.
    const std::vector<std::string> arguments = discarguments::Burn(setup, {{"/tmp/-x *", "-x *"}});
    EXPECT_EQ(arguments.front(), "xorriso");
    // xorriso heeds -no_rc only as the very first argument; further back, startup files would
    // already have been read and could change the burn.
    EXPECT_EQ(arguments[1], "-no_rc");
    const auto map = std::find(arguments.begin(), arguments.end(), "-map");
    // The lines below read past this iterator, so the test must end here if -map is absent.
    ASSERT_NE(map, arguments.end());
    EXPECT_EQ(*(map + 1), "/tmp/-x *");
    // On the disc side the name gets a leading slash. That keeps the dash away from the front of
    // the word, and the star goes through unchanged.
    EXPECT_EQ(*(map + 2), "/-x *");
    const auto joliet = std::find(arguments.begin(), arguments.end(), "-joliet");
    // Only the ISO file system was chosen in the setup, so Joliet has to be switched off
    // explicitly.
    EXPECT_EQ(*(joliet + 1), "off");
    // The mappings are only pending changes until -commit writes them, so it has to come after all
    // of them.
    EXPECT_EQ(arguments.back(), "-commit");
    EXPECT_TRUE(discarguments::IsImageDrive(setup.drive));
    EXPECT_FALSE(discarguments::IsImageDrive("/dev/sr0"));
}

// One run of the recorder program, waited for.
struct SRun {
    CDiscJob job{SToolEnvironment::FromProcess(), std::chrono::milliseconds(2000)};
    // Can be fulfilled only once, so an SRun serves a single run.
    std::promise<CDiscJob::SResult> ended;
    // Atomic because the callbacks of a running job arrive on another thread while the test's own
    // thread waits.
    std::atomic<int> progressLines{0};

    // Takes the future before the job starts, because a run can end before job.Start returns. The
    // callbacks hold a pointer to this object, so it has to stay in place until the run has ended.
    std::future<CDiscJob::SResult> Start(CDiscJob::EKind kind, std::vector<std::string> arguments) {
        auto future = ended.get_future();
        EXPECT_TRUE(job.Start(kind, std::move(arguments),
                              {[this](double) { ++progressLines; },
                               [this](const CDiscJob::SResult& result) { ended.set_value(result); }}));
        return future;
    }
};

// Turns the job's callback into a plain return value by blocking on the future. A run past the
// limit is recorded as a test failure and yields a default result, so callers still have to check
// the outcome they need.
CDiscJob::SResult RunToEnd(CDiscJob::EKind kind, std::vector<std::string> arguments) {
    SRun run;
    auto future = run.Start(kind, std::move(arguments));
    if (future.wait_for(kRunLimit) != std::future_status::ready) {
        ADD_FAILURE() << "the recorder program did not end";
        // Asks the stuck program to end before `run` goes out of scope.
        run.job.Stop();
        return {};
    }
    return future.get();
}

// Inspects the medium in a run of its own, so the answer comes from what is on the medium and not
// from anything the burn job remembers. The findings are in the result's `medium` field.
CDiscJob::SResult MediumOf(const std::string& drive) {
    return RunToEnd(CDiscJob::EKind::kMedium, discarguments::MediumInfo(drive));
}

// The files of a burn: a folder with a subfolder, odd names, exact bytes.
struct SChosen {
    // The paths in `items` point into this folder, so the items are usable only as long as this
    // object lives.
    TempFolder folder;
    std::vector<discarguments::SBurnItem> items;
    SChosen() {
        WriteFile(folder / "src/Photos/2024/beach.jpg", std::string(300000, 'b'));
        WriteFile(folder / "src/Photos/notes.txt", "first\nsecond\n");
        WriteFile(folder / "src/-starts with dash *.txt", "dash");
        WriteFile(folder / "src/Grüße.txt", "umlaut");
        // Lies beside the chosen files but is in neither `items` nor the expected tree; if the
        // burn took it along, the comparison would report it.
        WriteFile(folder / "src/left out.txt", "not chosen");
        for (const char* name : {"Photos", "-starts with dash *.txt", "Grüße.txt"})
            items.push_back({folder / ("src/" + std::string(name)), name});
        // What the disc should hold: the chosen items at its top.
        WriteFile(folder / "expected/Photos/2024/beach.jpg", std::string(300000, 'b'));
        WriteFile(folder / "expected/Photos/notes.txt", "first\nsecond\n");
        WriteFile(folder / "expected/-starts with dash *.txt", "dash");
        WriteFile(folder / "expected/Grüße.txt", "umlaut");
    }
    // Burns the same items on every call and leaves all of the setup but the drive at its
    // defaults. The result is handed back unchecked, so each caller has to look at the outcome.
    CDiscJob::SResult BurnTo(const std::string& image) {
        discarguments::SBurnSetup setup;
        setup.drive = discarguments::ImageDrive(image);
        return RunToEnd(CDiscJob::EKind::kBurn, discarguments::Burn(setup, items));
    }
};

// The image's files extracted again into `into`.
bool Extract(const std::string& image, const std::string& into) {
    // xorriso refuses to write to the disk's file system unless -osirrox is on, and -indev opens
    // the image for reading only.
    return ziptest::Run({"xorriso", "-no_rc", "-osirrox", "on", "-indev", discarguments::ImageDrive(image), "-extract",
                         "/", into})
        .has_value();
}

TEST(DiscBurn, AnImageFileHoldsExactlyTheChosenFiles) {
    SChosen chosen;
    const std::string image = chosen.folder / "disc.iso";
    const CDiscJob::SResult burnt = chosen.BurnTo(image);
    ASSERT_EQ(burnt.outcome, CDiscJob::EOutcome::kDone) << burnt.problem;
    EXPECT_EQ(burnt.exitCode, 0);
    ASSERT_TRUE(Extract(image, chosen.folder / "extracted"));
    // diff compares in both directions, so a missing file, an extra one and a changed byte all
    // show up.
    const auto differences =
        ziptest::Run({"diff", "-r", chosen.folder / "expected", chosen.folder / "extracted"});
    EXPECT_TRUE(differences.has_value()) << "diff -r found differences";
    // The "?" keeps a diff that gave no result from looking like one that printed nothing.
    EXPECT_EQ(differences.value_or("?"), "");

    const CDiscJob::SResult medium = MediumOf(discarguments::ImageDrive(image));
    ASSERT_EQ(medium.outcome, CDiscJob::EOutcome::kDone) << medium.problem;
    EXPECT_TRUE(medium.medium.known);
    // Only part of the kind is compared, since further words can follow, as in "stdio file,
    // overwriteable".
    EXPECT_NE(medium.medium.kind.find("stdio file"), std::string::npos) << medium.medium.kind;
    EXPECT_FALSE(medium.medium.blank);
    // The photo alone has 300,000 bytes, which is 146 full blocks of 2048, so the whole image must
    // use more than that.
    EXPECT_GT(medium.medium.usedBlocks, 300000 / kBlockBytes);
    EXPECT_GT(medium.medium.freeBlocks, 0u);
}

TEST(DiscBurn, ErasingAWrittenImageFileLeavesItBlank) {
    SChosen chosen;
    const std::string image = chosen.folder / "rewritable.iso";
    // The image needs content first, otherwise a blank medium afterwards would prove nothing about
    // erasing.
    ASSERT_EQ(chosen.BurnTo(image).outcome, CDiscJob::EOutcome::kDone);
    const CDiscJob::SResult erased = RunToEnd(CDiscJob::EKind::kErase,
                                              discarguments::Erase(discarguments::ImageDrive(image)));
    ASSERT_EQ(erased.outcome, CDiscJob::EOutcome::kDone) << erased.problem;
    const CDiscJob::SResult medium = MediumOf(discarguments::ImageDrive(image));
    EXPECT_TRUE(medium.medium.blank);
    EXPECT_FALSE(medium.medium.appendable);
    // Nothing can be read from it any more, and a new burn starts from scratch.
    EXPECT_FALSE(Extract(image, chosen.folder / "after-erase") && ziptest::Exists(chosen.folder / "after-erase/Photos"));
    ASSERT_EQ(chosen.BurnTo(image).outcome, CDiscJob::EOutcome::kDone);
    ASSERT_TRUE(Extract(image, chosen.folder / "again"));
    // The second burn must match the expected tree exactly, so remains of the first one would be
    // noticed too.
    EXPECT_EQ(ziptest::Run({"diff", "-r", chosen.folder / "expected", chosen.folder / "again"}).value_or("?"), "");
}

TEST(DiscBurn, ABurnStoppedHalfWayEndsAsStopped) {
    TempFolder folder;
    const std::string big = folder / "big.bin";
    // A sparse file: many blocks to write, little disk.
    {
        const int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        // 64 MiB is far more than the 256 KiB read below, so the burn cannot have finished by the
        // time it is stopped.
        ASSERT_EQ(ftruncate(fd, 64 * kMiB), 0);
        close(fd);
    }
    // The medium is a pipe the test reads: the burn can go no further than the test lets it.
    const std::string fifo = folder / "drive";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A blocking open for reading would wait for a writer, and the burn that writes has not
    // started yet. Opened this way, the reader is in place before the program opens the pipe.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    SRun run;
    discarguments::SBurnSetup setup;
    setup.drive = discarguments::ImageDrive(fifo);
    auto future = run.Start(CDiscJob::EKind::kBurn, discarguments::Burn(setup, {{big, "big.bin"}}));
    // Half-way: the first 256 KiB of the image have been written.
    std::size_t got = 0;
    char buffer[65536];
    const auto giveUp = std::chrono::steady_clock::now() + kRunLimit;
    // Ends on enough data, on the time limit, or when the run ends by itself; without the last
    // check an early failure would cost the full limit.
    while (got < 256 * 1024 && std::chrono::steady_clock::now() < giveUp &&
           future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        pollfd wait{reader, POLLIN, 0};
        // The wait is cut into 200 ms pieces so that the loop's conditions are looked at again
        // even when no data comes.
        if (poll(&wait, 1, 200) <= 0) continue;
        const ssize_t n = read(reader, buffer, sizeof buffer);
        // A read of 0 or -1 adds nothing and is simply tried again.
        if (n > 0) got += std::size_t(n);
    }
    ASSERT_GE(got, 256u * 1024) << "the burn never began";
    // Nobody empties the pipe any more, so the program is held up in the middle of writing.
    EXPECT_TRUE(run.job.Running());
    // The stop comes before the reader is closed. The other way round, the broken pipe could end
    // the run as a failure before anyone had asked for a stop.
    run.job.Stop();
    // The medium goes away: what the drive was writing fails.
    close(reader);
    ASSERT_EQ(future.wait_for(kRunLimit), std::future_status::ready);
    const CDiscJob::SResult result = future.get();
    EXPECT_EQ(result.outcome, CDiscJob::EOutcome::kStopped) << result.exitCode << " " << result.problem;
    // The program itself ended with an error, yet the outcome above is kStopped: a requested stop
    // takes precedence over the exit code.
    EXPECT_NE(result.exitCode, 0);
    EXPECT_FALSE(run.job.Running());
}

TEST(DiscBurn, RecordersAreListedAndAMissingProgramEndsAtOnce) {
    const CDiscJob::SResult devices = RunToEnd(CDiscJob::EKind::kDevices, discarguments::Devices());
    // A machine without drives answers an empty list, not a failure.
    EXPECT_EQ(devices.outcome, CDiscJob::EOutcome::kDone) << devices.problem;
    for (const SRecorder& recorder : devices.recorders) EXPECT_FALSE(recorder.device.empty());

    SToolEnvironment nowhere;
    // Leads the search for the program nowhere, so it cannot be started.
    nowhere.searchPath = "/nonexistent";
    CDiscJob job(nowhere);
    std::optional<CDiscJob::SResult> result;
    // Start returns true even here; that nothing could be started is told only by the closing
    // callback. The progress callback may be null.
    EXPECT_TRUE(job.Start(CDiscJob::EKind::kDevices, discarguments::Devices(),
                          {nullptr, [&](const CDiscJob::SResult& r) { result = r; }}));
    // There is no wait before this check, so the callback must have run before Start returned.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, CDiscJob::EOutcome::kNotStarted);
}

TEST(DiscBurn, AMissingSourceFailsWithTheProgramsWords) {
    TempFolder folder;
    discarguments::SBurnSetup setup;
    setup.drive = discarguments::ImageDrive(folder / "x.iso");
    const CDiscJob::SResult result =
        RunToEnd(CDiscJob::EKind::kBurn, discarguments::Burn(setup, {{folder / "gone.txt", "gone.txt"}}));
    // The program did start and then gave up on the source, which is kFailed and not kNotStarted,
    // and its message has to reach `problem`.
    EXPECT_EQ(result.outcome, CDiscJob::EOutcome::kFailed);
    EXPECT_FALSE(result.problem.empty());
}

}  // namespace
