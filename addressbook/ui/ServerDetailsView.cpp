/*
 * Edits one server of the address book on three tabs, working on the book's NServerEditor. Refresh
 * copies the editor's fields into the widgets, and Store reads the widgets back as one whole set
 * of fields. The flag fLoading is shared by both directions: while it is set, signals from widgets
 * being filled do not store, and changes reported during a store do not refill the fields.
 * ApplyRules then enables controls and words labels for the protocol. The constructor does not
 * load a server; the fields are filled by Refresh, either called directly or when the editor
 * reports a change.
 */
#include "addressbook/ui/ServerDetailsView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "addressbook/ui/ABIconImages.h"
#include "addressbook/ui/ABIconProxy.h"
#include "addressbook/ui/NAnonymous.h"
#include "addressbook/window/ABIcons.h"
#include "addressbook/window/NNewAddrBook.h"
#include "core/ProtocolFacts.h"
#include "seams/Strings.h"
#include "platform/Encoding.h"
#include "controls/ImageAndTextCell.h"
#include "services/ui/NFormatedTextField.h"
#include "services/ui/NProxy.h"
#include "services/ui/SheetRunner.h"

namespace {

// The server types by their stored number (0 undetermined, 1 Unix, ...).
constexpr const char* kServerTypes[] = {"ABTypeAuto", "ABTypeUnix", "ABTypeDOS", "ABTypeVMS", "ABTypeOther"};
// Written in octal like the text of the field it limits: 777 there is 511 in decimal.
constexpr int kPermissionsMax = 0777;
// Must match the order of the addTab calls in Build, where the favourites are added third.
constexpr int kFavoritesTab = 2;
// The codes that editFinished carries, so its receiver can tell OK from Cancel.
constexpr int kOK = 2;
constexpr int kCancel = 3;

QString Text(const std::string& text) { return QString::fromStdString(text); }
std::string Text(const QLineEdit* field) { return field->text().toStdString(); }

}  // namespace

// Keeps references to the book, its editor and the strings, so these must outlive the view.
ServerDetailsView::ServerDetailsView(NNewAddrBook& book, const seams::Strings& strings, QWidget* parent)
    : QWidget(parent), fBook(book), fEditor(book.Editor()), fStrings(strings) {
    setObjectName("ServerDetails");
    Build();
    connect(&fEditor, &NServerEditor::lightChanged, this, [this](const QString& image, const QString& tip) {
        iConnStat->setPixmap(ABIcon(image).pixmap(16, 16));
        iConnStat->setToolTip(fStrings.Localized(tip.toStdString()));
        // The property keeps the image's name, which cannot be read back from the pixmap on the
        // label.
        iConnStat->setProperty("light", image);
    });
}

// Registers a widget under its tag and returns it, so a new widget can be tagged in the expression
// that creates it. A tag used twice would drop the first widget from the map, and ApplyRules would
// no longer reach it.
QWidget* ServerDetailsView::Tagged(QWidget* widget, int tag) {
    widget->setProperty("tag", tag);
    fTagged[tag] = widget;
    return widget;
}

// Gives null for a tag that was never registered, so the caller must check.
QWidget* ServerDetailsView::Control(int tag) const {
    const auto found = fTagged.find(tag);
    return found == fTagged.end() ? nullptr : found->second;
}

