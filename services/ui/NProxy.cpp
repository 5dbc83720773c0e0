/*
 * Shows the proxy settings as a form and turns what the user leaves in it into values the caller
 * can read. The constructor builds the fields and SetHost fills them, either from its arguments or
 * from the preferences. The pop-up and the log-in box work together: a chosen method sets the box,
 * and the box enables the user and password fields. ButtonPressed copies the widgets into the
 * members behind Host(), User(), Pass() and Method(), so those accessors stay empty or zero until
 * a button is pressed.
 */
#include "services/ui/NProxy.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "seams/SheetRequest.h"
#include "seams/Strings.h"
#include "seams/UStringQt.h"
#include "services/NPrefs.h"
#include "services/ui/SheetParts.h"
#include "services/ui/logic/ProxyChoice.h"

namespace {

constexpr int kFieldWidth = 260;

// The pop-up's item texts, in the order of kProxyPopupMethods.
constexpr const char* kMethodKeys[] = {"ProxyMethodUserAtHost", "ProxyMethodSite", "ProxyMethodUserAtProxy",
                                       "ProxyMethodOpen", "ProxyMethodAuto", "ProxyMethodUserHostProxy"};
// The constructor reads both arrays with one index, so a method added to one alone must fail to
// build.
static_assert(std::size(kMethodKeys) == kProxyPopupMethods.size());

}  // namespace

NProxy::NProxy(QWidget* parent, const seams::Strings* strings) : NSheet(parent, strings) {
    setObjectName(QStringLiteral("Proxy"));
    auto* outer = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    iHost = AddField(form, "ProxyHost", "iHost");
    iHost->setMinimumWidth(kFieldWidth);
    iMethod = new QComboBox(this);
    iMethod->setObjectName(QStringLiteral("iMethod"));
    // The method number travels as item data, so ButtonPressed reads it back without depending on
    // the item's position or text.
    for (std::size_t i = 0; i < kProxyPopupMethods.size(); ++i)
        iMethod->addItem(this->strings().Localized(kMethodKeys[i]), kProxyPopupMethods[i]);
    form->addRow(SheetParts::PlainLabel(this->strings().Localized("ProxyMethod"), this), iMethod);
    iLogSwitch = new QCheckBox(this->strings().Localized("ProxyLogIn"), this);
    iLogSwitch->setObjectName(QStringLiteral("iLogSwitch"));
    form->addRow(QString(), iLogSwitch);
    iUser = AddField(form, "UserName", "iUser");
    iPassword = AddField(form, "Password", "iPassword", true);
    outer->addLayout(form);
    outer->addLayout(CancelOKRow());
    // A user's choice of item (not a programmatic selection) sets the box.
    connect(iMethod, &QComboBox::activated, this, &NProxy::MethodChosen);
    connect(iLogSwitch, &QCheckBox::toggled, this, &NProxy::LogSwitched);
    // A new box is already unticked and sends no toggled signal, so the fields are disabled by
    // hand.
    LogSwitched(false);
}

// The method argument counts only when a non-empty host is given or there are no preferences to
// read. With a host but no password, both the user and password fields keep their text, even if a
// user was passed.
void NProxy::SetHost(const std::optional<QString>& host, const std::optional<QString>& user,
                     const std::optional<QString>& pass, int method) {
    QString shownHost = host.value_or(QString()), shownUser = user.value_or(QString());
    QString shownPass = pass.value_or(QString());
    int shownMethod = method;
    const bool fromPrefs = !host || host->isEmpty();
    if (fromPrefs && gPrefs) {
        plat::UString h, u, p;
        std::int32_t m = 0;
        gPrefs->GetProxy(&h, &u, &p, &m);
        shownHost = seams::ToQString(h);
        shownUser = seams::ToQString(u);
        shownPass = seams::ToQString(p);
        shownMethod = m;
    }
    if (host || fromPrefs) iHost->setText(shownHost);
    if (pass || fromPrefs) {
        iUser->setText(shownUser);
        iPassword->setText(shownPass);
    }
    const ProxyShown shown = ShowProxyMethod(shownMethod);
    const int index = PopupIndexOfMethod(shown.popupMethod);
    // setCurrentIndex does not emit activated, so MethodChosen has to be called directly.
    iMethod->setCurrentIndex(index);
    // As a choice from the pop-up, then as a click of the box.
    MethodChosen(index);
    // This only adds a tick: a method may need the log-in fields although its pop-up item alone
    // does not switch them on.
    if (shown.loginBox) iLogSwitch->setChecked(true);
    LogSwitched(iLogSwitch->isChecked());
}

// setChecked signals only when the state changes, so LogSwitched is called as well to keep the
// fields in step.
void NProxy::MethodChosen(int index) {
    const bool login = PopupIndexNeedsLogin(index);
    iLogSwitch->setChecked(login);
    LogSwitched(login);
}

// Disabling leaves the text in place, so ButtonPressed still picks up a user and password while
// the box is off.
void NProxy::LogSwitched(bool on) {
    iUser->setEnabled(on);
    iPassword->setEnabled(on);
}

// The values are taken for whichever button was pressed, Cancel included, so the caller must look
// at the answer before using them. They are stored before the base class handles the press, so
// that code run from there finds them filled.
void NProxy::ButtonPressed(int tag) {
    iSHost = iHost->text();
    iSUser = iUser->text();
    iSPass = iPassword->text();
    iIMethod = StoredProxyMethod(iMethod->currentData().toInt(), iLogSwitch->isChecked());
    NSheet::ButtonPressed(tag);
}
