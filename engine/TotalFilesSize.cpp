// The size pass before a transfer (GetTotalFilesSize): the bytes and the
// files of a remote list, folders counted through their listings (the one
// folder walk); each folder of the list is given its own total as its size.
// The comparison with a local folder for synchronisation is the
// synchronisation's own walk (transfer/FolderComparison): in that mode the
// pass counts like a plain one. A size shown to the user (a folder's size,
// Get Info) counts each file once by its path on the server: a link and
// what it leads to are one file, and a link adds no bytes of its own; names
// of one file (hard links) add its bytes once where the listing tells.
#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/EngineAccess.h"
#include "engine/FolderWalk.h"
#include "engine/FtpClient.h"
#include "engine/ProtocolLocation.h"

namespace {

using EStep = CFolderWalk::EStep;

// "/a/./b/../c//d" as "/a/c/d": the path a link's target names, without asking the server.
std::string LexicalPath(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        const std::string part = path.substr(at, end - at);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string out;
    for (const std::string& part : parts) out += "/" + part;
    return out.empty() ? "/" : out;
}

class CSizePass final : public CFolderWalk::CVisitor {
public:
    // `inside`: the list is what a folder of the selection holds, so its links are below the top.
    CSizePass(ZIziClient& client, bool eachFileOnce, bool inside)
        : c(client), fEachOnce(eachFileOnce), fInside(inside) {}
    void SetWalk(const CFolderWalk* walk) { fWalk = walk; }

    unsigned long long Total() const { return fTotal; }

    CLocation::SListing Listing() const override {
        CLocation::SListing how;
        how.hidden = kSwitchFromPrefs;
        how.resolve = c.Prefs().followLinks ? kSwitchOn : kSwitchOff;
        how.cached = true;
        return how;
    }

    // A stop ends the count as incomplete and leaves the error to the transfer that follows.
    bool MeetsStopItself() const override { return true; }

    EStep File(FileInfoClass& entry, int depth) override {
        if (c.UserStopRequest()) return EStep::kStop;
        const bool isLink = (entry.attributes & kFileAttrLink) != 0;
        // Below the top a link counts only when links are followed, and a link to a folder never:
        // it could loop.
        if (isLink && (depth > 0 || fInside) && (!c.Prefs().followLinks || (entry.attributes & kFileAttrFolder)))
            return EStep::kPassed;
        std::uint64_t bytes = entry.size;
        if (fEachOnce) {
            const std::optional<std::uint64_t> once = CountedOnce(entry, isLink);
            if (!once) return EStep::kPassed;
            bytes = *once;
        }
        fTotal += bytes;
        ++EngineAccess::Count(c).fileCounter;
        ++EngineAccess::Count(c).filesFound;
        return EStep::kDone;
    }

    EStep Folder(FileInfoClass& entry, int depth) override {
        if (c.UserStopRequest()) return EStep::kStop;
        // The walk enters links to folders at its top; inside a folder they could loop.
        if (fInside && (entry.attributes & kFileAttrLink)) return EStep::kPassed;
        if (fEachOnce && (entry.attributes & kFileAttrLink)) {
            // Some servers name a folder entered through a link by the link's path: its files
            // then count by the path the link leads to.
            std::string path;
            bool leadsToFolder = false;
            if (KnownFolder() && c.LinkTargetPath(entry, Here(), path, leadsToFolder)) {
                if (fListed.count(path) != 0) return EStep::kPassed;
                fEntering = path;
            }
        }
        if (depth == 0) fTopStart = fTotal;
        return EStep::kEnter;
    }

    // A link the user chose may lead to a folder the listing did not mark.
    bool TriesTopLinksAsFolders() const override { return fEachOnce && !fInside; }

    EStep Refused(FileInfoClass& entry, int depth) override {
        // A folder that cannot be entered is asked about when the transfer gets there.
        const bool lost = c.fError == FtpSendErr || c.fError == FtpRecvErr || c.fError == FtpClosedErr;
        if (lost) return EStep::kStop;
        c.fError = FtpNoErr;
        fEntering.clear();
        // A chosen link that is no folder leads to a file.
        if (TriesTopLinksAsFolders() && depth == 0 && (entry.attributes & kFileAttrLink)) return File(entry, depth);
        if (depth == 0) entry.size = 0;
        return EStep::kSkipped;
    }

    bool Listed(CFileInfoList& list, const XString& folder, int) override {
        // A folder reached a second time (through a link, or chosen beside one) holds nothing new.
        const std::string entering = std::exchange(fEntering, std::string());
        if (fEachOnce && !folder.IsEmpty()) {
            std::string path = Canonical(folder);
            if (!entering.empty() && entering != path) fAliases.emplace_back(path, entering);
            if (!entering.empty()) path = entering;
            if (!fListed.insert(path).second) {
                list.RemoveAll();
                return true;
            }
        }
        ++EngineAccess::Count(c).folderCounter;
        return true;
    }

    EStep Left(FileInfoClass& entry, int depth, bool walked, bool) override {
        fEntering.clear();
        // A folder of the list carries what it holds: the window's size
        // notice and the queue row of a folder read it from the entry.
        if (depth == 0) entry.size = fTotal - fTopStart;
        return walked ? EStep::kDone : EStep::kStop;
    }

private:
    bool KnownFolder() const { return fWalk && !fWalk->Folder().IsEmpty(); }
    // The working folder by the path its files count under.
    XString Here() const { return XString(Canonical(fWalk->Folder()).c_str()); }

