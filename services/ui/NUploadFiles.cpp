/*
 * Edits a list of files through one shared set of fields. fShown is the row those fields belong
 * to, or -1 for none. Show first has Keep write the fields back to that row and then loads the new
 * one; ButtonPressed calls Keep once more so that Files() is current when the sheet ends.
 * SetCategories should come before SetFiles, because a file's category is shown and kept through
 * the pop-up's items.
 */
#include "services/ui/NUploadFiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "seams/Strings.h"
#include "services/ui/SheetParts.h"

namespace {

constexpr int kFieldWidth = 320;
constexpr int kListWidth = 180;

}  // namespace

NUploadFiles::NUploadFiles(QWidget* parent, const seams::Strings* strings) : NSheet(parent, strings) {
    setObjectName(QStringLiteral("UploadFiles"));
    auto* outer = new QVBoxLayout(this);
    auto* prompt = SheetParts::PlainLabel(this->strings().Localized("UploadFilesPrompt"), this);
    prompt->setWordWrap(true);
    outer->addWidget(prompt);
    auto* middle = new QHBoxLayout;
    iList = new QListWidget(this);
    iList->setObjectName(QStringLiteral("iUpFiles"));
    iList->setMinimumWidth(kListWidth);
    middle->addWidget(iList);
    auto* form = new QFormLayout;
    iName = AddField(form, "UploadFilesTitle", "iName");
    iName->setMinimumWidth(kFieldWidth);
    iDesc = AddField(form, "UploadFilesDescription", "iDesc");
    iKeys = AddField(form, "UploadFilesKeywords", "iKeys");
    iCategoryPopup = new QComboBox(this);
    iCategoryPopup->setObjectName(QStringLiteral("iCategoryPopup"));
    form->addRow(SheetParts::PlainLabel(this->strings().Localized("UploadFilesCategory"), this), iCategoryPopup);
    iPrivate = new QCheckBox(this->strings().Localized("UploadFilesPrivate"), this);
    iPrivate->setObjectName(QStringLiteral("iPrivate"));
    form->addRow(QString(), iPrivate);
    middle->addLayout(form, 1);
    outer->addLayout(middle);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(AddButton("BtnCancel", seams::kSheetCancel));
    iUpload = AddButton("BtnUpload", seams::kSheetOK);
    iUpload->setObjectName(QStringLiteral("iUpload"));
    iUpload->setDefault(true);
    row->addWidget(iUpload);
    outer->addLayout(row);
    for (QLineEdit* field : {iName, iDesc, iKeys})
        connect(field, &QLineEdit::textChanged, this, [this] { ControlTextDidChange(); });
    connect(iList, &QListWidget::currentRowChanged, this, [this](int row) { Show(row); });
    // There are no files yet, so this starts the sheet with Upload disabled.
    ControlTextDidChange();
}

void NUploadFiles::SetCategories(const QList<seams::VideoCategory>& categories) {
    iCategoryPopup->clear();
    // The label is shown; the term is what the record keeps.
    for (const seams::VideoCategory& category : categories)
        iCategoryPopup->addItem(category.label.isEmpty() ? category.term : category.label, category.term);
}

void NUploadFiles::SetFiles(const QList<seams::VideoUploadFile>& files) {
    fFiles = files;
    // Must precede clear(), which can signal row -1 and so run Show: with the old fShown, Keep
    // would write the old fields into the new files.
    fShown = -1;
    iList->clear();
    for (const seams::VideoUploadFile& file : fFiles) iList->addItem(QFileInfo(file.path).fileName());
    // After clear() there is no current row, so moving to row 0 sends the signal and Show(0) fills
    // the fields.
    if (!fFiles.isEmpty()) iList->setCurrentRow(0);
    ControlTextDidChange();
}

void NUploadFiles::Show(int row) {
    Keep();
    fShown = row >= 0 && row < fFiles.size() ? row : -1;
    // Without a valid row a default-made file is shown in place of one from the list.
    const seams::VideoUploadFile shown = fShown >= 0 ? fFiles[fShown] : seams::VideoUploadFile();
    iName->setText(shown.title);
    iDesc->setText(shown.description);
    iKeys->setText(shown.keywords);
    // A term that names no category shows the first one.
    const int at = iCategoryPopup->findData(shown.category);
    // Keep stores whatever the pop-up has selected, so an unknown term becomes the first
    // category's term once the file is kept. With no categories nothing is selected and an empty
    // term is kept.
    iCategoryPopup->setCurrentIndex(at >= 0 ? at : 0);
    iPrivate->setChecked(shown.isPrivate);
    ControlTextDidChange();
}

void NUploadFiles::Keep() {
    if (fShown < 0 || fShown >= fFiles.size()) return;
    seams::VideoUploadFile& file = fFiles[fShown];
    file.title = iName->text();
    file.description = iDesc->text();
    file.keywords = iKeys->text();
    file.category = iCategoryPopup->currentData().toString();
    file.isPrivate = iPrivate->isChecked();
}

void NUploadFiles::ControlTextDidChange() {
    // Looks only at the file on show; its category and private flag do not matter here.
    iUpload->setEnabled(!fFiles.isEmpty() && !iName->text().isEmpty() && !iDesc->text().isEmpty() &&
                        !iKeys->text().isEmpty());
}

void NUploadFiles::ButtonPressed(int tag) {
    // Runs for every tag, Cancel included, so the caller must go by the tag when deciding whether
    // to use Files().
    Keep();
    NSheet::ButtonPressed(tag);
}
