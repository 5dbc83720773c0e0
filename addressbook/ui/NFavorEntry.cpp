/*
 * Lets the user label a favourite either with a name typed in or with a fixed text shown below it.
 * The two radio buttons decide which one counts, and RadioChanged enables the name field to match.
 * The constructor takes the first choice from the preferences, SetEdit supplies both texts, and
 * ButtonPressed stores the result in iName before it closes the sheet.
 */
#include "addressbook/ui/NFavorEntry.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "seams/Strings.h"
#include "services/NPrefs.h"

namespace {

constexpr int kSheetWidth = 420;

}  // namespace

NFavorEntry::NFavorEntry(const seams::Strings& strings, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("favorEntry"));
    setWindowTitle(strings.Localized("FavorNameTitle"));
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(kSheetWidth);
    auto* column = new QVBoxLayout(this);
    column->addWidget(new QLabel(strings.Localized("FavorNameTitle"), this));
    iUseName = new QRadioButton(strings.Localized("FavorUseName"), this);
    iUseName->setObjectName(QStringLiteral("favorUseName"));
    iFavorName = new QLineEdit(this);
    iFavorName->setObjectName(QStringLiteral("favorName"));
    iUsePath = new QRadioButton(strings.Localized("FavorUsePath"), this);
    iUsePath->setObjectName(QStringLiteral("favorUsePath"));
    iStatic = new QLabel(this);
    iStatic->setObjectName(QStringLiteral("favorPath"));
    iStatic->setTextInteractionFlags(Qt::TextSelectableByMouse);
    iStatic->setWordWrap(true);
    column->addWidget(iUseName);
    column->addWidget(iFavorName);
    column->addWidget(iUsePath);
    column->addWidget(iStatic);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("favorOK"));
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { ButtonPressed(true); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { ButtonPressed(false); });
    // The signal also comes when a button is switched off, so only the one switched on is acted
    // upon.
    connect(iUseName, &QRadioButton::toggled, this, [this](bool on) {
        if (on) RadioChanged(kUseName);
    });
    connect(iUsePath, &QRadioButton::toggled, this, [this](bool on) {
        if (on) RadioChanged(kUsePath);
    });
    // Without preferences the typed name is the first choice.
    const bool usePath = gPrefs && gPrefs->FavorPrefStatic();
    (usePath ? iUsePath : iUseName)->setChecked(true);
    RadioChanged(usePath ? kUsePath : kUseName);
}

void NFavorEntry::SetEdit(const QString& name, const QString& staticText) {
    iFavorName->setText(name);
    // Selected after the text is set, so that typing replaces the suggested name.
    iFavorName->selectAll();
    iStatic->setText(staticText);
}

void NFavorEntry::RadioChanged(int tag) {
    // Enabled before the focus is set below, since a disabled field cannot take it.
    iFavorName->setEnabled(tag == kUseName);
    if (tag == kUseName) {
        iFavorName->setFocus();
        iFavorName->selectAll();
    }
}

void NFavorEntry::ButtonPressed(bool ok) {
    const bool usePath = iUsePath->isChecked();
    // Cancel changes neither the preference nor iName.
    if (ok) {
        if (gPrefs) gPrefs->SetFavorPrefStatic(usePath);
        iName = usePath ? iStatic->text() : iFavorName->text();
    }
    done(ok ? Accepted : Rejected);
}
