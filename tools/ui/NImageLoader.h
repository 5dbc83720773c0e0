// The slow facts of the item the preview drawer shows: a picture read and
// decoded, a folder's total size, a sound's or a movie's duration and frame.
// Each job runs on a thread of its own with a fresh pipe (a socket pair, so
// that a stop sent after the job ended raises no SIGPIPE): Abort writes "q"
// into it, and the thread notices at its next read, item or wait and ends at
// once without a result. A job's result reaches the main thread with the
// job's serial number, so a result of an abandoned job never shows (a pipe's
// descriptor number is used again by the next job and cannot tell them apart).
#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>

// True when the job's pipe (its read end) holds the stop byte "q"; never waits.
bool NImageLoaderStop(const int* readEnd);

class NImageLoader final : public QObject {
    Q_OBJECT
public:
    // The longest a sound or movie's facts are waited for; its reader is
    // then stopped and the item shows without them.
    static constexpr std::chrono::milliseconds kProbeLimit{10000};
    // A larger picture file is not read: its bytes would all be held at once.
    static constexpr std::int64_t kPictureLimit = 256ll * 1024 * 1024;
    // The program that reads a sound's or movie's facts.
    static constexpr const char* kProbeProgram = "ffprobe";

    explicit NImageLoader(QObject* parent = nullptr);
    ~NImageLoader() override;
    NImageLoader(const NImageLoader&) = delete;
    NImageLoader& operator=(const NImageLoader&) = delete;

    // Each starts a job after abandoning the one that runs.
    void LoadImageFromFile(const QString& path);
    void CalculateFolderSize(const QString& path);
    void ReadMediaFacts(const QString& path);
    // The running job, if any, is abandoned.
    void Abort();
    bool Running() const { return fCommPipe[1] >= 0; }

    // Tests shorten the wait for a sound's facts.
    void SetProbeLimit(std::chrono::milliseconds limit) { fProbeLimit = limit; }
    // How many job threads have not ended yet, over every loader.
    static int LiveThreads() { return gLiveThreads.load(); }

signals:
    // A picture that could be decoded, with its "W x H" text.
    void imageLoaded(const QImage& image, const QString& dimensions);
    void folderSized(std::uint64_t bytes);
    // The duration in whole seconds; the frame is empty for a sound.
    void mediaRead(int seconds, QSize frame);
    // The current job ended, with or without a result.
    void jobEnded();

private:
    enum class EJob { kImage, kFolder, kMedia };
    struct SResult;
    void Start(EJob kind, const QString& path);
    void Deliver(std::uint64_t serial, const SResult& result);

    static std::atomic<int> gLiveThreads;
    // [0] the read end, [1] the write end; -1 while no job runs.
    int fCommPipe[2] = {-1, -1};
    std::uint64_t fSerial = 0;
    std::chrono::milliseconds fProbeLimit = kProbeLimit;
};
