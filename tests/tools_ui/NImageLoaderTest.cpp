// The preview's image loader: a picture with its pixel size, a folder's total
// size and a sound's or movie's duration and frame, each read on a thread of
// its own; a job abandoned by the next one never shows its result, even when
// the next job's pipe has the same descriptor numbers; a file that is not a
// picture, a picture file above the limit, a path that cannot be read and a
// reader that never answers end the job without a result and leave no thread
// and no descriptor behind.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

#include "support/WaitFor.h"
#include "support/SoundFiles.h"
#include "tools/ui/NImageLoader.h"

namespace {

namespace fs = std::filesystem;

std::string TempFolder() {
    std::string path = (fs::temp_directory_path() / "ostrel-loader-XXXXXX").string();
    return mkdtemp(path.data()) ? path : std::string();
}

int OpenDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

using testsupport::WriteSilence;

// What the loader handed on, in order.
struct Seen {
    explicit Seen(NImageLoader& loader) {
        QObject::connect(&loader, &NImageLoader::imageLoaded, [this](const QImage& image, const QString& text) {
            dimensions << text;
            sizes << image.size();
        });
        QObject::connect(&loader, &NImageLoader::folderSized, [this](std::uint64_t bytes) { folders.push_back(bytes); });
        QObject::connect(&loader, &NImageLoader::mediaRead, [this](int s, QSize f) {
            seconds.push_back(s);
            frames.push_back(f);
        });
        QObject::connect(&loader, &NImageLoader::jobEnded, [this] { ++ends; });
    }
    QStringList dimensions;
    QList<QSize> sizes;
    std::vector<std::uint64_t> folders;
    std::vector<int> seconds;
    std::vector<QSize> frames;
    int ends = 0;
};

class ImageLoader : public testing::Test {
protected:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!QCoreApplication::instance()) app = std::make_unique<QApplication>(argc, argv);
        folder = TempFolder();
        ASSERT_FALSE(folder.empty());
    }
    void TearDown() override { fs::remove_all(folder); }

    // Until the job ended and every job thread with it.
    static bool Settled(const NImageLoader& loader) {
        return testsupport::WaitFor([&] {
            QCoreApplication::processEvents();
            return !loader.Running() && NImageLoader::LiveThreads() == 0;
        }, 20.0);
    }
    QString Picture(const char* name, QSize size) const {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::blue);
        const QString path = QString::fromStdString(folder + "/" + name);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    int argc = 1;
    char arg0[5] = "test";
    char* argv[2] = {arg0, nullptr};
    std::unique_ptr<QApplication> app;
    std::string folder;
};

TEST_F(ImageLoader, PicturesComeWithTheirPixelSize) {
    struct Case {
        const char* name;
        QSize size;
        const char* text;
    };
    for (const Case& c : {Case{"wide.png", {640, 20}, "640 x 20"}, Case{"photo.jpg", {33, 47}, "33 x 47"},
                          Case{"one.bmp", {1, 1}, "1 x 1"}}) {
        NImageLoader loader;
        Seen seen(loader);
        loader.LoadImageFromFile(Picture(c.name, c.size));
        ASSERT_TRUE(Settled(loader)) << c.name;
        EXPECT_EQ(seen.dimensions, QStringList{QString::fromLatin1(c.text)}) << c.name;
        EXPECT_EQ(seen.sizes.value(0), c.size) << c.name;
        EXPECT_EQ(seen.ends, 1) << c.name;
    }
}

