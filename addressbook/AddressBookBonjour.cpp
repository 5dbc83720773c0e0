// The computed groups of the address book: local favourites, Bonjour FTP
// hosts and the computers that publish their address books.
#include <arpa/inet.h>

#include <algorithm>

#include "addressbook/AddressBookDB.h"
#include "addressbook/RendezvousRecord.h"

namespace {

// Adds the record unless one of the same name is there (records match by name).
void AddByName(std::vector<NServerNode1>& nodes, NServerNode1 node) {
    if (std::find(nodes.begin(), nodes.end(), node) == nodes.end()) nodes.push_back(std::move(node));
}

void RemoveByName(std::vector<NServerNode1>& nodes, const std::string& name) {
    NServerNode1 probe;
    probe.setName(name);
    nodes.erase(std::remove(nodes.begin(), nodes.end(), probe), nodes.end());
}

}  // namespace

// Other groups, like one that cannot be read, give an empty list, even Local Network, whose hosts
// come from PABNodes.
std::vector<NServerNode1> CAddressBookDB::ChildrenForGroup(const ABObjectID& group) {
    std::optional<SGroupAttributes> attributes = store_.ReadGroup(group);
    if (!attributes) return {};
    if (attributes->sortIndex == kGroupLocalFavorites) return FavoriteItemsSet();
    if (attributes->sortIndex == kGroupBonjour) return bonjourNodes_;
    return {};
}

std::vector<NServerNode1> CAddressBookDB::FavoriteItemsSet() {
    std::vector<NServerNode1> favorites;
    if (!services_.favoritesMenu) return favorites;
    std::int64_t order = 0;
    for (const SFavoriteMenuItem& item : services_.favoritesMenu()) {
        if (!item.spec) continue;
        plat::FSSpec spec = *item.spec;
        // A side-bar item comes without a volume and carries its index in the tag: 1003 asks
        // sideBarPlace for index 3. When no place comes back the item is left out.
        if (spec.volume == 0 && item.tag > kSideBarTagBase) {
            std::optional<plat::FSSpec> place =
                services_.sideBarPlace ? services_.sideBarPlace(item.tag - kSideBarTagBase) : std::nullopt;
            if (!place) continue;
            spec = *place;
            if (services_.refreshSideBar) services_.refreshSideBar();
        }
        NServerNode1 node;
        node.setName(item.title);
        node.setAddress(spec.path);
        node.Attributes().proxy = item.tag;
        node.Attributes().protocol = kProtocolLocalFavorite;
        // Counted before duplicates are dropped, so the order rises but may have gaps: titles A,
        // A, B leave A with 0 and B with 2.
        node.Attributes().encoding = order++;
        AddByName(favorites, std::move(node));
    }
    return favorites;
}

// Gives null when no discovery system can be had, which the callers keep as "not searching". The
// delegate is set before the search begins, so a host found at once has somewhere to go.
std::unique_ptr<NBonjour> CAddressBookDB::NewSearch(const char* type, const char* userData) {
    if (!services_.makeDiscovery) return nullptr;
    std::unique_ptr<IServiceDiscovery> discovery = services_.makeDiscovery();
    if (!discovery) return nullptr;
    auto search = std::make_unique<NBonjour>(std::move(discovery));
    search->SetDelegate(this);
    search->SearchForServicesOfType(type, userData);
    return search;
}

void CAddressBookDB::StartRdv() {
    StopRdv();
    bonjour_ = NewSearch(kFtpServiceType, kBonjourHostsUserData);
}

void CAddressBookDB::StopRdv() {
    if (!bonjour_) return;
    bonjour_.reset();
    bonjourNodes_.clear();
}

void CAddressBookDB::StartPABRdv() {
    StopPABRdv();
    pabBonjour_ = NewSearch(kPublishedBookServiceType, kPublishedBooksUserData);
}

