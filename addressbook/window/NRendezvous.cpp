/*
 * Keeps the rows for one service type at a time and acts on double clicks. ChooseSrv sets the type
 * and tag, empties the rows and restarts the search; hosts then come in through AddFoundHost,
 * which adds, replaces or erases a row according to that type. The window is told through the
 * reload callback, which may be unset.
 */
#include "addressbook/window/NRendezvous.h"

#include <algorithm>

#include "addressbook/RendezvousRecord.h"

// An unknown tag gives the first kind, FTP, so the reference is always valid.
const SRdvKind& RdvKindOfTag(int tag) {
    for (const SRdvKind& kind : kRdvKinds)
        if (kind.tag == tag) return kind;
    return kRdvKinds[0];
}

NRendezvous::NRendezvous(Services services) : services_(std::move(services)) {
    if (services_.makeBonjour) bonjour_ = services_.makeBonjour();
    if (bonjour_) bonjour_->SetDelegate(this);
}

NRendezvous::~NRendezvous() {
    // Done while the rows still exist: members are destroyed in reverse order, so rows_ would go
    // before bonjour_.
    if (bonjour_) bonjour_->Terminate();
}

int NRendezvous::StartTag(bool publishedBooks, std::optional<int> lastTag) {
    if (publishedBooks) return kRdvBooksTag;
    // A remembered tag counts only if the table still has it; 3, for example, matches no kind and
    // gives FTP.
    if (lastTag)
        for (const SRdvKind& kind : kRdvKinds)
            if (kind.tag == *lastTag) return kind.tag;
    return kRdvFtpTag;
}

void NRendezvous::ChooseSrv(int tag) {
    const SRdvKind& kind = RdvKindOfTag(tag);
    // Takes the tag from the kind found, not from the argument, so tag_ and type_ agree even after
    // an unknown tag.
    tag_ = kind.tag;
    type_ = kind.type;
    rows_.clear();
    if (type_ == kPublishedBookServiceType) {
        NRdvRow placeholder;
        placeholder.name = services_.otherBookName;
        placeholder.domain = kRdvPlaceholderDomain;
        placeholder.ipAddr = services_.anyAddress;
        placeholder.icon = "ablan";
        rows_.push_back(placeholder);
    }
    // Shows the emptied list before the new search can deliver hosts.
    Reload();
    if (bonjour_) {
        bonjour_->Stop();
        bonjour_->SearchForServicesOfType(type_, "RDV");
    }
}

void NRendezvous::WindowWillClose() {
    if (bonjour_) bonjour_->Stop();
}

// Skipping the placeholder keeps a removal from erasing it when a host happens to bear the same
// name.
std::optional<std::size_t> NRendezvous::GetRowIndexNamed(const std::string& name) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].name == name && !rows_[i].IsPlaceholder()) return i;
    return std::nullopt;
}

std::optional<std::size_t> NRendezvous::GetRowIndexNamed(const std::string& name, const std::string& address) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].name == name && rows_[i].ipAddr == address && !rows_[i].IsPlaceholder()) return i;
    return std::nullopt;
}

void NRendezvous::AddFoundHost(const SFoundHost& host, const std::string&) {
    if (host.IsRemoval()) {
        if (const std::optional<std::size_t> row = GetRowIndexNamed(host.name)) rows_.erase(rows_.begin() + *row);
        Reload();
        return;
    }
    // Only resolved hosts are listed: a row shows its address.
    if (!host.addr) return;
    const bool books = type_ == kPublishedBookServiceType;
    NRdvRow row;
    row.name = host.name;
    row.domain = host.doma;
    row.ipAddr = *host.addr;
    if (books) {
        const int port = GetRdvParam(host.spec, 2);
        if (port == 0) {
            // The host no longer serves files.
            if (const std::optional<std::size_t> found = GetRowIndexNamed(host.name, row.ipAddr)) {
                rows_.erase(rows_.begin() + *found);
                Reload();
            }
            return;
        }
        // Keeps the low 16 bits, the range of a port: 65557 becomes 21.
        row.port = port & 0xFFFF;
        row.authorize = GetRdvParam(host.spec, 3) != 0;
    } else {
        row.port = host.port.value_or(0);
    }
    row.icon = RdvKindOfTag(tag_).icon;
    // While this computer's own address is unknown, every host counts as another computer.
    row.container = !services_.myAddress || row.ipAddr != *services_.myAddress;
    // A host announced again with the same name, address and domain replaces its row, which brings
    // the port up to date without a duplicate.
    const auto same = std::find_if(rows_.begin(), rows_.end(), [&](const NRdvRow& r) { return r.IsEqualToServer(row); });
    if (same == rows_.end()) {
        // With rows A and placeholder, B is added third and then swapped to give A, B,
        // placeholder.
        rows_.push_back(row);
        // The placeholder stays last.
        if (books && rows_.size() >= 2) std::iter_swap(rows_.end() - 1, rows_.end() - 2);
    } else {
        *same = row;
    }
    Reload();
}

void NRendezvous::DoubleClick(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= rows_.size()) return;
    const NRdvRow& row = rows_[static_cast<std::size_t>(index)];
    if (!row.enabled || row.ipAddr.empty()) return;
    // For the other kinds, published books and their placeholder included, a double click does
    // nothing.
    if (type_ == "_ftp._tcp.") {
        if (services_.openQuickConnect) services_.openQuickConnect(row.ipAddr);
    } else if (type_ == "_smb._tcp.") {
        if (services_.mount) services_.mount("smb://" + row.ipAddr + "/");
    }
}
