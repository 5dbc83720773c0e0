/*
 * Holds a group's servers as rows in memory, lets one be selected and edited, and writes changed
 * rows to the store on OK. InitControllers has to run after construction, because the constructor
 * selects nothing and the setters do nothing without a selection. Setters reach their row through
 * SelectedRow and flag it through Edited, and WriteRows later goes by that flag. Bonjour hosts
 * arrive through AddFoundHost in a list of their own, and RdvChosen turns one of them into a new
 * selected row.
 */
#include "addressbook/window/NQuickConn.h"

#include <algorithm>

#include "addressbook/window/QuickConnectRules.h"
#include "addressbook/window/ServerDetailsRules.h"
#include "seams/SettingsStore.h"

NQuickConn::NQuickConn(Services services, QObject* parent) : QObject(parent), fServices(std::move(services)) {
    // The group's servers, oldest first.
    if (const std::optional<ABObjectID> group = fServices.db.GetEntryFromTable(kGroupQuickConnect)) {
        for (const ABObjectID& id : fServices.db.Store().ServersOf(*group)) {
            std::optional<SServerAttributes> server = fServices.db.Store().ReadServer(id);
            if (!server) continue;
            // The clear password sits beside the record, not in it; WriteRows puts it back with
            // SetPlainPassword before storing.
            SRow row{id, *server, server->PlainPassword().value_or(std::string()), false};
            fRows.push_back(std::move(row));
        }
    }
    // A server without a date counts as 0 seconds, and the stable sort leaves servers with equal
    // dates in the order the store gave them.
    std::stable_sort(fRows.begin(), fRows.end(), [](const SRow& a, const SRow& b) {
        return a.server.date.value_or(plat::Date{}).seconds < b.server.date.value_or(plat::Date{}).seconds;
    });
}

// The discovery has this object as its delegate, so it is ended before the members are destroyed.
NQuickConn::~NQuickConn() { StopRdv(); }

const NQuickConn::SRow* NQuickConn::Selected() const {
    // Only the upper bound is checked here, as Select, the one place that sets fSelection, refuses
    // negative indexes. The pointer goes into fRows and is no longer valid once NewServer adds a
    // row.
    return fSelection && *fSelection < int(fRows.size()) ? &fRows[*fSelection] : nullptr;
}

NQuickConn::SRow* NQuickConn::SelectedRow() { return const_cast<SRow*>(std::as_const(*this).Selected()); }

void NQuickConn::InitControllers() {
    if (fRows.empty()) {
        NewServer();
        return;
    }
    // The setting holds a row position, checked against the rows before it is narrowed to int.
    // With three rows, a stored 2 selects the last one, while 3 or -1 falls back to row 0.
    const std::int64_t stored = fServices.settings.integerValue(kQuickSelectionKey, 0);
    Select(stored >= 0 && stored < std::int64_t(fRows.size()) ? int(stored) : 0);
}

// An index out of range changes nothing: the old selection and its remembered address stay, and no
// signal goes out.
void NQuickConn::Select(int index) {
    if (index < 0 || index >= int(fRows.size())) return;
    fSelection = index;
    // A newly chosen server starts without a remembered address.
    fLastAddress.clear();
    emit selectionChanged();
}

void NQuickConn::NewServer(const std::optional<std::string>& address) {
    SRow row;
    row.server = SServerAttributes::Inserted(fServices.now());
    row.server.name = "";
    if (address) row.server.address = *address;
    // Flagged from the start, so that WriteRows considers the row even if no setter touches it
    // afterwards.
    row.changed = true;
    fRows.push_back(std::move(row));
    // Views hear of the new row before it is selected, so the selection they are told of already
    // exists for them.
    emit rowsChanged();
    Select(int(fRows.size()) - 1);
}

void NQuickConn::SetAddr(const std::string& address) {
    // This comes first because it selects the new row, and ProtocolSet works on whichever row is
    // selected.
    NewServer(address);
    ProtocolSet(QuickConnectProtocols().front());
}

void NQuickConn::Edited() {
    if (SRow* row = SelectedRow()) row->changed = true;
}

void NQuickConn::SetAddress(const std::string& address) {
    SRow* row = SelectedRow();
    // An absent address equals an empty one, so an untouched empty field does not flag the row.
    // SetUser and SetRemoteFolder compare in the same way.
    if (!row || row->server.address.value_or("") == address) return;
    row->server.address = address;
    Edited();
}

void NQuickConn::SetUser(const std::string& user) {
    SRow* row = SelectedRow();
    if (!row || row->server.user.value_or("") == user) return;
    row->server.user = user;
    Edited();
}

void NQuickConn::SetPassword(const std::string& password) {
    SRow* row = SelectedRow();
    if (!row || row->password == password) return;
    row->password = password;
    Edited();
}

void NQuickConn::SetRemoteFolder(const std::string& folder) {
    SRow* row = SelectedRow();
    if (!row || row->server.rfolder.value_or("") == folder) return;
    row->server.rfolder = folder;
    Edited();
}

void NQuickConn::SetPassive(bool passive) {
    SRow* row = SelectedRow();
    if (!row || row->server.passive == passive) return;
    row->server.passive = passive;
    Edited();
}

