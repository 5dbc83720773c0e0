#include "enginectl/CtlGet.h"

#include <iostream>
#include <memory>

#include "engine/FtpClient.h"
#include "enginectl/CtlOptions.h"
#include "enginectl/CtlSession.h"

namespace enginectl {
namespace {

// The first entry of a download list names the local folder: its
// attribute bit says so, and its size is the transfer mode.
constexpr std::uint32_t kHeaderLocalFolder = 0x4;
// Binary: the local copies are the server's bytes.
constexpr std::uint64_t kModeBinary = 2;

void* StringParam(const std::string& text) { return const_cast<char*>(text.c_str()); }

// The listed entry of the item, or, for a name the listing does not show
// (a hidden one, say), an entry of the kind its path says.
FileInfoClass* DownloadEntry(const SRemoteItem& item, const CFileInfoList& listing) {
    if (const FileInfoClass* listed = listing.FileExist(item.name.c_str())) return new FileInfoClass(*listed);
    const std::uint32_t attributes = item.markedFolder ? static_cast<std::uint32_t>(kFileAttrFolder) : 0u;
    return new FileInfoClass(item.name.c_str(), 0, attributes, static_cast<const FTIME_T*>(nullptr), nullptr,
                             nullptr, nullptr);
}

int GetOne(CEngineSession& session, const SRemoteItem& item, const std::string& localFolder) {
    if (const int status = session.Run(cmdList, StringParam(""))) return status;
    CFileInfoList list = DownloadList(localFolder, DownloadEntry(item, session.Result().listing));
    return session.Run(cmdGetFiles, &list);
}

}  // namespace

CFileInfoList DownloadList(const std::string& localFolder, FileInfoClass* entry) {
    CFileInfoList list;
    auto* header = new FileInfoClass();
    const plat::FSSpec spec{1, localFolder};
    header->SetInfo(&spec);
    header->attributes = kHeaderLocalFolder;
    header->size = kModeBinary;
    list.Add(header);
    list.Add(entry);
    return list;
}

bool SplitRemotePath(const std::string& path, SRemoteItem* item) {
    std::string bare = path;
    item->markedFolder = false;
    while (bare.size() > 1 && bare.back() == '/') {
        bare.pop_back();
        item->markedFolder = true;
    }
    const std::size_t slash = bare.rfind('/');
    item->name = slash == std::string::npos ? bare : bare.substr(slash + 1);
    item->folder = slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : bare.substr(0, slash);
    // "." and ".." name no item of their folder: the walk would skip them.
    return !item->name.empty() && item->name != "." && item->name != "..";
}

int GetItems(CEngineSession& session, const std::vector<std::string>& remotePaths,
             const std::string& localFolder) {
    if (const int status = session.Run(cmdPwd, nullptr)) return status;
    const std::string start = session.Result().resultText.str();
    for (const std::string& path : remotePaths) {
        SRemoteItem item;
        if (!SplitRemotePath(path, &item)) {
            std::cerr << "enginectl: get: \"" << path << "\" names no file or folder\n";
            return kExitUsage;
        }
        if (!item.folder.empty())
            if (const int status = session.Run(cmdCwd, StringParam(item.folder))) return status;
        if (const int status = GetOne(session, item, localFolder)) return status;
        if (!item.folder.empty())
            if (const int status = session.Run(cmdCwd, StringParam(start))) return status;
    }
    return kExitSuccess;
}

}  // namespace enginectl
