/*
 * Builds the permission sheet and turns its answer into an octal string. The widgets are made
 * first, because the permission service works on the box area and the text field it is handed.
 * Input then runs from the service to OK, and ButtonPressed copies the value out just before the
 * dialog is accepted. After Cancel the stored string is what it was before.
 */
#include "tools/ui/NPermissions.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "seams/Strings.h"
#include "tools/PermBits.h"
#include "tools/ui/NPermService.h"

NPermissions::NPermissions(const seams::Strings& strings, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("permissionsSheet"));
    setWindowTitle(strings.Localized("UploadPermTitle"));
    setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(this);
    column->addWidget(new QLabel(strings.Localized("UploadPermText"), this));
    auto* matrix = new QWidget(this);
    matrix->setObjectName(QStringLiteral("iMatrix"));
    column->addWidget(matrix);
    auto* textRow = new QHBoxLayout;
    fUmask = new QLineEdit(this);
    fUmask->setObjectName(QStringLiteral("iUmask"));
    fUmask->setMaximumWidth(80);
    textRow->addWidget(new QLabel(strings.Localized("GIOctal"), this));
    textRow->addWidget(fUmask);
    textRow->addStretch(1);
    column->addLayout(textRow);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    column->addWidget(buttons);
    // The service takes the box area and the text field by reference, so both must exist by now,
    // and the lambda below calls it on each text change.
    fPerm = new NPermService(*matrix, *fUmask, strings);
    // A red text is no mode: OK waits for a clean one.
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    connect(fUmask, &QLineEdit::textChanged, this, [this, ok] { ok->setEnabled(fPerm->TextIsClean()); });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { ButtonPressed(true); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { ButtonPressed(false); });
}

void NPermissions::SetPermissions(std::uint32_t code) { fPerm->ConvertPermCodeToButtons(code, true); }

void NPermissions::ButtonPressed(bool ok) {
    if (!ok) {
        reject();
        return;
    }
    // Checked again here so that accept and a new fPermission depend on the text itself, not on
    // the button's state.
    if (!fPerm->TextIsClean()) return;
    fPermission = permbits::FormatCode(fPerm->GetPermValue());
    accept();
}
