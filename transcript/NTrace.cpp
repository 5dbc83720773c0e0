/*
 * Records a transcript in a temporary file and shows it in up to two views, one in a window of its
 * own and one attached from outside. AppendText writes to the views at once but gathers records in
 * fWaiting, which Flush appends to the file. A view opened or attached later is filled by
 * ReadFromFile, which flushes first and then replays the file. The file is made on the first flush
 * and removed with the object.
 */
#include "transcript/NTrace.h"

#include <QStringDecoder>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "core/OwnedFiles.h"
#include "transcript/TraceRecord.h"

namespace {

// mkstemp needs these six characters at the end of the name and replaces them with its own.
constexpr const char* kTemplateTail = "XXXXXX";

// The text as shown: empty when it is not valid UTF-8.
QString DecodedText(const QByteArray& text) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString decoded = decoder.decode(text);
    if (decoder.hasError()) {
        return QString();
    }
    return decoded;
}

}  // namespace

NTrace::NTrace(std::optional<std::string> cacheFolder, QString header, WindowMaker makeWindow)
    : fCacheFolder(std::move(cacheFolder)), fHeader(std::move(header)), fMakeWindow(std::move(makeWindow)) {}

NTrace::~NTrace() {
    if (!fTracePath.empty()) {
        ::unlink(fTracePath.c_str());
    }
    // The attached view belongs to someone else and is still written to here, so it must outlive
    // this object or be detached first with SetTextField(nullptr).
    if (fAlternateEdit != nullptr) {
        fAlternateEdit->SetPlainText(QString());
    }
    if (fWindow) {
        fWindow->Close();
    }
}

void NTrace::AppendText(const QByteArray& styledText) {
    // A style byte with no text after it carries nothing to show.
    if (styledText.size() < 2) {
        return;
    }
    // The first byte is read as signed on every platform, so 0xFF means style -1 and not 255.
    const int style = static_cast<signed char>(styledText.at(0));
    AppendText(styledText.mid(1), style);
}

void NTrace::AppendText(const QByteArray& text, int style) {
    if (text.isEmpty()) {
        return;
    }
    // Raw console text is passed on and ends here: it is neither shown in the views nor recorded.
    if (style == kTraceRawCommand) {
        if (fRawConsole) {
            fRawConsole(text);
        }
        return;
    }
    // With no open window and no attached view the text is only recorded; Open brings it back from
    // the file.
    if (IsOpen() || fAlternateEdit != nullptr) {
        AppendTextToTextField(text, style);
    }
    if (!fCacheFolder || fCacheFolder->empty()) {
        return;
    }
    fWaiting += tracefile::Record(style, std::string_view(text.constData(), text.size()));
    if (fWaiting.size() >= kFlushBytes) {
        Flush();
    }
}

std::FILE* NTrace::OpenFile(const char* mode) {
    if (!fTracePath.empty()) {
        return std::fopen(fTracePath.c_str(), mode);
    }
    if (!fCacheFolder || fCacheFolder->empty()) {
        return nullptr;
    }
    // A unique name made with the file itself, private to the user; it names this process as its owner.
    std::string pattern = *fCacheFolder + "/" + OwnedFilePrefix(kFilePrefix) + kTemplateTail;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        return nullptr;
    }
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    // The path is kept as soon as the file exists, even if fdopen fails below: later calls then
    // reopen this file, and the destructor can remove it.
    fTracePath = name.data();
    std::FILE* stream = ::fdopen(fd, mode);
    if (stream == nullptr) {
        ::close(fd);
    }
    return stream;
}

void NTrace::Flush() {
    if (fWaiting.empty()) {
        return;
    }
    // The file is opened for appending and closed again on each flush, so no handle stays open
    // between writes.
    fFileHandle = OpenFile("ab");
    if (fFileHandle == nullptr) {
        // Not recordable now: the lines are dropped rather than piling up.
        fWaiting.clear();
        return;
    }
    std::fwrite(fWaiting.data(), 1, fWaiting.size(), fFileHandle);
    std::fclose(fFileHandle);
    fFileHandle = nullptr;
    fWaiting.clear();
}

