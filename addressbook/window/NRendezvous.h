// The Bonjour window's controller: the hosts announced on the local network
// for one kind of service, chosen in a pop-up (FTP, SFTP and WebDAV servers,
// SMB shares, printers, computers that publish their address book). A double
// click opens an FTP host in quick connect, and hands an SMB share to the
// desktop to mount. No Qt: the window shows Rows() and calls back.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "addressbook/NBonjour.h"

struct SRdvKind {
    int tag;
    const char* type;
    const char* icon;      // the rows' icon, an address-book icon name
    const char* titleKey;  // the pop-up's text
};
// In the pop-up's order.
inline constexpr SRdvKind kRdvKinds[] = {
    {2, "_ftp._tcp.", "ftp", "RdvKindFTP"},         {6, "_sftp-ssh._tcp.", "sftp", "RdvKindSFTP"},
    {7, "_webdav._tcp.", "StdWebDavIcn", "RdvKindWebDAV"}, {1, "_smb._tcp.", "smb", "RdvKindSMB"},
    {4, "_printer._tcp.", "printer", "RdvKindPrinters"}, {5, "_ostrel._tcp.", "PABServer", "RdvKindBooks"},
};
inline constexpr int kRdvFtpTag = 2;
inline constexpr int kRdvBooksTag = 5;
inline constexpr const char* kRdvLastKey = "RdvLast";
// The placeholder row's domain while published books are searched: the
// computer-to-computer login marker, which no Bonjour domain looks like.
inline constexpr const char* kRdvPlaceholderDomain = "m_[R}";

const SRdvKind& RdvKindOfTag(int tag);

struct NRdvRow {
    std::string name;
    std::string domain;
    std::string ipAddr;
    int port = 0;
    bool authorize = false;  // published books: field 3 of the announcement
    bool container = false;  // another computer than this one
    bool enabled = true;
    std::string icon;

    bool IsEqualToServer(const NRdvRow& other) const {
        return ipAddr == other.ipAddr && name == other.name && domain == other.domain;
    }
    bool IsPlaceholder() const { return domain == kRdvPlaceholderDomain; }
};

class NRendezvous : public IBonjourDelegate {
public:
    struct Services {
        std::function<std::unique_ptr<NBonjour>()> makeBonjour;
        // This computer's IPv4 address, dotted.
        std::optional<std::string> myAddress;
        std::function<void(const std::string& address)> openQuickConnect;
        // Hands "smb://address/" to the desktop to mount.
        std::function<void(const std::string& url)> mount;
        // The placeholder row's texts ("PABOther", "AnyAddr").
        std::string otherBookName;
        std::string anyAddress;
    };
    explicit NRendezvous(Services services);
    ~NRendezvous() override;

    // The kind to start with: published books when asked, else the last one.
    static int StartTag(bool publishedBooks, std::optional<int> lastTag);
    // Searches the kind of that tag; the rows are emptied first.
    void ChooseSrv(int tag);
    int Tag() const { return tag_; }
    const std::string& ServiceType() const { return type_; }
    const std::vector<NRdvRow>& Rows() const { return rows_; }
    void DoubleClick(int row);
    // The window closes: the search ends.
    void WindowWillClose();

    // Told after every change of the rows.
    std::function<void()> reload;

    void AddFoundHost(const SFoundHost& host, const std::string& userData) override;

    // The first row of that name (and address) that is not the placeholder.
    std::optional<std::size_t> GetRowIndexNamed(const std::string& name) const;
    std::optional<std::size_t> GetRowIndexNamed(const std::string& name, const std::string& address) const;

private:
    void Reload() {
        if (reload) reload();
    }

    Services services_;
    std::unique_ptr<NBonjour> bonjour_;
    std::vector<NRdvRow> rows_;
    std::string type_;
    int tag_ = 0;
};
