// A protocol's session as a location: every primitive is the protocol's own
// (TransferProtocol and the client's listing), so FTP, SFTP, WebDAV and S3
// are locations without a line of their own.
#pragma once

#include "engine/Location.h"

// A forward declaration is enough here, since the header only stores and returns a reference.
class ZIziClient;

// A thin, short-lived view of a client, as when RemoveFullDirectory builds one on the stack for a
// single walk. Two locations on the same client share its folder, error and transfer, so they are
// not independent sessions.
class CProtocolLocation : public CLocation {
public:
    explicit CProtocolLocation(ZIziClient& client) : c(client) {}

    ZIziClient& Client() { return c; }

    SFeatures Features() const override;
    bool Here(XString& folder) override;
    bool Enter(const XString& folder) override;
    bool Up() override;
    XString Known() const override;
    // Empty when the name is relative and no current folder is known.
    std::string PathOf(const XString& name) const override;
    bool List(CFileInfoList& list, const SListing& how) override;
    bool Stat(const XString& name, FileInfoClass& entry) override;
    bool MakeFolder(const XString& name) override;
    bool RemoveFolder(const XString& name) override;
    bool Delete(const XString& name) override;
    bool Rename(const XString& from, const XString& to, bool isFolder) override;
    // Always false, with FtpInitErr as the error, in line with settableTimes in Features().
    bool SetTime(const XString& name, std::int64_t unixSeconds) override;
    bool SetMode(const XString& name, unsigned mode) override;
    // The data may begin elsewhere than at the offset asked for; `start`, which may be null, tells
    // where.
    bool OpenRead(const XString& name, std::uint64_t offset, std::uint64_t* start) override;
    int ReadBlock(char* buffer, int capacity) override;
    bool EndRead(bool whole) override;
    bool OpenWrite(const XString& name, std::uint64_t offset, std::uint64_t* start) override;
    bool OpenWriteOf(const XString& name, std::uint64_t size, std::uint64_t* start) override;
    int WriteBlock(const char* data, int length) override;
    bool EndWrite(bool whole) override;
    ZOvaError Error() const override;
    void SetError(ZOvaError error) override;
    bool Stopped() override;
    std::vector<std::string>& WalkPath() override;
    void Warn(const char* line) override;
    void ShowItem(const FileInfoClass& entry) override;

private:
    // Not owned: the client must outlive this object.
    ZIziClient& c;
};
