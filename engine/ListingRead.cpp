// Reading one listing, from the server's data connection or from a cached
// listing file: the blocks are cut into lines as they arrive and each line
// goes to the parser; a server's bytes are copied unchanged into a new cache
// file. The "-la" fallback lives here: a server that refuses "LIST -la" (or
// answers it with nothing) is asked for "LIST" once, and "-la" is not sent
// again on that connection.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/EngineAccess.h"
#include "engine/FtpClient.h"
#include "engine/FtpSession.h"

namespace {

constexpr const char* kLaOption = "-la";
constexpr const char* kPlainListCommand = "LIST";

// How the read loop ended.
enum class EReadEnd {
    kEndOfData,  // the server closed the data connection, or the file ended
    kInterrupted,  // a stop request or a read error
    kFailed,     // an entry could not be added
    kOversized,  // the entries outgrew the listing's budget
};

// Where the raw bytes of a server listing go.
class CListingCopy {
public:
    CListingCopy(OfflineCacheService* cache, std::FILE* file) : fCache(cache), fFile(file) {}
    ~CListingCopy() { Discard(); }
    CListingCopy(const CListingCopy&) = delete;
    CListingCopy& operator=(const CListingCopy&) = delete;

    void Append(const char* bytes, std::size_t length) {
        if (!fFile || length == 0) return;
        // A cache file that misses bytes would later show a folder wrongly.
        if (std::fwrite(bytes, 1, length, fFile) != length) Discard();
    }
    // Starts again empty (the retry without "-la").
    void Restart() {
        if (!fFile) return;
        std::rewind(fFile);
        if (std::fflush(fFile) != 0 || ftruncate(fileno(fFile), 0) != 0) Discard();
    }
    // Records the file as the folder's cached listing.
    void Confirm() {
        if (!fFile) return;
        std::FILE* file = fFile;
        fFile = nullptr;
        // A listing that cannot be indexed is simply not cached; the cache reports why.
        (void)fCache->confirmFile(file);
    }
    // Drops the file: a failed or cut-off listing must never be cached.
    void Discard() {
        if (!fFile) return;
        std::FILE* file = fFile;
        fFile = nullptr;
        fCache->removeOldFile(file);
    }

private:
    OfflineCacheService* fCache;
    std::FILE* fFile;
};

// One complete line to the parser. Lines no parser understands are skipped;
// false only when the listing must end.
bool DecodeOneLine(ZIziClient& client, char* line, CFileInfoList& list, int* decoded) {
    if (client.DecodeLine(line, &list)) {
        ++*decoded;
        return true;
    }
    const ZOvaError status = client.fParser.GetStatus();
    if (status == FtpListErr || status == FtpListLineErr) {
        // The next line is detected afresh; a VMS name line keeps its status
        // so that its details on the next line join it.
        client.fParser.SetListingFormat(kListingUnknown);
        if (status != FtpListLineErr) client.fParser.SetStatus(FtpNoErr);
        return true;
    }
    client.fError = status;
    return false;
}

// The first CR or LF in [from, end), or null: memchr finds them far faster than a byte loop,
// and a listing of a million lines walks every byte.
char* LineEnd(char* from, char* end) {
    char* const lineFeed = static_cast<char*>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
    char* const limit = lineFeed ? lineFeed : end;
    char* const carriageReturn = static_cast<char*>(std::memchr(from, '\r', static_cast<std::size_t>(limit - from)));
    return carriageReturn ? carriageReturn : lineFeed;
}

// Cuts the buffer's complete lines off and decodes them; returns the length
// of the unfinished rest, moved to the start of the buffer. A buffer full of
// one line is decoded as it stands, so a line never outgrows the buffer.
int DecodeLines(ZIziClient& client, std::size_t filled, CFileInfoList& list, int* decoded, bool* failed) {
    char* start = client.fDataBuffer;
    char* const end = client.fDataBuffer + filled;
    for (char* p = LineEnd(start, end); p != nullptr; p = LineEnd(start, end)) {
        *p = '\0';
        // No server names an item with a NUL byte: read as a string, the
        // line would give an entry of a name cut short.
        const bool holdsNul = std::memchr(start, '\0', static_cast<std::size_t>(p - start)) != nullptr;
        if (p > start && !holdsNul && !DecodeOneLine(client, start, list, decoded)) {
            *failed = true;
            return 0;
        }
        start = p + 1;
    }
    std::size_t rest = static_cast<std::size_t>(end - start);
    if (rest >= ZIziConnection::kDataCapacity) {
        *end = '\0';
        *failed = !DecodeOneLine(client, start, list, decoded);
        return 0;
    }
    std::memmove(client.fDataBuffer, start, rest);
    client.fDataBuffer[rest] = '\0';
    return static_cast<int>(rest);
}

// Notes the first link among the entries [*looked, before), just made and still at hand, so the
// link check after the listing need not walk them all again.
void NoteFirstLink(ZIziClient& client, const CFileInfoList& list, int before, int* looked) {
    for (; client.fFirstListedLink < 0 && *looked < before; ++*looked) {
        const FileInfoClass* entry = list.At(*looked);
        if (entry && (entry->attributes & kFileAttrLink)) client.fFirstListedLink = *looked;
    }
    *looked = std::max(*looked, before);
}

// Counts the entries [*counted, end of the list) against the budget; false once it is spent.
bool CountEntries(const CFileInfoList& list, CListingBudget& budget, int* counted) {
    for (; *counted < list.GetCount(); ++*counted)
        if (const FileInfoClass* entry = list.At(*counted); entry && !budget.AddEntry(*entry)) return false;
    return true;
}

// The read loop: blocks from the file or the data connection until either ends.
EReadEnd ReadListing(ZIziClient& client, std::FILE* input, CListingCopy& copy, CFileInfoList& list,
                     CListingBudget& budget, int* decoded) {
    int carried = 0;
    int looked = 0;
    int counted = list.GetCount();
    client.fFirstListedLink = -1;
    for (;;) {
        const int read = input ? client.GetDataFromFile(input, carried) : client.GetData(carried, false);
        if (read < 1 || client.UserStopRequest()) {
            if (read != 0 || client.UserStopRequest()) return EReadEnd::kInterrupted;
            break;
        }
        const char* block = client.fDataBuffer + carried;
        if (client.fListingEcho) client.SendToTranscript(block, kRTFRawListing, static_cast<unsigned long>(read));
        if (!input) copy.Append(block, static_cast<std::size_t>(read));
        bool failed = false;
        carried = DecodeLines(client, static_cast<std::size_t>(carried + read), list, decoded, &failed);
        if (failed) return EReadEnd::kFailed;
        // A server that lists without end would fill the memory.
        counted = std::min(counted, list.GetCount());
        if (!CountEntries(list, budget, &counted)) return EReadEnd::kOversized;
        // The last entry may still be completed by the next line.
        NoteFirstLink(client, list, list.GetCount() - 1, &looked);
        if (client.fListingTap) client.fListingTap(list);
    }
    NoteFirstLink(client, list, list.GetCount(), &looked);
    // Only complete lines count: a last line without its line end may be cut
    // short (a server that died mid-listing closes the data connection just
    // the same), and a cut name would list an item that does not exist.
    return EReadEnd::kEndOfData;
}

// Ends "-la" for the connection and turns the command into a plain one.
void DropLaOption(CFtpSession& client, std::string* command, std::string* argument) {
    EngineAccess::Server(client).showPermissions = false;
    client.SetLaFallback(false);
    if (command->find(kLaOption) != std::string::npos) *command = kPlainListCommand;
    argument->clear();
    client.fError = FtpNoErr;
}

bool LaFallbackArmed(const CFtpSession& client) { return EngineAccess::Server(client).showPermissions && client.LaFallback(); }

// Opens the data connection with the command; refused with "-la", once more without.
bool OpenListingData(CFtpSession& client, std::string* command, std::string* argument) {
    for (;;) {
        const bool pret = client.PretProbe() == ZIziClient::kProbeSupported;
        if (client.PrepareDataConnection(command->c_str(), argument->c_str(), pret, 0)) return true;
        client.CloseDataSocket();
        if (!LaFallbackArmed(client)) {
            client.SetLaFallback(false);
            return false;
        }
        DropLaOption(client, command, argument);
    }
}

// The end of a listing's data command: aborted when the user stopped.
bool FinishListingData(ZIziClient& client) {
    const bool stopped = client.UserStopRequest();
    // The rest of a stopped listing is of no use: closing its connection first
    // ends the server's sending at once, so the abort's reply comes without
    // waiting for a listing nobody reads.
    if (stopped) client.CloseDataSocket();
    return client.FinishDataTransferCommand(stopped, stopped ? ZIziClient::kStoppedListRepeat : 0, true);
}

}  // namespace