void NQuickConn::SetProxy(bool on) {
    SRow* row = SelectedRow();
    if (!row || row->server.proxySet == on) return;
    row->server.proxySet = on;
    Edited();
}

bool NQuickConn::ApplyProxy(const std::string& host, const std::string& user, const std::string& password,
                            int method) {
    SRow* row = SelectedRow();
    // When ApplyProxyTo refuses the values, the row is not flagged and the caller gets false.
    if (!row || !ApplyProxyTo(row->server, host, user, password, method)) return false;
    Edited();
    return true;
}

void NQuickConn::ProtocolSet(std::int64_t protocol) {
    SRow* row = SelectedRow();
    if (!row) return;
    // ProtocolChosen works on the address, the http text and the remembered address as one set, so
    // all three are taken back from its answer together.
    SProtocolFields fields{row->server.address.value_or(""), row->server.http.value_or(""), fLastAddress};
    fields = ProtocolChosen(protocol, fields);
    fLastAddress = fields.lastAddress;
    row->server.address = fields.address;
    row->server.http = fields.http;
    row->server.protocol = protocol;
    // A protocol whose controls offer no proxy must not keep the switch on from the protocol
    // before it.
    if (!QuickControlsFor(protocol).proxyEnabled) row->server.proxySet = false;
    Edited();
    emit selectionChanged();
}

// ---- Bonjour

void NQuickConn::StartRdv() {
    if (fBonjour || !fServices.makeDiscovery) return;
    std::unique_ptr<IServiceDiscovery> discovery = fServices.makeDiscovery();
    if (!discovery) return;
    fBonjour = std::make_unique<NBonjour>(std::move(discovery));
    // The delegate is set before the search starts, so that even the first host found has a
    // receiver.
    fBonjour->SetDelegate(this);
    fBonjour->SearchForServicesOfType(kFtpServiceType);
}

void NQuickConn::StopRdv() {
    // Does nothing when no search runs, so both the destructor and the sheet can call it. Entries
    // already found stay in fRdv.
    if (!fBonjour) return;
    fBonjour->Terminate();
    fBonjour.reset();
}

void NQuickConn::AddFoundHost(const SFoundHost& host, const std::string&) {
    if (host.IsRemoval()) {
        // A removal is matched by name alone and takes out the first such entry; an unknown name
        // ends here without a signal.
        const auto gone = std::find_if(fRdv.begin(), fRdv.end(), [&](const SRdvItem& item) { return item.name == host.name; });
        if (gone == fRdv.end()) return;
        fRdv.erase(gone);
    } else {
        fRdv.push_back({host.name + "@" + host.addr.value_or(""), host.name});
    }
    emit rdvChanged();
}

void NQuickConn::RdvChosen(int index) {
    if (index < 0 || index >= int(fRdv.size())) return;
    const std::string& title = fRdv[index].title;
    SetAddr(title.substr(title.rfind('@') + 1));
}

// ---- The end

bool NQuickConn::WriteRows() {
    CAddressBookDB& db = fServices.db;
    // Lives until the method returns, so it spans the QuickSave below as well as the row writes.
    CBookmarksStore::OutsideEditSession outside(db.Store());
    const std::optional<ABObjectID> group = db.GetEntryFromTable(kGroupQuickConnect);
    if (!group) return false;
    // A row that fails only clears this flag; the remaining rows are still tried.
    bool written = true;
    for (std::size_t index = 0; index < fRows.size(); ++index) {
        SRow& row = fRows[index];
        if (!row.changed) continue;
        // A stored server is rewritten only when it is the one connected to.
        if (row.stored && (!fSelection || std::size_t(*fSelection) != index)) continue;
        // A new server left without an address is not kept.
        if (!row.stored && row.server.address.value_or("").empty()) continue;
        if (!row.server.SetPlainPassword(row.password)) written = false;
        // The id of the inserted server is kept in the row, so a later write updates that server
        // and does not insert a second one.
        if (!row.stored) row.stored = db.Store().InsertServer(*group, row.server);
        else if (!db.Store().WriteServer(*row.stored, row.server)) written = false;
        if (!row.stored) written = false;
        row.changed = false;
    }
    // Saves even after a failed row, so the rows that did get written reach the file; the result
    // is true only if both went well.
    const bool saved = db.QuickSave();
    return written && saved;
}

bool NQuickConn::ButtonPressed(bool ok, bool newTab) {
    fOK = ok;
    fNewTab = ok && newTab;
    if (!ok) return true;
    const bool saved = WriteRows();
    // Has to follow WriteRows, which gives a new row its id. A new row without an address still
    // has none, so neither the record nor the remembered selection is set for it.
    if (const SRow* row = Selected(); row && row->stored) {
        SServerConversion conversion = fServices.db.CServerInfoOfOryginal(row->stored);
        if (conversion.CanConnect()) fServerInfo = conversion.record;
        fServices.settings.setValue(kQuickSelectionKey, plat::Value(std::int64_t(*fSelection)));
    }
    // The address book's tables show the new servers.
    fServices.db.TellChildrenChanged(kGroupQuickConnect);
    return saved;
}
