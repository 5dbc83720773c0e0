/*
 * Builds the quick-connect sheet and keeps its widgets in step with an NQuickConn controller. What
 * the user types, picks or ticks goes to the controller at once; its change signals come back to
 * the Show methods, which fill the widgets again from its rows, its selected row and its Bonjour
 * items. Since the same widgets both show and edit, the code either listens to signals that only
 * the user's actions emit or blocks a widget's signals while filling it. Both buttons end in
 * Pressed, which hands the controller its last input before the dialog finishes.
 */
#include "addressbook/ui/QuickConnectSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include "addressbook/ui/ABIconImages.h"
#include "addressbook/window/ABIcons.h"
#include "addressbook/window/QuickConnectRules.h"
#include "addressbook/window/ServerDetailsRules.h"
#include "seams/Strings.h"
#include "services/ui/NProxy.h"
#include "services/ui/SheetRunner.h"

namespace {

constexpr int kIconSize = 18;
constexpr int kBigIconSize = 32;
constexpr int kSheetWidth = 460;
// The background's grey from top to bottom.
constexpr double kTopGrey = 0.9447;
constexpr double kBottomGrey = 0.7471;

// A missing value and an empty one look the same in a field: both give an empty string.
QString Text(const std::optional<std::string>& text) { return QString::fromStdString(text.value_or("")); }

}  // namespace

// The controller is made in the initialiser list because the handlers set up in Build use it. Only
// a reference to the strings is kept, so they must outlive the sheet.
QuickConnectSheet::QuickConnectSheet(NQuickConn::Services services, const seams::Strings& strings, QWidget* parent)
    : QDialog(parent), fQuick(std::make_unique<NQuickConn>(std::move(services))), fStrings(strings) {
    setObjectName(QStringLiteral("quickConnectSheet"));
    setWindowTitle(fStrings.Localized("AQConn"));
    setWindowModality(Qt::WindowModal);
    Build();
    // Connected before StartRdv and InitControllers, so that no change they report is lost. Build
    // must have run by then, as the Show methods use its widgets without a null check.
    connect(fQuick.get(), &NQuickConn::rowsChanged, this, &QuickConnectSheet::ShowHosts);
    connect(fQuick.get(), &NQuickConn::selectionChanged, this, &QuickConnectSheet::ShowSelection);
    connect(fQuick.get(), &NQuickConn::rdvChanged, this, &QuickConnectSheet::ShowRdv);
    fQuick->StartRdv();
    fQuick->InitControllers();
    // Called directly, so the sheet is filled even if no signal has come. The list goes first
    // because ShowSelection rewrites the text and icon of an item that ShowHosts added.
    ShowHosts();
    ShowSelection();
    iHost->setFocus();
}

QuickConnectSheet::~QuickConnectSheet() = default;