    std::string Canonical(const XString& folder) const {
        const std::string path = LexicalPath(folder.str());
        for (const auto& [named, real] : fAliases) {
            const bool below = path.size() > named.size() && path.compare(0, named.size(), named) == 0 &&
                               path[named.size()] == '/';
            if (path == named) return real;
            if (below) return real + path.substr(named.size());
        }
        return path;
    }

    // The bytes a file adds when each file counts once: none when it was counted already (by
    // its own name or through a link); a link adds what it leads to, not its own bytes.
    std::optional<std::uint64_t> CountedOnce(const FileInfoClass& entry, bool isLink) {
        const XString folder = KnownFolder() ? Here() : XString();
        std::string path;
        bool leadsToFolder = false;
        if (isLink && !c.LinkTargetPath(entry, folder, path, leadsToFolder)) path.clear();
        // A folder's own size is no file's: folders are counted through their listings.
        if (leadsToFolder) return std::nullopt;
        if (!isLink && !folder.IsEmpty()) path = LexicalPath(folder.str() + "/" + entry.name.str());
        // A path that cannot be known counts as a file of its own.
        if (!path.empty() && fCounted.count(path) != 0) return std::nullopt;
        if (!isLink && !FirstNameOfItsFile(entry)) {
            if (!path.empty()) fCounted.insert(path);
            return std::nullopt;
        }
        unsigned long long bytes = entry.size;
        if (isLink && !c.GetSizeKeepingType(entry.name.c_str(), bytes)) {
            // A link that leads nowhere holds nothing.
            c.fError = FtpNoErr;
            return std::nullopt;
        }
        if (!path.empty()) fCounted.insert(path);
        return bytes;
    }

    // Whether this name adds its file's bytes. No protocol here names the file behind a name:
    // FTP's listings and SFTP's version 3 attributes give no file number, WebDAV and S3 not even
    // a link count (there every name counts). Where the listing gives the count, names that agree
    // in all it shows of them (size, time, mode, owner, group, count) are taken as names of one
    // file, and as many of them as the count says share its bytes. Separate files alike in all of
    // that, each of several names, cannot be told apart from a listing and count as one.
    bool FirstNameOfItsFile(const FileInfoClass& entry) {
        if (entry.linkCount < 2) return true;
        const plat::UTCDateTime& t = entry.modTime;
        std::string key = std::to_string(entry.size) + '/' + std::to_string(t.highSeconds) + '/' +
                          std::to_string(t.lowSeconds) + '/' + std::to_string(t.fraction) + '/' +
                          std::to_string(entry.linkCount);
        for (const CListedText* text : {&entry.permissions, &entry.user, &entry.group}) {
            key += '\0';
            key += text->View();
        }
        std::uint32_t& met = fNamesMet[key];
        return met++ % entry.linkCount == 0;
    }

    ZIziClient& c;
    const bool fEachOnce;
    const bool fInside;
    const CFolderWalk* fWalk = nullptr;
    std::unordered_set<std::string> fCounted;
    std::unordered_set<std::string> fListed;
    std::unordered_map<std::string, std::uint32_t> fNamesMet;  // FirstNameOfItsFile's names of one file
    // Folders entered through links: as the server named them there, and the path led to.
    std::vector<std::pair<std::string, std::string>> fAliases;
    std::string fEntering;  // the path the link being entered leads to, when known
    unsigned long long fTotal = 0;
    unsigned long long fTopStart = 0;
};

unsigned long long CountSizes(ZIziClient& client, CFileInfoList* list, int first, bool* complete, bool eachOnce,
                              bool inside) {
    EngineAccess::Count(client).filesFound = 0;
    CSizePass pass(client, eachOnce, inside);
    CProtocolLocation here(client);
    CFolderWalk walk(here, pass);
    pass.SetWalk(&walk);
    const bool whole = list && walk.Walk(*list, first);
    if (complete && !whole) *complete = false;
    return pass.Total();
}

}  // namespace

unsigned long long ZIziClient::GetTotalFilesSize(CFileInfoList* list, int first, bool* complete,
                                                 plat::FSRef* /*localFolder*/, const char* /*folder*/,
                                                 int* /*counters*/, unsigned long long* /*bytes*/) {
    return CountSizes(*this, list, first, complete, false, false);
}

unsigned long long ZIziClient::GetSizeCountingEachFileOnce(CFileInfoList* list, bool* complete, bool inside) {
    return CountSizes(*this, list, 0, complete, true, inside);
}

bool ZIziClient::LinkTargetPath(const FileInfoClass& link, const XString& folder, std::string& path, bool& isFolder) {
    // SIZE refuses a folder: the size that follows tells.
    isFolder = false;
    // A Unix listing names the target after the link's name; it is kept with the entry.
    const plat::Data* target = link.data ? link.data->AsData() : nullptr;
    if (!target || target->empty()) return false;
    const std::string text(target->begin(), target->end());
    if (text.front() != '/' && folder.IsEmpty()) return false;
    path = LexicalPath(text.front() == '/' ? text : folder.str() + "/" + text);
    return true;
}