// Observers hear of the emptied list only when a search was running, so calling this repeatedly
// costs no redraw.
void CAddressBookDB::StopPABRdv() {
    if (!pabBonjour_) return;
    pabBonjour_.reset();
    pabNodes_.clear();
    Tell([&](IAddressBookObserver& o) { o.PublishedBooksChanged(); });
}

// The user data given at the start of a search says which list the host belongs to; anything but
// the mark of the Bonjour hosts is taken as a published book.
void CAddressBookDB::AddFoundHost(const SFoundHost& host, const std::string& userData) {
    if (userData == kBonjourHostsUserData) {
        if (host.IsRemoval()) {
            RemoveByName(bonjourNodes_, host.name);
        } else {
            NServerNode1 node;
            node.setName(host.name);
            node.setAddress(host.addr);
            AddByName(bonjourNodes_, std::move(node));
        }
        Tell([&](IAddressBookObserver& o) { o.GroupChildrenChanged(kGroupBonjour); });
        return;
    }
    if (host.IsRemoval()) {
        RemoveByName(pabNodes_, host.name);
    } else {
        // The own computer is never listed.
        in_addr address{};
        // An address that is missing or is not IPv4 text cannot be compared, so it does not count
        // as the own one.
        const bool parsed = host.addr && inet_pton(AF_INET, host.addr->c_str(), &address) == 1;
        const std::optional<in_addr> mine = services_.myIPAddress ? services_.myIPAddress() : std::nullopt;
        if (parsed && mine && mine->s_addr == address.s_addr) return;
        const int bookPort = GetRdvParam(host.spec, 1);
        const int serverPort = GetRdvParam(host.spec, 2);
        // With neither port announced an earlier entry goes as well; a book port of 0 with a
        // server port of 8021 still lists the host.
        if (bookPort == 0 && serverPort == 0) {
            RemoveByName(pabNodes_, host.name);
        } else {
            NServerNode1 node;
            node.setName(host.name);
            node.setAddress(host.addr);
            node.Attributes().proxy = bookPort;
            node.Attributes().protocol = kProtocolPublishedBookHost;
            // A host seen again (another interface, new ports) keeps one
            // entry, with what it announced last; the book read from it stays
            // only while it is still the same book.
            const NServerNode1* known = PABNode(host.name);
            // known points into pabNodes_, so its children are taken before RemoveByName shifts
            // the elements. With the same address, book port 5000 seen again keeps them; 5001
            // starts without.
            if (known && known->address() == node.address() && known->Attributes().proxy == bookPort)
                node.children = known->children;
            RemoveByName(pabNodes_, host.name);
            pabNodes_.push_back(std::move(node));
        }
    }
    RelinkPABChildren();
    Tell([&](IAddressBookObserver& o) { o.PublishedBooksChanged(); });
}

const NServerNode1* CAddressBookDB::PABNode(const std::string& name) const {
    for (const NServerNode1& node : pabNodes_)
        if (node.name() == name) return &node;
    return nullptr;
}

bool CAddressBookDB::SetPublishedBook(const std::string& hostName, const std::string& address, std::int64_t port,
                                      std::vector<NServerNode1> servers) {
    const auto host = std::find_if(pabNodes_.begin(), pabNodes_.end(),
                                   [&](const NServerNode1& node) { return node.name() == hostName; });
    // Hosts may come and go during the read, so its answer counts only for the address and port it
    // was made with. A host without an address matches an empty text.
    if (host == pabNodes_.end() || host->address().value_or("") != address || host->Attributes().proxy != port)
        return false;
    host->children = std::move(servers);
    RelinkPABChildren();
    Tell([&](IAddressBookObserver& o) { o.PublishedBooksChanged(); });
    return true;
}

// Parents are raw pointers to elements of pabNodes_, which may move when the vector grows or
// shrinks. Code that adds, removes or replaces a host calls this before the observers look.
void CAddressBookDB::RelinkPABChildren() {
    for (NServerNode1& host : pabNodes_) {
        if (!host.children) continue;
        for (NServerNode1& server : *host.children) server.parent = &host;
    }
}