// Creates the widgets, lays them out and only then connects them, so setting them up sends nothing
// to the controller.
void QuickConnectSheet::Build() {
    auto* column = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    iRdv = new QComboBox(this);
    iRdv->setObjectName(QStringLiteral("quickBonjour"));
    iRdv->setToolTip(fStrings.Localized("QuickBonjourTip"));
    iHost = new QComboBox(this);
    iHost->setObjectName(QStringLiteral("quickHost"));
    iHost->setEditable(true);
    // Return in an editable combo box would otherwise add the typed text as an item, and the item
    // indexes would no longer match the controller's rows.
    iHost->setInsertPolicy(QComboBox::NoInsert);
    iHost->setMinimumWidth(kSheetWidth / 2);
    iNew = new QPushButton(QStringLiteral("+"), this);
    // The width follows the style's button height: a hint of 24 pixels gives 24 + 18 = 42.
    iNew->setFixedWidth(iNew->sizeHint().height() + kIconSize);
    iNew->setObjectName(QStringLiteral("quickNew"));
    iNew->setToolTip(fStrings.Localized("QuickNewTip"));
    // Push buttons in a dialog are auto-default, so with the focus here Return would press this
    // button instead of OK.
    iNew->setAutoDefault(false);
    top->addWidget(iRdv);
    top->addWidget(iHost, 1);
    top->addWidget(iNew);
    column->addLayout(top);

    auto* protocolRow = new QHBoxLayout;
    iImage = new QLabel(this);
    iImage->setFixedSize(kBigIconSize, kBigIconSize);
    iProtocolCombo = new QComboBox(this);
    iProtocolCombo->setObjectName(QStringLiteral("quickProtocol"));
    iProtocolCombo->setIconSize(QSize(kIconSize, kIconSize));
    // Each item carries its protocol code as data. ProtocolSet and ShowSelection go by that code
    // and not by position, so the order of the list can change freely.
    for (const std::int64_t code : QuickConnectProtocols())
        iProtocolCombo->addItem(ABIcon(IconForProtocol(code)), fStrings.Localized(QuickProtocolTitleKey(code)),
                                QVariant::fromValue<qlonglong>(code));
    iProtocolName = new QLabel(this);
    iProtocolName->setObjectName(QStringLiteral("quickProtocolName"));
    protocolRow->addWidget(iImage);
    protocolRow->addWidget(iProtocolCombo);
    protocolRow->addWidget(iProtocolName, 1);
    column->addLayout(protocolRow);

    auto* form = new QFormLayout;
    iUser = new QLineEdit(this);
    iUser->setObjectName(QStringLiteral("quickUser"));
    iPassword = new QLineEdit(this);
    iPassword->setObjectName(QStringLiteral("quickPassword"));
    iPassword->setEchoMode(QLineEdit::Password);
    iRemote = new QLineEdit(this);
    iRemote->setObjectName(QStringLiteral("quickRemote"));
    // These two labels start empty; their wording depends on the protocol and is set in
    // ShowSelection.
    iPasswordLabel = new QLabel(this);
    iRemoteLabel = new QLabel(this);
    form->addRow(fStrings.Localized("UserLabel"), iUser);
    form->addRow(iPasswordLabel, iPassword);
    form->addRow(iRemoteLabel, iRemote);
    column->addLayout(form);

    auto* switches = new QHBoxLayout;
    iPassive = new QCheckBox(fStrings.Localized("QuickPassive"), this);
    iPassive->setObjectName(QStringLiteral("quickPassive"));
    iProxy = new QCheckBox(fStrings.Localized("QuickProxy"), this);
    iProxy->setObjectName(QStringLiteral("quickProxy"));
    switches->addWidget(iPassive);
    switches->addWidget(iProxy);
    switches->addStretch(1);
    column->addLayout(switches);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("quickCancel"));
    // The box's own accepted and rejected signals are not connected. Both buttons report through
    // clicked, so Pressed does its work before the dialog closes.
    iOKButton = buttons->addButton(fStrings.Localized("QuickConnectOK"), QDialogButtonBox::AcceptRole);
    iOKButton->setObjectName(QStringLiteral("quickOK"));
    iOKButton->setDefault(true);
    iOKButton->setToolTip(fStrings.Localized("QuickOKTip"));
    column->addWidget(buttons);
    setMinimumWidth(kSheetWidth);

    // Only the user's own choice from the list switches servers: an address
    // typed equal to another server's stays an edit of the chosen one.
    disconnect(iHost->lineEdit(), &QLineEdit::editingFinished, iHost, nullptr);
    connect(iHost, &QComboBox::activated, this, [this](int index) { fQuick->Select(index); });
    // Typed text only: a choice from the list also changes the text, before
    // the chosen server is the selected one.
    connect(iHost->lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString& text) { fQuick->SetAddress(text.trimmed().toStdString()); });
    connect(iNew, &QPushButton::clicked, this, [this] { fQuick->NewServer(); });
    // ShowRdv puts the title before the hosts, so a host's place in RdvItems is one less than its
    // place in the pop-up: picking item 3 passes 2.
    connect(iRdv, &QComboBox::activated, this, [this](int index) {
        // Item 0 is the blank title.
        if (index > 0) fQuick->RdvChosen(index - 1);
        // The pop-up works like a menu and returns to its title after a choice. Setting the index
        // in code does not emit activated, so this handler is not entered again.
        iRdv->setCurrentIndex(0);
    });
    connect(iProtocolCombo, &QComboBox::activated, this,
            [this](int index) { fQuick->ProtocolSet(iProtocolCombo->itemData(index).toLongLong()); });
    // textEdited comes from typing, not from setText, so filling the fields in ShowSelection does
    // not send the values back to the controller.
    connect(iUser, &QLineEdit::textEdited, this, [this](const QString& text) { fQuick->SetUser(text.toStdString()); });
    connect(iPassword, &QLineEdit::textEdited, this,
            [this](const QString& text) { fQuick->SetPassword(text.toStdString()); });
    connect(iRemote, &QLineEdit::textEdited, this,
            [this](const QString& text) { fQuick->SetRemoteFolder(text.toStdString()); });
    // toggled is also emitted by setChecked, which is why ShowSelection blocks this box while it
    // fills it.
    connect(iPassive, &QCheckBox::toggled, this, [this](bool on) { fQuick->SetPassive(on); });
    // clicked, unlike toggled, is not emitted by setChecked, so only the user's click can open the
    // proxy sheet.
    connect(iProxy, &QCheckBox::clicked, this, [this](bool on) { SetProxy(on); });
    connect(cancel, &QPushButton::clicked, this, [this] { Pressed(false); });
    connect(iOKButton, &QPushButton::clicked, this, [this] { Pressed(true); });
    ShowRdv();
}