bool CFtpSession::GetListing(bool fromFile, CFileInfoList* list, std::FILE* file, const char* command,
                             const char* argument) {
    CFileInfoList& target = list ? *list : fListing;
    std::string commandText = command ? command : kPlainListCommand;
    std::string argumentText = argument ? argument : "";
    OfflineCacheService* cache = GetOB();
    // A listing of one named item is no listing of the folder: the folder's cached one stays.
    const bool ofOneItem = !argumentText.empty() && argumentText.front() != '-';
    CListingCopy copy(cache, !fromFile && cache && !ofOneItem ? cache->getTempFileID() : nullptr);
    if (!fromFile && fServer.showPermissions && argumentText.empty() && commandText.find(kLaOption) == std::string::npos)
        argumentText = kLaOption;

    EReadEnd end = EReadEnd::kEndOfData;
    for (;;) {
        if (!fromFile && !OpenListingData(*this, &commandText, &argumentText)) return false;
        int decoded = 0;
        CListingBudget budget = NewListingBudget();
        end = ReadListing(*this, fromFile ? file : nullptr, copy, target, budget, &decoded);
        if (end == EReadEnd::kOversized) {
            if (fromFile) {
                std::fclose(file);  // read only: nothing to lose
            } else {
                // Ended as a stop ends it, so the connection's replies stay in step.
                CloseDataSocket();
                fError = FtpNoErr;
                (void)FinishDataTransferCommand(true, kStoppedListRepeat, true);
            }
            fLaFallback = false;
            FailOversizedListing(budget);
            return false;
        }
        const bool stopped = UserStopRequest();
        // A broken read is neither a listing nor an empty folder.
        if (end == EReadEnd::kFailed || (end == EReadEnd::kInterrupted && !stopped)) {
            if (fromFile) std::fclose(file);  // read only: nothing to lose
            else CloseDataSocket();
            fLaFallback = false;
            if (fError == FtpNoErr) fError = FtpRecvDataErr;
            return false;
        }
        if (decoded > 0 || fromFile) break;
        if (LaFallbackArmed(*this) && !stopped) {
            // The reply to the empty listing is read; its class does not matter.
            (void)FinishListingData(*this);
            DropLaOption(*this, &commandText, &argumentText);
            copy.Restart();
            continue;
        }
        // An empty folder needs the server's word; a stop ends the listing as it stands.
        const bool replied = FinishListingData(*this) && fReply.Class() == 2;
        if (stopped || replied) break;
        fServer.showPermissions = false;
        fLaFallback = false;
        if (fError == FtpNoErr) fError = FtpReplyErr;
        return false;
    }
    fLaFallback = false;
    if (fromFile) {
        std::fclose(file);  // read only: nothing to lose
    } else if (end == EReadEnd::kEndOfData) {
        copy.Confirm();
    }
    const FTIME_T& upTime = fParser.GetUpDirTime();
    if (upTime.year >= 0) target.SetUpDirTime(&upTime);
    return true;
}