// Builds the three tabs and the buttons, and connects the signals last, when the widgets that the
// handlers use exist.
void ServerDetailsView::Build() {
    auto* layout = new QVBoxLayout(this);
    iTabView = new QTabWidget(this);
    layout->addWidget(iTabView);

    // General
    auto* general = new QWidget;
    auto* form = new QFormLayout(general);
    iBookmarkName = new QLineEdit;
    iBookmarkName->setObjectName("name");
    form->addRow(fStrings.Localized("ABNameLabel"), iBookmarkName);
    iProtocolCombo = new QComboBox;
    iProtocolCombo->setObjectName("protocol");
    // The protocol pop-up, top to bottom: the item's data is the protocol code.
    for (const SProtocolFacts& item : EveryProtocol())
        iProtocolCombo->addItem(ABIcon(IconForProtocol(item.code)), fStrings.Localized(item.titleKey),
                                QVariant::fromValue<qlonglong>(item.code));
    iProtocolCombo->setIconSize(QSize(18, 18));
    form->addRow(fStrings.Localized("ABProtocolLabel"), iProtocolCombo);
    auto* addressRow = new QHBoxLayout;
    fAddress = new QLineEdit;
    fAddress->setObjectName("address");
    iConnStat = new QLabel;
    iConnStat->setObjectName("light");
    iConnStat->setFixedSize(16, 16);
    addressRow->addWidget(fAddress);
    addressRow->addWidget(iConnStat);
    form->addRow(fStrings.Localized("ABAddressLabel"), addressRow);
    // This label and those of the password and remote folder stay empty here; ApplyRules words
    // them for the protocol.
    iUserLabel = new QLabel;
    fUser = new QLineEdit;
    fUser->setObjectName("user");
    form->addRow(iUserLabel, fUser);
    iPasswordLabel = new QLabel;
    auto* passwordRow = new QHBoxLayout;
    fPassword = new QLineEdit;
    fPassword->setObjectName("password");
    fPassword->setEchoMode(QLineEdit::Password);
    auto* show = new QPushButton(fStrings.Localized("ABShowPassword"));
    show->setObjectName("showPassword");
    auto* anonymous = new QPushButton(fStrings.Localized("ABAnonymous"));
    anonymous->setObjectName("anonymous");
    // This button stands on the first tab, but it is tagged like the advanced controls so that
    // ApplyRules enables it by protocol too.
    Tagged(anonymous, kTagAnonymous);
    passwordRow->addWidget(fPassword);
    passwordRow->addWidget(show);
    passwordRow->addWidget(anonymous);
    form->addRow(iPasswordLabel, passwordRow);
    iRemoteLabel = new QLabel;
    fRemote = new QLineEdit;
    fRemote->setObjectName("remote");
    form->addRow(iRemoteLabel, fRemote);
    auto* localRow = new QHBoxLayout;
    fLocal = new QLineEdit;
    fLocal->setObjectName("local");
    auto* choose = new QPushButton(fStrings.Localized("ABChoose"));
    choose->setObjectName("chooseLocal");
    localRow->addWidget(fLocal);
    localRow->addWidget(choose);
    form->addRow(fStrings.Localized("ABLocalFolderLabel"), localRow);
    fHttp = new QLineEdit;
    fHttp->setObjectName("http");
    form->addRow(fStrings.Localized("ABWebLabel"), fHttp);
    iTabView->addTab(general, fStrings.Localized("ABGeneral"));

    // Advanced: the controls found by tag.
    auto* advanced = new QWidget;
    auto* more = new QFormLayout(advanced);
    // Tagged returns a plain QWidget pointer, so each cast here and below must name the very type
    // created inside it; change both together.
    fPassive = static_cast<QCheckBox*>(Tagged(new QCheckBox(fStrings.Localized("ABPassive")), kTagPassive));
    more->addRow(fPassive);
    fServerType = static_cast<QComboBox*>(Tagged(new QComboBox, kTagServerType));
    // An item's index is the stored server type, read and written without a mapping. Reordering
    // the names would change the meaning of saved servers.
    for (const char* type : kServerTypes) fServerType->addItem(fStrings.Localized(type));
    more->addRow(fStrings.Localized("ABServerType"), fServerType);
    fProtectData = static_cast<QCheckBox*>(Tagged(new QCheckBox(fStrings.Localized("ABProtectData")), kTagProtectData));
    more->addRow(fProtectData);
    fProxy = static_cast<QCheckBox*>(Tagged(new QCheckBox(fStrings.Localized("ABUseProxy")), kTagProxy));
    more->addRow(fProxy);
    auto* keepRow = new QHBoxLayout;
    fKeepAlive = static_cast<QCheckBox*>(Tagged(new QCheckBox(fStrings.Localized("ABKeepAlive")), kTagKeepAlive));
    fKeepAliveValue = static_cast<QLineEdit*>(Tagged(new QLineEdit, kTagKeepAliveInterval));
    fKeepAliveValue->setMaximumWidth(60);
    keepRow->addWidget(fKeepAlive);
    keepRow->addWidget(fKeepAliveValue);
    keepRow->addStretch();
    more->addRow(keepRow);
    auto* permRow = new QHBoxLayout;
    fPermissions = static_cast<QCheckBox*>(Tagged(new QCheckBox(fStrings.Localized("ABSetPermissions")), kTagPermissions));
    fPermissionsValue = static_cast<QLineEdit*>(Tagged(new QLineEdit, kTagPermissionsValue));
    fPermissionsValue->setMaximumWidth(60);
    permRow->addWidget(fPermissions);
    permRow->addWidget(fPermissionsValue);
    permRow->addStretch();
    more->addRow(permRow);
    auto* keyLabel = static_cast<QLabel*>(Tagged(new QLabel(fStrings.Localized("ABKeyFile")), kTagKeyFileLabel));
    fKeyFile = static_cast<QLineEdit*>(Tagged(new QLineEdit, kTagKeyFile));
    more->addRow(keyLabel, fKeyFile);
    // Left empty here, because the choices depend on the server's own encoding and are filled in
    // by Refresh.
    fEncoding = static_cast<QComboBox*>(Tagged(new QComboBox, kTagEncoding));
    fEncoding->setObjectName("encoding");
    more->addRow(fStrings.Localized("ABEncoding"), fEncoding);
    iTabView->addTab(advanced, fStrings.Localized("ABAdvanced"));

    // Favourite folders
    auto* favourites = new QWidget;
    auto* favouritesLayout = new QVBoxLayout(favourites);
    iPathsTable = new QTableView;
    iPathsTable->setObjectName("paths");
    auto* proxy = new ABIconProxy(iPathsTable);
    proxy->setSourceModel(&fBook.Paths());
    iPathsTable->setModel(proxy);
    iPathsTable->setItemDelegateForColumn(0, new ImageAndTextCell(ECellKind::kPath, iPathsTable));
    iPathsTable->horizontalHeader()->setStretchLastSection(true);
    iPathsTable->verticalHeader()->hide();
    favouritesLayout->addWidget(iPathsTable);
    auto* addPath = new QPushButton(fStrings.Localized("ABAddPath"));
    addPath->setObjectName("addPath");
    favouritesLayout->addWidget(addPath, 0, Qt::AlignLeft);
    iTabView->addTab(favourites, fStrings.Localized("ABFavorites"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(fStrings.Localized("BtnCancel"));
    cancel->setObjectName("cancel");
    auto* ok = new QPushButton(fStrings.Localized("BtnOK"));
    ok->setObjectName("ok");
    ok->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);

    // editingFinished comes when a field is left or Return is pressed, so the editor gets finished
    // values and not each keystroke.
    for (QLineEdit* field : {iBookmarkName, fAddress, fUser, fPassword, fRemote, fLocal, fHttp, fKeepAliveValue,
                             fPermissionsValue, fKeyFile})
        connect(field, &QLineEdit::editingFinished, this, &ServerDetailsView::Store);
    // Store does nothing while Refresh ticks these boxes, but ApplyRules still runs, on widgets
    // only partly filled. That does not last, because Refresh ends with an ApplyRules of its own.
    for (QCheckBox* box : {fPassive, fProtectData, fKeepAlive, fPermissions})
        connect(box, &QCheckBox::toggled, this, [this] { Store(); ApplyRules(); });
    // Kept out of the loop above because ticking this box has to ask for the proxy's details as
    // well as store the switch.
    connect(fProxy, &QCheckBox::toggled, this, &ServerDetailsView::EditProxy);
    for (QComboBox* combo : {fServerType, fEncoding}) connect(combo, &QComboBox::activated, this, &ServerDetailsView::Store);
    connect(iProtocolCombo, &QComboBox::activated, this, &ServerDetailsView::ProtocolPicked);
    // Connected after Store, and slots run in the order of their connection, so the editor has the
    // new address before it is tested.
    connect(fAddress, &QLineEdit::editingFinished, this, [this] { fEditor.TestReachability(fAddress->text()); });
    // Unlike the storing above, this check runs at each change of the text, including a text set
    // by Refresh.
    connect(fKeepAliveValue, &QLineEdit::textChanged, this, [this] {
        NFormatedTextField::ControlNumberField(fKeepAliveValue, kKeepAliveSecondsMin, kKeepAliveSecondsMax);
    });
    connect(fPermissionsValue, &QLineEdit::textChanged, this,
            [this] { NFormatedTextField::ControlOctalField(fPermissionsValue, 0, kPermissionsMax); });
    connect(show, &QPushButton::clicked, this, &ServerDetailsView::ShowPassword);
    connect(anonymous, &QPushButton::clicked, this, &ServerDetailsView::Anonymous);
    connect(choose, &QPushButton::clicked, this, &ServerDetailsView::GetLocal);
    connect(addPath, &QPushButton::clicked, this, [this] { fBook.AddPath(); });
    // A click need not take the focus from the field being edited, as with push buttons on macOS,
    // so its last text may not be stored yet. Storing here makes sure the editor has it before the
    // receiver acts.
    connect(ok, &QPushButton::clicked, this, [this] { Store(); emit editFinished(kOK); });
    // The editor stands in a window, not a dialog: Return in a field presses OK itself.
    for (QLineEdit* field : {iBookmarkName, fAddress, fUser, fPassword, fRemote, fLocal, fHttp, fKeepAliveValue,
                             fPermissionsValue, fKeyFile})
        connect(field, &QLineEdit::returnPressed, ok, &QPushButton::click);
    // Only reports the choice. Values that Store has already passed to the editor are not taken
    // back here.
    connect(cancel, &QPushButton::clicked, this, [this] { emit editFinished(kCancel); });
    // The guard keeps a change caused by our own Store from refilling the fields, which would
    // disturb the one being edited.
    connect(&fEditor, &NServerEditor::changed, this, [this] { if (!fLoading) Refresh(); });
}

// With no fields to show, the whole view is disabled and keeps its old contents; ShownFields would
// still read those.
void ServerDetailsView::Refresh() {
    const std::optional<SDetailsFields> fields = fEditor.Fields();
    setEnabled(fields.has_value());
    if (!fields) return;
    // Stays set until the end, because setChecked emits toggled. Otherwise the first box to change
    // would store a mix of the new server's values and the previous one's.
    fLoading = true;
    iBookmarkName->setText(Text(fields->name));
    // A code missing from the list gives -1, which max turns into 0, so the first protocol is
    // shown.
    iProtocolCombo->setCurrentIndex(std::max(0, iProtocolCombo->findData(QVariant::fromValue<qlonglong>(fields->protocol))));
    fAddress->setText(Text(fields->address));
    fUser->setText(Text(fields->user));
    fPassword->setText(Text(fields->password));
    // The hint is visible only while the field is empty, so it tells a password that could not be
    // read from one that was never set.
    fPassword->setPlaceholderText(fields->passwordReadable ? QString() : fStrings.Localized("ABPasswordDamaged"));
    fRemote->setText(Text(fields->remote));
    fLocal->setText(Text(fields->local));
    fHttp->setText(Text(fields->http));
    fPassive->setChecked(fields->passive);
    fServerType->setCurrentIndex(fields->serverType);
    fProtectData->setChecked(fields->protectData);
    // This can call EditProxy through toggled. The fLoading check there keeps the proxy sheet from
    // opening just because a server that uses a proxy is shown.
    fProxy->setChecked(fields->proxy);
    fKeepAlive->setChecked(fields->keepAlive);
    fKeepAliveValue->setText(Text(fields->keepAliveSeconds));
    fPermissions->setChecked(fields->permissions);
    fPermissionsValue->setText(Text(fields->permissionsText));
    fKeyFile->setText(Text(fields->keyFile));
    // Filled anew for each server, since EncodingChoices depends on the current encoding. A choice
    // without a title key shows its own title untranslated.
    fEncoding->clear();
    for (const SEncodingChoice& choice : EncodingChoices(fields->encoding))
        fEncoding->addItem(choice.titleKey.empty() ? Text(choice.title) : fStrings.Localized(choice.titleKey),
                           QVariant::fromValue<qlonglong>(choice.encoding));
    fEncoding->setCurrentIndex(fEncoding->findData(QVariant::fromValue<qlonglong>(fields->encoding)));
    iTabView->setTabEnabled(kFavoritesTab, fBook.FavoritesTabSelectable());
    // Runs after the fields are filled, because it reads the protocol and the switches from the
    // widgets.
    ApplyRules();
    fLoading = false;
}

// Works from the protocol shown in the pop-up, not the one held by the editor. The order matters:
// the loop first sets each tagged widget by protocol, and the two value fields, which are tagged
// as well, are then narrowed down by their switches.
void ServerDetailsView::ApplyRules() {
    const std::int64_t protocol = iProtocolCombo->currentData().toLongLong();
    for (const auto& [tag, widget] : fTagged) widget->setEnabled(DetailControlEnabled(tag, protocol));
    if (DetailControlSwitchedOff(kTagProxy, protocol)) {
        // Without the blocker, unticking would go through EditProxy and store in the middle of a
        // refresh or a rule change. The editor learns of the new state with the next Store.
        const QSignalBlocker quiet(fProxy);
        fProxy->setChecked(false);
    }
    // The switch/field pairs: a field is usable only with its switch on.
    fKeepAliveValue->setEnabled(fKeepAlive->isEnabled() && fKeepAlive->isChecked());
    fPermissionsValue->setEnabled(fPermissions->isEnabled() && fPermissions->isChecked());
    const SDetailLabels labels = DetailLabels(protocol);
    iUserLabel->setText(fStrings.Localized(labels.user));
    iPasswordLabel->setText(fStrings.Localized(labels.password));
    iRemoteLabel->setText(fStrings.Localized(labels.remote));
}

// Reads a full set from the widgets, whichever of them changed. passwordReadable is not filled in
// and keeps its default.
SDetailsFields ServerDetailsView::ShownFields() const {
    SDetailsFields fields;
    fields.name = Text(iBookmarkName);
    fields.protocol = iProtocolCombo->currentData().toLongLong();
    // The address and the two number fields are trimmed, so " 60 " is stored as "60". The other
    // texts, the password among them, are taken exactly as typed.
    fields.address = fAddress->text().trimmed().toStdString();
    fields.user = Text(fUser);
    fields.password = Text(fPassword);
    fields.remote = Text(fRemote);
    fields.local = Text(fLocal);
    fields.http = Text(fHttp);
    fields.passive = fPassive->isChecked();
    fields.serverType = fServerType->currentIndex();
    fields.protectData = fProtectData->isChecked();
    fields.proxy = fProxy->isChecked();
    fields.keepAlive = fKeepAlive->isChecked();
    fields.keepAliveSeconds = fKeepAliveValue->text().trimmed().toStdString();
    fields.permissions = fPermissions->isChecked();
    fields.permissionsText = fPermissionsValue->text().trimmed().toStdString();
    fields.keyFile = Text(fKeyFile);
    // With no item current the data is an invalid QVariant, and this gives 0.
    fields.encoding = fEncoding->currentData().toLongLong();
    return fields;
}

// Does nothing while Refresh is filling the widgets. During a store the flag is set the other way
// round, so that the editor's changed signal does not start a Refresh.
void ServerDetailsView::Store() {
    if (fLoading) return;
    fLoading = true;
    fEditor.StoreFields(ShownFields());
    fLoading = false;
}

void ServerDetailsView::ProtocolPicked(int index) {
    // Stores pending edits before the protocol is changed. SetProtocol then runs with fLoading
    // clear, so a change it reports does refill the view.
    Store();
    fEditor.SetProtocol(iProtocolCombo->itemData(index).toLongLong());
}

// Stores the switch in both directions, and goes on to ask for the proxy's details only when it
// was turned on.
void ServerDetailsView::EditProxy(bool on) {
    if (fLoading) return;
    Store();
    if (!on) return;
    // Read after the store, so the sheet starts from the values just written. With no server there
    // is nothing to edit.
    const std::optional<SServerAttributes> server = fEditor.Attributes();
    if (!server) return;
    const SProxyParts parts = ProxyPartsOf(*server);
    // A missing part stays nullopt and is not turned into an empty string, so the sheet can tell
    // the two apart.
    const auto text = [](const std::optional<std::string>& part) -> std::optional<QString> {
        if (!part) return std::nullopt;
        return QString::fromStdString(*part);
    };
    auto* sheet = new NProxy(this, &fStrings);
    sheet->SetHost(text(parts.host), text(parts.user), text(parts.password), parts.method);
    SheetRunner::Shared().beginSheet(sheet, window(), [this, sheet](int code) {
        // Returns only if the sheet was accepted and the editor took the values. Refused values
        // fall through and are treated like a cancel.
        if (code == 1 && fEditor.ApplyProxy(sheet->Host(), sheet->User(), sheet->Pass(), sheet->Method())) return;
        // A cancelled sheet leaves the proxy off, as it was.
        if (std::optional<SServerAttributes> off = fEditor.Attributes()) {
            // EditProxy has already stored the switch as on, so it has to be undone in the editor.
            // The attributes are read afresh, as the server may have changed, or be gone, since
            // the sheet opened. fLoading is clear here, so a change reported by SetAttributes also
            // unticks the box.
            off->proxySet = false;
            fEditor.SetAttributes(*off);
        }
    });
}

void ServerDetailsView::Anonymous() {
    auto* sheet = new NAnonymous(this, &fStrings);
    // The preference, through the controller's services.
    sheet->SetPass(fEditor.AnonymousPassword());
    SheetRunner::Shared().beginSheet(sheet, window(), [this, sheet](int code) {
        // Any other code leaves the server's user and password untouched.
        if (code == 1) fEditor.ApplyAnonymous(sheet->Pass());
    });
}

// The editor decides whether there is anything to show and supplies the texts; nullopt means no
// box.
void ServerDetailsView::ShowPassword() {
    const std::optional<SRemoveAlert> shown = fEditor.ShowPassword();
    if (!shown) return;
    // Made with new because open returns at once and the box must outlive this method; it deletes
    // itself when closed.
    auto* box = new QMessageBox(QMessageBox::Information, QString(), shown->message, QMessageBox::Ok, window());
    box->setInformativeText(shown->informative);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// Opens the folder chooser at the folder now in the field and returns without waiting; the answer
// arrives in the handler.
void ServerDetailsView::GetLocal() {
    auto* panel = new QFileDialog(window(), QString(), fLocal->text());
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    connect(panel, &QFileDialog::filesSelected, this, [this](const QStringList& chosen) {
        if (chosen.isEmpty()) return;
        fLocal->setText(chosen.front());
        // setText does not emit editingFinished, so the chosen folder would not reach the editor
        // without this call.
        Store();
    });
    panel->open();
}
