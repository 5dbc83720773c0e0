/*
 * Edits one server directly in the address book's store and keeps no copy of the record. A change
 * reads the record through Attributes, alters it, writes it back through SetAttributes or
 * StoreFields and emits changed. fShown holds the field values last handed out as the base
 * StoreFields compares with, and it is dropped when the record changes by another route.
 * BeginSession has to come before the edits that Cancel is meant to undo.
 */
#include "addressbook/window/NServerEditor.h"

#include "addressbook/window/ServerDetailsRules.h"
#include "seams/Strings.h"

namespace {

constexpr const char* kTemplateMark = "%@";

}  // namespace

QString PasswordMessage(const QString& templateText, const QString& password) {
    QString message = templateText;
    const qsizetype at = message.indexOf(QLatin1String(kTemplateMark));
    // Replaces the first mark only, 2 being its length. The inserted password is not searched
    // again, so a "%@" inside it stays as typed.
    if (at >= 0) return message.replace(at, 2, password);
    return message + u' ' + password;
}

NServerEditor::NServerEditor(Services services, QObject* parent)
    : QObject(parent), fServices(std::move(services)), fReachability(this, fServices.reachability) {
    connect(&fReachability, &ReachabilityChecker::lightChanged, this, &NServerEditor::lightChanged);
}

void NServerEditor::SetServer(const std::optional<ABObjectID>& server) {
    // Setting the same server again keeps its remembered address, its shown fields and a running
    // reachability test.
    if (server == fServer) return;
    fServer = server;
    // What was remembered of the other server does not belong to this one.
    fLastAddress.clear();
    fShown.reset();
    fReachability.CancelPending();
    emit changed();
}

// ---- The session

void NServerEditor::BeginSession() {
    if (!InSession()) (void)fServices.db.Store().BeginEditSession();  // without one, edits are plain pending ones
}

bool NServerEditor::InSession() const { return fServices.db.Store().InEditSession(); }

void NServerEditor::Keep() {
    fServices.db.Store().KeepEditSession();
    fShown.reset();
}

void NServerEditor::Cancel() {
    fServices.db.Store().RollbackEditSession();
    // The remembered fields may hold values just undone, so the next comparison has to start from
    // the store.
    fShown.reset();
    emit changed();
}

// ---- The fields

std::optional<SServerAttributes> NServerEditor::Attributes() const {
    return fServer ? fServices.db.Store().ReadServer(*fServer) : std::nullopt;
}

bool NServerEditor::SetAttributes(const SServerAttributes& attributes) {
    // A failed write leaves fShown as it was and sends no signal.
    if (!fServer || !fServices.db.Store().WriteServer(*fServer, attributes)) return false;
    fShown.reset();
    emit changed();
    return true;
}

std::optional<SDetailsFields> NServerEditor::Fields() {
    const std::optional<SServerAttributes> attributes = Attributes();
    if (!attributes) return std::nullopt;
    fShown = FieldsOfServer(*attributes);
    return fShown;
}

bool NServerEditor::StoreFields(const SDetailsFields& edited) {
    const std::optional<SServerAttributes> attributes = Attributes();
    if (!attributes) return false;
    // If Fields was not called since the last reset, the stored record itself is the base of the
    // comparison.
    const SDetailsFields shown = fShown ? *fShown : FieldsOfServer(*attributes);
    // Nothing edited counts as success, without a write or a signal.
    if (edited == shown) return true;
    const SServerAttributes changed = ServerWithFields(*attributes, shown, edited);
    if (!fServices.db.Store().WriteServer(*fServer, changed)) return false;
    // The new base comes from the record as written, not from the edited fields, so the next call
    // compares with what the store holds.
    fShown = FieldsOfServer(changed);
    // The local variable named changed hides the signal, hence the explicit this.
    emit this->changed();
    return true;
}

void NServerEditor::setILastAddress(const std::string& address) {
    fLastAddress = RememberedAddress(fLastAddress, address);
}

void NServerEditor::SetProtocol(std::optional<std::int64_t> chosen) {
    std::optional<SServerAttributes> attributes = Attributes();
    if (!attributes) return;
    if (chosen) {
        attributes->protocol = *chosen;
        const SProtocolFields fields =
            ProtocolChosen(*chosen, {attributes->address.value_or(""), attributes->http.value_or(""), fLastAddress});
        fLastAddress = fields.lastAddress;
        attributes->address = fields.address;
        // Written only when it differs, so a server without an http text keeps none and does not
        // gain an empty one.
        if (fields.http != attributes->http.value_or("")) attributes->http = fields.http;
        // The proxy must not stay on under a protocol that has its control switched off.
        if (DetailControlSwitchedOff(kTagProxy, *chosen)) attributes->proxySet = false;
        SetAttributes(*attributes);
    } else {
        // Nothing was written, but the views still have to fill themselves; in the other branch
        // SetAttributes sends this signal.
        emit changed();
    }
    // Comes after the write, because without an argument the test reads the address from the
    // store, which may now be a preset.
    TestReachability(std::nullopt);
}

void NServerEditor::TestReachability(const std::optional<QString>& address) {
    if (address) return fReachability.TestReachability(*address);
    const std::optional<SServerAttributes> attributes = Attributes();
    if (!attributes) return;
    fReachability.TestReachability(QString::fromStdString(attributes->address.value_or("")));
}

bool NServerEditor::ApplyProxy(const QString& host, const QString& user, const QString& password, int method) {
    std::optional<SServerAttributes> attributes = Attributes();
    if (!attributes ||
        !ApplyProxyTo(*attributes, host.toStdString(), user.toStdString(), password.toStdString(), method))
        return false;
    return SetAttributes(*attributes);
}

void NServerEditor::ApplyAnonymous(const QString& password) {
    // The preference is set even to an empty password; an empty one just stops before the server
    // is touched.
    if (fServices.setAnonymousPassword) fServices.setAnonymousPassword(password);
    if (password.isEmpty()) return;
    std::optional<SServerAttributes> attributes = Attributes();
    // If the password can not be set, the user name is not changed either, so the two never get
    // stored apart.
    if (!attributes || !attributes->SetPlainPassword(password.toStdString())) return;
    attributes->user = kAnonymousUser;
    SetAttributes(*attributes);
}

std::optional<SRemoveAlert> NServerEditor::ShowPassword() const {
    const std::optional<SServerAttributes> attributes = Attributes();
    // A missing authorisation callback counts as a refusal. The question is asked only once there
    // is a record to show.
    if (!attributes || !fServices.isUserAuthorized || !fServices.isUserAuthorized()) return std::nullopt;
    const QString password = QString::fromStdString(attributes->PlainPassword().value_or(""));
    SRemoveAlert shown;
    shown.message = PasswordMessage(fServices.strings.Localized("Password"), password);
    shown.informative = QString::fromStdString(attributes->user.value_or("")) + u'@' +
                        QString::fromStdString(attributes->address.value_or(""));
    shown.cancelButton = fServices.strings.Localized("BtnOK");
    return shown;
}