void NTrace::Settle() {
    // While no file exists, a short text stays in memory and none is made for it. Once there is
    // one, everything waiting is written.
    if (fTracePath.empty() && fWaiting.size() <= kKeptBytes) {
        return;
    }
    Flush();
}

std::vector<tracefile::STraceRecord> NTrace::Records() {
    // Lines still waiting in memory must reach the file first, or the result would lack the newest
    // ones.
    Flush();
    if (fTracePath.empty()) {
        return {};
    }
    std::FILE* stream = std::fopen(fTracePath.c_str(), "rb");
    if (stream == nullptr) {
        return {};
    }
    std::vector<tracefile::STraceRecord> records = tracefile::ReadRecords(stream);
    std::fclose(stream);
    return records;
}

void NTrace::RemoveStaleFiles(const std::string& cacheFolder) {
    if (cacheFolder.empty()) {
        return;
    }
    std::error_code error;
    // With the error code passed in, a folder that cannot be opened gives an empty loop instead of
    // an exception.
    for (const auto& entry : std::filesystem::directory_iterator(cacheFolder, error)) {
        const std::string name = entry.path().filename().string();
        // A running instance's files stay; a name without its owner is from before names had one.
        if (name.rfind(kFilePrefix, 0) == 0 && OwnerOfFile(name, kFilePrefix) != EFileOwner::kRunning &&
            entry.is_regular_file(error)) {
            std::filesystem::remove(entry.path(), error);
        }
    }
}

TraceView* NTrace::WindowView() const {
    return fWindow ? fWindow->View() : nullptr;
}

void NTrace::SetStyle(int style) {
    if (style == fCurrentFormat) {
        return;
    }
    fCurrentFormat = style;
    // A style without a look of its own keeps the colours of the one before it.
    if (const std::optional<STraceLook> look = TraceLookOf(style)) {
        fLook = *look;
    }
}

void NTrace::AppendTextToTextField(const QByteArray& text, int style) {
    TraceView* window = WindowView();
    // Both views are trimmed by the longer one, so that an attached view
    // alone does not grow without end while the window is closed.
    fTextLength = std::max(window != nullptr ? window->Length() : 0,
                           fAlternateEdit != nullptr ? fAlternateEdit->Length() : 0);
    SetStyle(style);
    const QString decoded = DecodedText(text);
    if (decoded.isEmpty()) {
        return;
    }
    if (fTextLength > kShownLimit) {
        for (TraceView* view : {window, fAlternateEdit}) {
            if (view != nullptr) {
                // The views can differ in length, so the cut is limited to what each one holds.
                // Trimming comes before the append, so the new text itself is never cut.
                view->RemoveFront(std::min(kTrimCharacters, view->Length()));
            }
        }
    }
    const STraceRun run{decoded, fLook};
    for (TraceView* view : {window, fAlternateEdit}) {
        if (view != nullptr) {
            // This must be asked before the append, which moves the end away. A reader who has
            // scrolled up is left in place.
            const bool follow = view->AtBottom();
            view->Append(run);
            if (follow) {
                view->ScrollToEnd();
            }
        }
    }
    fTextLength = window != nullptr ? window->Length() : 0;
    const int embedded = fAlternateEdit != nullptr ? fAlternateEdit->Length() : 0;
    if (fTextLength == 0) {
        fTextLength = embedded;
    }
}

int NTrace::SetScroller(TraceView* view) {
    if (view == nullptr) {
        return 0;
    }
    if (view->AtBottom()) {
        view->ScrollToEnd();
    }
    return view->Length();
}

void NTrace::SetTextField(TraceView* view) {
    // Passing null only detaches; the former view keeps its text.
    fAlternateEdit = view;
    if (view == nullptr) {
        return;
    }
    view->SetPlainText(QString());
    if (fWindow) {
        fWindow->Close();
        // Emptied here as well, so the window's view does not hold an old copy while the attached
        // view takes over the replay.
        WindowWillClose();
    }
    ReadFromFile();
    view->ScrollToEnd();
}