// Rebuilds the list in the order of the controller's rows. Item n must stay row n, because a
// choice passes its index straight to Select.
void QuickConnectSheet::ShowHosts() {
    const QSignalBlocker block(iHost);
    iHost->clear();
    for (const NQuickConn::SRow& row : fQuick->Rows())
        iHost->addItem(ABIcon(IconForProtocol(row.server.protocol)), Text(row.server.address));
    if (fQuick->Selection()) iHost->setCurrentIndex(*fQuick->Selection());
}

// Fills the sheet from the selected row. With no row the fields are emptied, the protocol counts
// as 0 and OK is disabled.
void QuickConnectSheet::ShowSelection() {
    const NQuickConn::SRow* row = fQuick->Selected();
    const std::int64_t protocol = row ? row->server.protocol : 0;
    {
        const QSignalBlocker hosts(iHost);
        if (fQuick->Selection()) {
            iHost->setCurrentIndex(*fQuick->Selection());
            // The address or protocol may have changed since ShowHosts filled the list, so the
            // item itself is brought up to date along with the edit line.
            iHost->setItemText(*fQuick->Selection(), row ? Text(row->server.address) : QString());
            iHost->setItemIcon(*fQuick->Selection(), ABIcon(IconForProtocol(protocol)));
        }
        iHost->setEditText(row ? Text(row->server.address) : QString());
    }
    // Holds until the end of the method, so it covers the setChecked below; without it, showing a
    // row would call SetPassive.
    const QSignalBlocker passive(iPassive);
    iUser->setText(row ? Text(row->server.user) : QString());
    iPassword->setText(row ? QString::fromStdString(row->password) : QString());
    iRemote->setText(row ? Text(row->server.rfolder) : QString());
    iPassive->setChecked(row && row->server.passive);
    // findData gives -1 for a code that is not in the list; max turns that into 0, so the first
    // protocol is shown rather than a blank.
    iProtocolCombo->setCurrentIndex(std::max(0, iProtocolCombo->findData(QVariant::fromValue<qlonglong>(protocol))));
    iProtocolName->setText(QString::fromStdString(QuickProtocolLongName(protocol)));
    iImage->setPixmap(ABIcon(IconForProtocol(protocol)).pixmap(kBigIconSize, kBigIconSize));
    const SQuickControls controls = QuickControlsFor(protocol);
    iPassive->setEnabled(controls.passiveEnabled);
    iProxy->setEnabled(controls.proxyEnabled);
    {
        const QSignalBlocker block(iProxy);
        iProxy->setChecked(row && row->server.proxySet);
    }
    iPasswordLabel->setText(fStrings.Localized(controls.passwordLabel));
    iRemoteLabel->setText(fStrings.Localized(controls.remoteLabel));
    iOKButton->setEnabled(row != nullptr);
}

