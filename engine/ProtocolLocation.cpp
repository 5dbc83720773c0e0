/*
 * Turns the location primitives into calls on one protocol client, so that a folder walk can work
 * without knowing the protocol. The location keeps no state of its own: current folder, error and
 * walk path live in the client and are shared with whatever else uses it. A primitive that fails
 * leaves its reason in the client's error, which Error() reads and SetError() replaces. Transfers
 * open, move blocks and end on that same client.
 */
#include "engine/ProtocolLocation.h"

#include <cstdio>

#include "engine/EngineAccess.h"
#include "engine/FtpClient.h"
#include "engine/RemoteOpsSupport.h"

// Starts from the protocol's own features and adjusts them to what this session has learned, so
// the result can change once the restart probe has failed.
CLocation::SFeatures CProtocolLocation::Features() const {
    const TransferProtocol::SFeatures own = c.Features();
    SFeatures features;
    features.serverSideCopy = own.serverSideCopy;
    features.movesFiles = own.movesFiles;
    features.movesFolders = own.movesFolders;
    features.purges = own.removesFolderTrees;
    features.links = own.links;
    features.modes = own.modes;
    features.writesWhole = own.writesWhole;
    features.writesAtOffset = own.writesAtOffset;
    // A server that refused to restart (FTP's REST) sends every file from its start.
    features.readsAtOffset = own.readsAtOffset && EngineAccess::Server(c).restartProbe != ZIziClient::kProbeUnsupported;
    // No protocol's primitives set a time on an item already written.
    features.settableTimes = false;
    return features;
}

bool CProtocolLocation::Here(XString& folder) { return c.Pwd(&folder); }

bool CProtocolLocation::Enter(const XString& folder) { return c.Cwd(folder.c_str()); }

bool CProtocolLocation::Up() { return c.Cdup(); }

// Reads the remembered folder without a Pwd call, unlike Here().
XString CProtocolLocation::Known() const { return EngineAccess::Server(c).currentFolder; }

// An absolute name comes back unchanged. A relative one needs the remembered folder; while that is
// empty the result is empty too, which callers must take as "path unknown".
std::string CProtocolLocation::PathOf(const XString& name) const {
    const ESrvTypes type = EngineAccess::Server(c).pathType;
    if (name.IsAbsolutePath(type)) return name.str();
    if (EngineAccess::Server(c).currentFolder.IsEmpty()) return {};
    // Joined on a copy, because appending changes the string in place and the client's current
    // folder must stay as it is.
    XString joined = EngineAccess::Server(c).currentFolder;
    joined.AppendRemotePathComponent(name.c_str(), type, false);
    return joined.str();
}

bool CProtocolLocation::List(CFileInfoList& list, const SListing& how) {
    return c.DoList(&list, how.hidden, how.links, how.resolve, how.argument, how.cached);
}

bool CProtocolLocation::Stat(const XString& name, FileInfoClass& entry) { return c.GetFileInfo(name.c_str(), entry); }

bool CProtocolLocation::MakeFolder(const XString& name) { return c.Mkd(name.c_str()); }

bool CProtocolLocation::RemoveFolder(const XString& name) { return c.Rmd(name.c_str()); }

bool CProtocolLocation::Delete(const XString& name) { return c.Dele(name.c_str()); }

bool CProtocolLocation::Rename(const XString& from, const XString& to, bool isFolder) {
    return c.RenameItem(from.c_str(), to.c_str(), isFolder);
}

bool CProtocolLocation::SetTime(const XString&, std::int64_t) {
    // Features() says no: a caller that asks anyway learns it cannot.
    c.fError = FtpInitErr;
    return false;
}

bool CProtocolLocation::SetMode(const XString& name, unsigned mode) {
    char text[8];
    // Octal text padded to three digits: a masked value of 420 gives "644", 4 gives "004".
    std::snprintf(text, sizeof text, "%03o", mode & remoteops::kPermissionBits);
    return c.ChangeMode(name.c_str(), text);
}

// The start is reported even when the open fails, so the result must be checked first. The local
// variable is there because std::uint64_t need not be the same type as the client's unsigned long
// long, and a pointer to one would not convert.
bool CProtocolLocation::OpenRead(const XString& name, std::uint64_t offset, std::uint64_t* start) {
    unsigned long long begins = 0;
    const bool opened = c.OpenRead(name.c_str(), offset, false, &begins);
    if (start) *start = begins;
    return opened;
}

int CProtocolLocation::ReadBlock(char* buffer, int capacity) { return c.ReadBlock(buffer, capacity); }

bool CProtocolLocation::EndRead(bool whole) {
    return c.EndRead(whole ? TransferProtocol::EEnd::kWhole : TransferProtocol::EEnd::kAborted);
}

bool CProtocolLocation::OpenWrite(const XString& name, std::uint64_t offset, std::uint64_t* start) {
    unsigned long long begins = 0;
    const bool opened = c.OpenWrite(name.c_str(), offset, false, nullptr, &begins);
    if (start) *start = begins;
    return opened;
}

// Takes the size of the file to come where OpenWrite takes an offset; the start is reported in the
// same way.
bool CProtocolLocation::OpenWriteOf(const XString& name, std::uint64_t size, std::uint64_t* start) {
    unsigned long long begins = 0;
    const bool opened = c.OpenRelayWrite(name.c_str(), size, false, &begins);
    if (start) *start = begins;
    return opened;
}

int CProtocolLocation::WriteBlock(const char* data, int length) { return c.WriteBlock(data, length); }

bool CProtocolLocation::EndWrite(bool whole) {
    return c.EndWrite(whole ? TransferProtocol::EEnd::kWhole : TransferProtocol::EEnd::kAborted);
}

ZOvaError CProtocolLocation::Error() const { return c.fError; }

void CProtocolLocation::SetError(ZOvaError error) { c.fError = error; }

// Not a mere query: a stop that is requested but not yet noticed is recorded as FtpUserErr. An
// error already set is kept, so the earlier failure remains the one reported.
bool CProtocolLocation::Stopped() {
    if (c.UserStop()) return true;
    if (!c.UserStopRequest()) return false;
    // Asked for, not yet met by a wait: the walk ends here with the user's stop.
    if (c.fError == FtpNoErr) c.fError = FtpUserErr;
    return true;
}

// Hands out the client's own vector, so changes made through it outlast this location.
std::vector<std::string>& CProtocolLocation::WalkPath() { return c.fRemoteWalkPath; }

void CProtocolLocation::Warn(const char* line) { c.SendToTranscript(line, kRTFWarning); }

void CProtocolLocation::ShowItem(const FileInfoClass& entry) { remoteops::SendCurrentName(c, entry); }
