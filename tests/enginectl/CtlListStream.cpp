#include "enginectl/CtlListStream.h"

#include "enginectl/CtlListing.h"

namespace enginectl {
namespace {

// Lines are gathered into pieces of about this size.
constexpr std::size_t kPieceSize = 1 << 20;
// Entries handed to the making thread at a time: a block holds a few hundred, and waking the
// thread for each block cost thousands of context switches.
constexpr std::size_t kHandOver = 8192;

// "." and ".." are no entries of the folder; the printer leaves them out.
bool IsDotName(const XString& name) {
    const char* text = name.c_str();
    return text[0] == '.' && (text[1] == '\0' || (text[1] == '.' && text[2] == '\0'));
}

}  // namespace

CListingStream::CListingStream() : fThread([this] { Make(); }) {}

CListingStream::~CListingStream() {
    Stop();
    if (fSpill) std::fclose(fSpill);
}

void CListingStream::Keep(std::string&& piece) {
    // Without a file (none could be made) the pieces stay in memory.
    if (!fSpill && fPieces.empty()) fSpill = std::tmpfile();
    if (fSpill) {
        if (std::fwrite(piece.data(), 1, piece.size(), fSpill) != piece.size()) fSpillFailed = true;
        return;
    }
    fPieces.push_back(std::move(piece));
}

void CListingStream::Take(const CFileInfoList& list) {
    if (fHeldBack) return;
    // Another list (a folder listed on the way) is none of the command's result.
    if (fList == nullptr) fList = &list;
    if (fList != &list) return;
    const int end = list.GetCount() - 1;
    for (; fNext < end; ++fNext) {
        const FileInfoClass* entry = list.At(fNext);
        if (entry == nullptr || (entry->attributes & kFileAttrLink) != 0) {
            fHeldBack = true;
            break;
        }
        fPending.push_back(entry);
    }
    if (fPending.size() >= kHandOver || (fHeldBack && !fPending.empty())) HandOver();
}

void CListingStream::HandOver() {
    {
        std::lock_guard<std::mutex> lock(fMutex);
        fTaken.insert(fTaken.end(), fPending.begin(), fPending.end());
        fBatches.push_back(std::move(fPending));
    }
    fPending = {};
    fPending.reserve(kHandOver);
    fChanged.notify_one();
}

void CListingStream::Make() {
    std::string piece;
    piece.reserve(kPieceSize + kPieceSize / 4);
    for (;;) {
        std::vector<const FileInfoClass*> batch;
        {
            std::unique_lock<std::mutex> lock(fMutex);
            fChanged.wait(lock, [this] { return !fBatches.empty() || fEnding; });
            if (fBatches.empty()) break;
            batch = std::move(fBatches.front());
            fBatches.pop_front();
        }
        for (const FileInfoClass* entry : batch) {
            if (IsDotName(entry->name)) continue;
            AppendEntryLine(piece, *entry);
            if (piece.size() < kPieceSize) continue;
            Keep(std::move(piece));
            piece.clear();
            piece.reserve(kPieceSize + kPieceSize / 4);
        }
    }
    if (!piece.empty()) Keep(std::move(piece));
}

void CListingStream::Stop() {
    if (!fThread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(fMutex);
        fEnding = true;
    }
    fChanged.notify_one();
    fThread.join();
}

bool CListingStream::ResultBeginsWithTaken(const CFileInfoList& result) const {
    if (fTaken.empty() || fTaken.size() > static_cast<std::size_t>(result.GetCount())) return false;
    for (std::size_t index = 0; index < fTaken.size(); ++index)
        if (result.At(static_cast<int>(index)) != fTaken[index]) return false;
    return true;
}

void CListingStream::Finish(const CFileInfoList& result, std::ostream* out) {
    if (out == nullptr) {
        Stop();
        return;
    }
    // The command has ended: what the engine's thread took last is handed over from here.
    if (!fPending.empty()) HandOver();
    Stop();
    std::lock_guard<std::mutex> lock(fMutex);
    // Made while reading only where most of it was: the rest's lines are made on this thread.
    const bool mostTaken = fTaken.size() * 2 >= static_cast<std::size_t>(result.GetCount());
    if (fSpill && std::fflush(fSpill) != 0) fSpillFailed = true;
    if (fSpill) std::rewind(fSpill);
    if (!mostTaken || fSpillFailed || !ResultBeginsWithTaken(result)) {
        PrintEntries(result, *out);
        return;
    }
    if (fSpill) {
        std::string chunk(kPieceSize, '\0');
        for (std::size_t read; (read = std::fread(chunk.data(), 1, chunk.size(), fSpill)) > 0;)
            out->write(chunk.data(), static_cast<std::streamsize>(read));
        if (std::ferror(fSpill)) {
            // Cannot happen with a file this program wrote; said rather than printed short.
            std::fputs("enginectl: the listing's lines could not be read back\n", stderr);
        }
    }
    for (const std::string& piece : fPieces) out->write(piece.data(), static_cast<std::streamsize>(piece.size()));
    std::string rest;
    for (int index = static_cast<int>(fTaken.size()); index < result.GetCount(); ++index) {
        const FileInfoClass* entry = result.At(index);
        if (entry != nullptr && !IsDotName(entry->name)) AppendEntryLine(rest, *entry);
    }
    out->write(rest.data(), static_cast<std::streamsize>(rest.size()));
    out->flush();
}

}  // namespace enginectl