TEST_F(ImageLoader, AnAbandonedJobNeverShowsEvenWithTheSameDescriptors) {
    const QString first = Picture("first.png", {10, 10});
    const QString second = Picture("second.png", {20, 30});
    NImageLoader loader;
    Seen seen(loader);
    const int before = OpenDescriptors();
    // Many quick moves: each job's pipe takes the numbers the one before gave back.
    for (int i = 0; i < 50; ++i) loader.LoadImageFromFile(first);
    loader.LoadImageFromFile(second);
    ASSERT_TRUE(Settled(loader));
    EXPECT_EQ(seen.dimensions, QStringList{QStringLiteral("20 x 30")});
    EXPECT_EQ(seen.ends, 1);
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(ImageLoader, NoPictureNoFileAndAnAbortEndWithoutAResult) {
    const std::string text = folder + "/notes.txt";
    std::ofstream(text) << "not a picture";
    // Above the limit nothing is read (a sparse file: no disk space taken).
    const std::string huge = folder + "/huge.png";
    std::ofstream(huge) << "";
    fs::resize_file(huge, std::uintmax_t(NImageLoader::kPictureLimit) + 1);
    struct Case {
        std::string path;
        bool abort;
    };
    for (const Case& c : {Case{text, false}, Case{folder + "/missing.png", false}, Case{folder, false}, Case{huge, false},
                          Case{Picture("big.png", {2000, 2000}).toStdString(), true}}) {
        const int before = OpenDescriptors();
        NImageLoader loader;
        Seen seen(loader);
        loader.LoadImageFromFile(QString::fromStdString(c.path));
        if (c.abort) loader.Abort();
        ASSERT_TRUE(Settled(loader)) << c.path;
        EXPECT_TRUE(seen.dimensions.isEmpty()) << c.path;
        // An abandoned job's end is not the current job's: nothing at all arrives.
        EXPECT_EQ(seen.ends, c.abort ? 0 : 1) << c.path;
        EXPECT_EQ(OpenDescriptors(), before) << c.path;
    }
}

TEST_F(ImageLoader, AFolderCountsItsFilesAndANewCountTakesOver) {
    fs::create_directories(folder + "/a/b/c");
    std::ofstream(folder + "/a/one") << std::string(1000, 'x');
    std::ofstream(folder + "/a/b/two") << std::string(234, 'x');
    std::ofstream(folder + "/a/b/c/three") << std::string(5, 'x');
    fs::create_symlink(folder + "/a/one", folder + "/a/b/link");
    fs::create_directories(folder + "/other");
    std::ofstream(folder + "/other/only") << std::string(77, 'x');
    NImageLoader loader;
    Seen seen(loader);
    loader.CalculateFolderSize(QString::fromStdString(folder + "/a"));
    ASSERT_TRUE(Settled(loader));
    EXPECT_EQ(seen.folders, std::vector<std::uint64_t>{1239});
    loader.CalculateFolderSize(QString::fromStdString(folder + "/a"));
    loader.CalculateFolderSize(QString::fromStdString(folder + "/other"));
    ASSERT_TRUE(Settled(loader));
    EXPECT_EQ(seen.folders, (std::vector<std::uint64_t>{1239, 77}));
}

TEST_F(ImageLoader, ASoundHasItsDurationAndAMovieItsFrame) {
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) << "scripts/install-deps.sh installs ffmpeg";
    const std::string sound = folder + "/tone: two.wav";
    WriteSilence(sound, 2);
    const QString movie = QString::fromStdString(folder + "/clip.mp4");
    QProcess make;
    make.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                          QStringLiteral("lavfi"), QStringLiteral("-i"),
                                          QStringLiteral("testsrc=size=160x120:rate=5:duration=3"), movie});
    ASSERT_TRUE(make.waitForFinished(60000) && make.exitCode() == 0) << make.readAllStandardError().toStdString();
    NImageLoader loader;
    Seen seen(loader);
    loader.ReadMediaFacts(QString::fromStdString(sound));
    ASSERT_TRUE(Settled(loader));
    loader.ReadMediaFacts(movie);
    ASSERT_TRUE(Settled(loader));
    EXPECT_EQ(seen.seconds, (std::vector<int>{2, 3}));
    EXPECT_EQ(seen.frames, (std::vector<QSize>{QSize(), QSize(160, 120)}));
}

TEST_F(ImageLoader, AReaderThatNeverAnswersIsStoppedAtItsLimit) {
    const std::string bin = folder + "/bin";
    fs::create_directories(bin);
    std::ofstream(bin + "/" + NImageLoader::kProbeProgram) << "#!/bin/sh\nexec sleep 600\n";
    fs::permissions(bin + "/" + NImageLoader::kProbeProgram, fs::perms::owner_all);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(bin) + ":" + path);
    const std::string sound = folder + "/a.wav";
    WriteSilence(sound, 1);
    NImageLoader loader;
    Seen seen(loader);
    loader.SetProbeLimit(std::chrono::milliseconds(100));
    loader.ReadMediaFacts(QString::fromStdString(sound));
    const bool settled = Settled(loader);
    qputenv("PATH", path);
    ASSERT_TRUE(settled);
    EXPECT_TRUE(seen.seconds.empty());
    EXPECT_EQ(seen.ends, 1);
}

TEST_F(ImageLoader, AStopSentAfterTheJobEndedButBeforeItsResultArrivedIsHarmless) {
    NImageLoader loader;
    Seen seen(loader);
    loader.LoadImageFromFile(QString::fromStdString(folder + "/missing.png"));
    // The thread has closed its end; its result still waits in the event queue.
    ASSERT_TRUE(testsupport::WaitFor([] { return NImageLoader::LiveThreads() == 0; }));
    ASSERT_TRUE(loader.Running());
    loader.Abort();
    ASSERT_TRUE(Settled(loader));
    EXPECT_EQ(seen.ends, 0);
}

}  // namespace
