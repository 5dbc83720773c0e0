#include "enginectl/CtlPut.h"

#include <string.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <memory>

#include "engine/FtpClient.h"
#include "engine/FtpErrors.h"
#include "engine/TransferLists.h"
#include "enginectl/CtlOptions.h"
#include "enginectl/CtlSession.h"

namespace enginectl {
namespace {

// The first entry of an upload list names the remote folder; its attribute
// bit says the name is a whole folder (no new name for the item), and its
// size selects the transfer type.
constexpr std::uint32_t kHeaderWholeFolder = 0x100;
// The client stays in the folder it sent to: enginectl ends after the command, and a server may
// take a while to answer the next command after a large upload (vsftpd closes the file first).
constexpr std::uint32_t kHeaderStay = 0x40;
// Binary: the server's copies are the local bytes.
constexpr std::uint64_t kSelectBinary = 2;

// The local path made absolute, without trailing slashes, so that the
// item's name is its last component; empty with a message when it cannot be read.
std::string LocalItemPath(const std::string& given) {
    struct stat info {};
    if (::stat(given.c_str(), &info) != 0) {
        std::cerr << "enginectl: put: cannot read \"" << given << "\": " << strerror(errno) << "\n";
        return {};
    }
    std::error_code error;
    std::string path = std::filesystem::absolute(given, error).lexically_normal().string();
    if (error) {
        std::cerr << "enginectl: put: no absolute path for \"" << given << "\": " << error.message() << "\n";
        return {};
    }
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// One list entry for a local item, as the window makes it from a dropped item.
FileInfoClass* LocalEntry(const std::string& path) {
    const plat::FSSpec spec{1, path};
    auto entry = std::make_unique<FileInfoClass>(&spec, "", 0, 0, static_cast<const plat::UTCDateTime*>(nullptr),
                                                 nullptr, 0);
    XString name;
    if (!entry->ResolveFSSpec(&name, kSizeDataLogical)) {
        std::cerr << "enginectl: put: cannot read \"" << path << "\"\n";
        return nullptr;
    }
    entry->name = name;
    // A name that is not UTF-8 has no display name; the engine then sends the name itself.
    if (const auto shown = plat::UString::FromUTF8(name.str())) entry->displayName = CString(*shown);
    return entry.release();
}

}  // namespace

int PutItems(CEngineSession& session, const std::vector<std::string>& localPaths,
             const std::string& remoteFolder, bool move) {
    CFileInfoList list;
    auto* header = new FileInfoClass();
    header->name = remoteFolder.c_str();
    header->attributes = kHeaderWholeFolder | kHeaderStay | (move ? transferlist::upload::kHeaderMove : 0u);
    header->size = kSelectBinary;
    list.Add(header);
    for (const std::string& given : localPaths) {
        const std::string path = LocalItemPath(given);
        FileInfoClass* entry = path.empty() ? nullptr : LocalEntry(path);
        if (!entry) return kExitUsage;
        list.Add(entry);
    }
    return session.Run(cmdPutFiles, &list);
}

}  // namespace enginectl
