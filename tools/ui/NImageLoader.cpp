/*
 * Runs picture, folder and media jobs on detached threads and brings their results back to the
 * application's thread. The three public starters go through Start, which abandons the earlier
 * job, opens a socket pair and launches the thread. The thread owns the read end and the loader
 * the write end, and each closes its own. ReadFile, FolderSize and MediaFacts work on copied
 * values and look at the read end between steps. The outcome is queued to Deliver, which compares
 * serials before it touches the pipe or emits anything.
 */
#include "tools/ui/NImageLoader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tools/ChildProcess.h"
#include "tools/ToolEnvironment.h"

namespace {

// The most that is read between two looks at the pipe, and so how long a stop can go unnoticed.
constexpr std::size_t kReadStep = 65536;
constexpr char kStopByte = 'q';

// Waits until the job's pipe or `fd` is readable (up to `waitMs`, -1 for
// ever): 1 the file, 0 the pipe said stop, -1 the time ran out or poll failed.
int WaitFileOrStop(int fd, int stopFd, int waitMs) {
    for (;;) {
        pollfd polled[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        const int ready = ::poll(polled, 2, waitMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return -1;
        // The pipe is looked at before the file, so a stop wins even when data is ready as well.
        if (polled[1].revents != 0 && NImageLoaderStop(&stopFd)) return 0;
        if (polled[0].revents != 0) return 1;
        // The pipe's far end went without a stop byte: the job is still wanted.
        if (polled[1].revents != 0) {
            // A closed far end stays ready for ever and would make the loop spin, so from here the
            // file is waited for alone.
            pollfd fileOnly{fd, POLLIN, 0};
            const int again = ::poll(&fileOnly, 1, waitMs);
            return again > 0 ? 1 : -1;
        }
    }
}

}  // namespace

// Takes the byte out of the pipe, so a stop is reported once: a caller that gets true must end the
// job rather than ask again later. The zero wait beforehand keeps the read from blocking. A far
// end closed without a byte reads as 0 bytes and gives false.
bool NImageLoaderStop(const int* readEnd) {
    pollfd polled{*readEnd, POLLIN, 0};
    if (::poll(&polled, 1, 0) <= 0 || (polled.revents & POLLIN) == 0) return false;
    char byte = 0;
    return ::read(*readEnd, &byte, 1) == 1 && byte == kStopByte;
}

std::atomic<int> NImageLoader::gLiveThreads{0};

// One shape for all three jobs: `kind` tells which of the fields count, and they count only when
// `found` is true.
struct NImageLoader::SResult {
    EJob kind = EJob::kImage;
    bool found = false;
    QImage image;
    std::uint64_t bytes = 0;
    int seconds = 0;
    QSize frame;
};

namespace {

// The whole regular file at `path`, read step by step between looks at the
// pipe; false on a stop or when it cannot be read.
bool ReadFile(const std::string& path, int stopFd, QByteArray* bytes) {
    // stat follows links, so a link to a picture is read as the picture. The regular file test
    // comes before open, which could block on a named pipe.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > NImageLoader::kPictureLimit)
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bytes->resize(static_cast<qsizetype>(info.st_size));
    qsizetype filled = 0;
    bool read = true;
    while (filled < bytes->size()) {
        // A regular file always polls as ready, so the endless wait returns at once and serves as
        // the look for a stop.
        if (WaitFileOrStop(fd, stopFd, -1) != 1) {
            read = false;
            break;
        }
        // A file of 100000 bytes is read as 65536 and then 34464.
        const std::size_t step = std::min<std::size_t>(kReadStep, static_cast<std::size_t>(bytes->size() - filled));
        const ssize_t got = ::read(fd, bytes->data() + filled, step);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            read = false;
            break;
        }
        // The file got shorter after stat; what was read is kept and the buffer cut to it below.
        // Bytes added after stat are not read.
        if (got == 0) break;
        filled += got;
    }
    ::close(fd);
    bytes->truncate(filled);
    // An empty file counts as not read.
    return read && filled > 0;
}

// Sizes of every plain file below the folder, links not followed; false on a stop.
bool FolderSize(const std::string& path, int stopFd, std::uint64_t* total) {
    namespace fs = std::filesystem;
    std::error_code error;
    // symlink_status does not follow the last link, so a link to a folder is refused instead of
    // measured.
    if (!fs::is_directory(fs::symlink_status(path, error))) return false;
    fs::recursive_directory_iterator walk(path, fs::directory_options::skip_permission_denied, error);
    if (error) return false;
    for (; walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        if (error) return false;
        if (NImageLoaderStop(&stopFd)) return false;
        const fs::file_status status = walk->symlink_status(error);
        // An entry whose status or size cannot be read adds nothing, and the walk goes on. Lengths
        // are summed, not disk blocks, and a file with two hard links in the folder counts twice.
        if (!error && fs::is_regular_file(status)) {
            const std::uintmax_t size = walk->file_size(error);
            if (!error) *total += size;
        }
        error.clear();
    }
    return true;
}

// A sound's or movie's duration and first picture stream's frame, from the
// probe program's "key=value" lines; false on a stop, a time-out or no duration.
bool MediaFacts(const std::string& path, int stopFd, std::chrono::milliseconds limit, int* seconds, QSize* frame) {
    CChildProcess probe;
    // "file:" keeps a name with a colon from being taken for a protocol.
    const std::vector<std::string> argv = {NImageLoader::kProbeProgram, "-v", "error", "-show_entries",
                                           "format=duration:stream=codec_type,width,height:stream_disposition=attached_pic",
                                           "-of", "default=noprint_wrappers=1", "-i", "file:" + path};
    if (!probe.Start(argv, SToolEnvironment::FromProcess(), std::string(), {.output = true})) return false;
    std::string text;
    // A fixed end for the whole run: each wait gets just the time left, so output that trickles in
    // cannot stretch the limit.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool ended = false;
    while (!ended) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        const int ready = WaitFileOrStop(probe.OutputFd(), stopFd, static_cast<int>(left.count()));
        if (ready != 1) break;
        char chunk[4096];
        const ssize_t got = ::read(probe.OutputFd(), chunk, sizeof chunk);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // The end of output finishes the loop, and so does a read error; the exit status below
        // then decides whether the text is used.
        if (got <= 0) ended = true;
        else text.append(chunk, static_cast<std::size_t>(got));
    }
    // Reached on a stop, a time-out or a failed poll. The probe is killed first, so that Wait can
    // collect it without waiting for it to finish by itself.
    if (!ended) {
        probe.Kill();
        probe.Wait();
        return false;
    }
    if (probe.Wait() != 0) return false;
    double duration = -1;
    bool video = false, cover = false;
    int width = 0, height = 0;
    // A stream is judged once all its lines are in, as the cover flag may follow the size. With a
    // 600x600 cover marked attached_pic=1 and then a 1920x1080 video, the cover is passed over and
    // the frame is 1920x1080. Once set, the frame is kept, so later streams cannot replace it.
    const auto takeStream = [&] {
        if (video && !cover && width > 0 && height > 0 && frame->isEmpty()) *frame = QSize(width, height);
        video = cover = false;
        width = height = 0;
    };
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        if (key == "codec_type") {
            // A new codec_type closes the stream before it, so this must run before `video` is
            // overwritten.
            takeStream();
            video = value == "video";
        } else if (key == "width") {
            width = std::atoi(value.c_str());
        } else if (key == "height") {
            height = std::atoi(value.c_str());
        } else if (key == "DISPOSITION:attached_pic") {
            cover = value == "1";
        } else if (key == "duration" && value != "N/A") {
            duration = std::atof(value.c_str());
        }
    }
    // The last stream has no codec_type after it to close it.
    takeStream();
    // Still -1 when no duration was given or it was "N/A". Otherwise the fraction is cut off, so
    // 12.9 gives 12, and longer times are held at 65535.
    if (duration < 0) return false;
    *seconds = static_cast<int>(std::min(duration, 65535.0));
    return true;
}

}  // namespace

