// One transcript: the protocol dialogue of one engine (a file pane's or a
// queue row's), shown in its own window and in one attached view, and
// mirrored to a private trace file so that it can be replayed into whichever
// view shows it later. The file is open only while lines are written to it:
// they gather in a small buffer first, so that a queue of thousands of rows
// holds no file open and writes in blocks. Main thread only.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "transcript/TraceRecord.h"
#include "transcript/TraceStyles.h"
#include "transcript/TraceView.h"

class NTrace {
public:
    using WindowMaker = std::function<std::unique_ptr<TraceWindowFace>(NTrace&)>;

    // The shown text is trimmed by kTrimCharacters from the front once it
    // passes kShownLimit characters.
    static constexpr int kShownLimit = 50000;
    static constexpr int kTrimCharacters = 2000;
    // Recorded lines wait in memory until they pass this many bytes.
    static constexpr std::size_t kFlushBytes = 4096;
    // A finished dialogue up to this many bytes stays in memory: a queue row's short
    // exchange then costs no file made and removed on the main thread, and ten thousand
    // such rows hold a few megabytes.
    static constexpr std::size_t kKeptBytes = 1024;
    // The names the trace files get in the cache folder.
    static constexpr const char* kFilePrefix = "trace.";

    // The trace file goes into `cacheFolder` (none: nothing is recorded).
    // `header` is the line shown at the top of a replay.
    NTrace(std::optional<std::string> cacheFolder, QString header, WindowMaker makeWindow);
    ~NTrace();
    NTrace(const NTrace&) = delete;
    NTrace& operator=(const NTrace&) = delete;

    // The first byte is the style, the rest the text; shorter than 2 bytes:
    // nothing.
    void AppendText(const QByteArray& styledText);
    void AppendText(const QByteArray& text, int style);
    // Shows text in the views only.
    void AppendTextToTextField(const QByteArray& text, int style);
    // Attaches a view (replaying the trace file into it) or, with null,
    // detaches the attached one.
    void SetTextField(TraceView* view);
    // Style 98 (raw-command output) goes here instead of the transcript.
    void SetRawCmdField(std::function<void(const QByteArray&)> console) { fRawConsole = std::move(console); }

    // Opens the transcript window and replays the file into it.
    void Open();
    // Moves the attached view's text into the window.
    void Detach();
    void Show();
    bool IsOpen() const;
    void SetTitle(const QString& title);
    // Clears the views and writes the header line; the file keeps its lines.
    void ClearTrace();
    // The window is closing: it forgets its text and itself.
    void WindowWillClose();

    // Writes the lines still waiting to the trace file.
    void Flush();
    // The dialogue has ended: lines past kKeptBytes go to the trace file, a shorter
    // dialogue that never needed a file stays in memory.
    void Settle();
    // Every record written so far (the waiting ones too), read back.
    std::vector<tracefile::STraceRecord> Records();
    // Removes the trace files runs that ended without their transcripts
    // (a crash, a kill) left in the cache folder; a running instance's stay.
    static void RemoveStaleFiles(const std::string& cacheFolder);

    // The trace file's path ("" until the first lines are written).
    const std::string& TracePath() const { return fTracePath; }
    int TextLength() const { return fTextLength; }
    int CurrentStyle() const { return fCurrentFormat; }
    const STraceLook& CurrentLook() const { return fLook; }

private:
    void SetStyle(int style);
    // Opens the trace file (made at the first write) for `mode`.
    std::FILE* OpenFile(const char* mode);
    void ReadFromFile();
    void ReadFromXRTF();
    TraceView* WindowView() const;
    int SetScroller(TraceView* view);

    std::optional<std::string> fCacheFolder;
    QString fHeader;
    WindowMaker fMakeWindow;
    std::unique_ptr<TraceWindowFace> fWindow;
    TraceView* fAlternateEdit = nullptr;
    std::function<void(const QByteArray&)> fRawConsole;
    std::string fTracePath;
    // Open only while the file is written or replayed.
    std::FILE* fFileHandle = nullptr;
    std::string fWaiting;  // records not written yet
    int fTextLength = 0;
    int fCurrentFormat = 0;
    STraceLook fLook;
};