void NTrace::ReadFromFile() {
    fTextLength = 0;
    AppendTextToTextField(fHeader.toUtf8(), kTracePlain);
    TraceView* window = WindowView();
    fTextLength = window != nullptr ? window->Length() : (fAlternateEdit != nullptr ? fAlternateEdit->Length() : 0);
    // The replay reads the file alone, so waiting lines are written first. Without a cache folder
    // there is no file, and the header is all that shows.
    Flush();
    if (fTracePath.empty()) {
        return;
    }
    fFileHandle = std::fopen(fTracePath.c_str(), "rb");
    if (fFileHandle == nullptr) {
        return;
    }
    ReadFromXRTF();
    std::fclose(fFileHandle);
    fFileHandle = nullptr;
}

void NTrace::ReadFromXRTF() {
    std::vector<STraceRun> runs;
    // Reads from fFileHandle, which ReadFromFile opened and will close. Each run takes a copy of
    // fLook, so a later change of style leaves earlier runs alone.
    for (const tracefile::STraceRecord& record : tracefile::ReadRecords(fFileHandle)) {
        SetStyle(record.style);
        const QString decoded = DecodedText(QByteArray::fromStdString(record.text));
        if (!decoded.isEmpty()) {
            runs.push_back(STraceRun{decoded, fLook});
        }
        fTextLength += static_cast<int>(record.text.size());
    }
    // The attached view comes first; this is why Open sets it aside when the window is the one to
    // fill.
    TraceView* target = fAlternateEdit != nullptr ? fAlternateEdit : WindowView();
    if (target == nullptr) {
        return;
    }
    // The replay replaces the header line: it stays only for an empty file.
    if (!runs.empty()) {
        target->SetRuns(runs);
    }
    // The sum above counted bytes; from here on the length is the view's own.
    fTextLength = SetScroller(target);
}

void NTrace::Open() {
    if (IsOpen()) {
        return;
    }
    // The window is made on first need and kept, so a later Open loads and fills the same one.
    if (!fWindow && fMakeWindow) {
        fWindow = fMakeWindow(*this);
    }
    if (!fWindow || !fWindow->Load()) {
        return;
    }
    TraceView* attached = fAlternateEdit;
    // With the attached view out of the way, the header and the replay go to the window only.
    // Otherwise the header would be added to the attached view and the replay would refill that
    // one.
    fAlternateEdit = nullptr;
    ReadFromFile();
    fAlternateEdit = attached;
}

void NTrace::Detach() {
    if (!IsOpen()) {
        if (!fWindow && fMakeWindow) {
            fWindow = fMakeWindow(*this);
        }
        if (!fWindow || !fWindow->Load()) {
            return;
        }
        if (fAlternateEdit != nullptr && fWindow->View() != nullptr) {
            // A closed window takes over the attached view's text without its colours and without
            // reading the file. One that is already open keeps what it shows.
            fWindow->View()->SetPlainText(fAlternateEdit->PlainText());
        }
    }
    Show();
}

void NTrace::Show() {
    if (fWindow) {
        fWindow->Show();
    }
}

bool NTrace::IsOpen() const {
    return fWindow && fWindow->IsOpen();
}

void NTrace::SetTitle(const QString& title) {
    if (fWindow) {
        fWindow->SetTitle(title);
    }
}

// Only the views are emptied and given the header again. The file and the waiting lines stay, so
// Records and a later replay still return the earlier text.
void NTrace::ClearTrace() {
    TraceView* window = WindowView();
    for (TraceView* view : {window, fAlternateEdit}) {
        if (view != nullptr) {
            view->SetPlainText(QString());
        }
    }
    fTextLength = 0;
    AppendTextToTextField(fHeader.toUtf8(), kTracePlain);
    for (TraceView* view : {window, fAlternateEdit}) {
        if (view != nullptr) {
            view->ScrollToEnd();
        }
    }
}

void NTrace::WindowWillClose() {
    // The view's text can be dropped because the next Open fills it again from the file. A length
    // of zero means there is nothing to clear, so a second call does no work.
    if (TraceView* window = WindowView(); window != nullptr && fTextLength != 0) {
        window->SetPlainText(QString());
        fTextLength = 0;
    }
}