NImageLoader::NImageLoader(QObject* parent) : QObject(parent) {}

NImageLoader::~NImageLoader() { Abort(); }

void NImageLoader::LoadImageFromFile(const QString& path) { Start(EJob::kImage, path); }

void NImageLoader::CalculateFolderSize(const QString& path) { Start(EJob::kFolder, path); }

void NImageLoader::ReadMediaFacts(const QString& path) { Start(EJob::kMedia, path); }

// Raising the serial comes first and happens even with no pipe open, so a result already queued
// goes stale too. The read end is not closed here: the thread may still be polling it and closes
// it itself.
void NImageLoader::Abort() {
    ++fSerial;
    if (fCommPipe[1] < 0) return;
    const char stop = kStopByte;
    // The job may have ended and closed its end already: no SIGPIPE for that.
    [[maybe_unused]] const ssize_t written = ::send(fCommPipe[1], &stop, 1, MSG_NOSIGNAL);
    ::close(fCommPipe[1]);
    fCommPipe[0] = fCommPipe[1] = -1;
}

void NImageLoader::Start(EJob kind, const QString& path) {
    Abort();
    int ends[2];
    // A socket pair rather than a pipe, so the stop byte can be sent without a SIGPIPE.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
    fCommPipe[0] = ends[0];
    fCommPipe[1] = ends[1];
    const std::uint64_t serial = ++fSerial;
    // The limit and the path are copied so that the thread never reads the loader's members, which
    // may change or be gone while it runs.
    const std::chrono::milliseconds limit = fProbeLimit;
    const std::string file = path.toStdString();
    QPointer<NImageLoader> self(this);
    // Counted before the thread exists, so LiveThreads cannot miss one that is just starting.
    ++gLiveThreads;
    std::thread([self, serial, kind, file, limit, readEnd = ends[0]] {
        SResult result;
        result.kind = kind;
        switch (kind) {
            case EJob::kImage: {
                QByteArray bytes;
                if (ReadFile(file, readEnd, &bytes)) {
                    result.image = QImage::fromData(bytes);
                    // Decoding cannot be interrupted, so a stop sent meanwhile is noticed here.
                    result.found = !result.image.isNull() && !NImageLoaderStop(&readEnd);
                }
                break;
            }
            case EJob::kFolder: result.found = FolderSize(file, readEnd, &result.bytes); break;
            case EJob::kMedia: result.found = MediaFacts(file, readEnd, limit, &result.seconds, &result.frame); break;
        }
        ::close(readEnd);
        // Posted to the application object because the loader may be destroyed by then; `self` is
        // tested when the call runs in the application's thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, serial, result = std::move(result)] {
                if (self) self->Deliver(serial, result);
            },
            Qt::QueuedConnection);
        // Lowered after the result is queued, so a count of 0 means every thread has posted its
        // outcome.
        --gLiveThreads;
    }).detach();
}

void NImageLoader::Deliver(std::uint64_t serial, const SResult& result) {
    if (serial != fSerial) return;  // abandoned: the item shown now is another
    ::close(fCommPipe[1]);
    // Cleared before the signals, so Running() is already false in their handlers and a new job
    // can be started there.
    fCommPipe[0] = fCommPipe[1] = -1;
    if (result.found) {
        switch (result.kind) {
            case EJob::kImage:
                emit imageLoaded(result.image, QStringLiteral("%1 x %2").arg(result.image.width()).arg(result.image.height()));
                break;
            case EJob::kFolder: emit folderSized(result.bytes); break;
            case EJob::kMedia: emit mediaRead(result.seconds, result.frame); break;
        }
    }
    emit jobEnded();
}