// Unticking takes effect at once. Ticking opens the proxy sheet first, and the proxy counts as set
// only when that sheet is accepted and its values are applied.
void QuickConnectSheet::SetProxy(bool on) {
    // The pointer is used only until the sheet opens. The callback does not capture it, because
    // the rows may have changed by the time it runs.
    const NQuickConn::SRow* row = fQuick->Selected();
    if (!on || !row) {
        fQuick->SetProxy(false);
        return;
    }
    const SProxyParts parts = ProxyPartsOf(row->server);
    // Keeps a missing part apart from an empty one: no user stays nullopt, while a user of ""
    // becomes an empty QString.
    const auto text = [](const std::optional<std::string>& part) -> std::optional<QString> {
        if (!part) return std::nullopt;
        return QString::fromStdString(*part);
    };
    auto* sheet = new NProxy(this, &fStrings);
    sheet->SetHost(text(parts.host), text(parts.user), text(parts.password), parts.method);
    SheetRunner::Shared().beginSheet(sheet, this, [this, sheet](int code) {
        // ApplyProxy is called only for code 1, and it can still refuse the values by returning
        // false; both cases then count as not applied.
        const bool applied = code == 1 && fQuick->ApplyProxy(sheet->Host().toStdString(), sheet->User().toStdString(),
                                                             sheet->Pass().toStdString(), sheet->Method());
        // A cancelled sheet leaves the proxy off.
        if (!applied) fQuick->SetProxy(false);
        // The click has already ticked the box, so it is set again to match the outcome.
        const QSignalBlocker block(iProxy);
        iProxy->setChecked(applied);
    });
}

// Rebuilds the Bonjour pop-up with its title as item 0; the handler in Build relies on that one
// extra item.
void QuickConnectSheet::ShowRdv() {
    const QSignalBlocker block(iRdv);
    iRdv->clear();
    iRdv->addItem(ABIcon(QStringLiteral("rdv1")), QStringLiteral(" "));
    for (const NQuickConn::SRdvItem& item : fQuick->RdvItems())
        iRdv->addItem(ABIcon(QStringLiteral("ftpserver_icon")), QString::fromStdString(item.title));
    iRdv->setCurrentIndex(0);
}

// An empty address changes neither the controller nor the focus. Otherwise the focus moves on to
// the user field, as the host is already known.
void QuickConnectSheet::SetAddr(const QString& address) {
    if (address.isEmpty()) return;
    fQuick->SetAddr(address.toStdString());
    iUser->setFocus();
}

void QuickConnectSheet::Pressed(bool ok) {
    // Read first, before the calls below could let the state of the keyboard change.
    const bool ctrl = QGuiApplication::keyboardModifiers() & Qt::ControlModifier;
    fQuick->StopRdv();
    // What the field shows, completion included.
    if (ok) fQuick->SetAddress(iHost->currentText().trimmed().toStdString());
    // Must come before done, which emits the dialog's finished signals: whoever listens to them
    // then finds the controller already up to date.
    fQuick->ButtonPressed(ok, ctrl);
    done(ok ? Accepted : Rejected);
}

// The gradient is made anew at each paint from the current height, so it follows a resize. Halfway
// down, the grey is (0.9447 + 0.7471) / 2, about 0.846.
void QuickConnectSheet::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor::fromRgbF(kTopGrey, kTopGrey, kTopGrey));
    gradient.setColorAt(1, QColor::fromRgbF(kBottomGrey, kBottomGrey, kBottomGrey));
    painter.fillRect(rect(), gradient);
    QDialog::paintEvent(event);
}
