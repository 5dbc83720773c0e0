/*
 * Lets the user edit the name of an item to download and choose the local folder for it. Each
 * folder, whether set by the caller or picked in the chooser, passes through SetDestFolder, which
 * alone decides whether Download is enabled. A given fCheck may answer later, so the folder is
 * kept in iDstSpec at once and displayed only when found. ButtonPressed opens the chooser for
 * Browse and ends the sheet for the other tags.
 */
#include "services/ui/NDownloadItem.h"

#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "seams/SheetRequest.h"
#include "seams/Strings.h"
#include "services/ui/SheetParts.h"

namespace {

constexpr int kFieldWidth = 360;

}  // namespace

NDownloadItem::NDownloadItem(QWidget* parent, const seams::Strings* strings, FolderCheck check)
    : NSheet(parent, strings), fCheck(std::move(check)) {
    setObjectName(QStringLiteral("DownloadItem"));
    auto* outer = new QVBoxLayout(this);
    iPrompt = SheetParts::PlainLabel(QString(), this);
    iPrompt->setObjectName(QStringLiteral("iPrompt"));
    iPrompt->setWordWrap(true);
    outer->addWidget(iPrompt);
    auto* form = new QFormLayout;
    iSrcItem = AddField(form, "DownloadItemName", "iSrcItem");
    iSrcItem->setMinimumWidth(kFieldWidth);
    iDstItem = new QLineEdit(this);
    iDstItem->setObjectName(QStringLiteral("iDstItem"));
    iDstItem->setReadOnly(true);
    iDstItem->setPlaceholderText(this->strings().Localized("DownloadItemNoFolder"));
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(iDstItem, 1);
    folderRow->addWidget(AddButton("BtnBrowse", kBrowseTag));
    form->addRow(SheetParts::PlainLabel(this->strings().Localized("DownloadItemFolder"), this), folderRow);
    outer->addLayout(form);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(AddButton("BtnCancel", seams::kSheetCancel));
    fDownload = AddButton("BtnDownload", seams::kSheetOK);
    fDownload->setDefault(true);
    // No folder is set yet; SetDestFolder enables the button.
    fDownload->setEnabled(false);
    row->addWidget(fDownload);
    outer->addLayout(row);
}

void NDownloadItem::SetPrompt(const QString& prompt) { iPrompt->setText(prompt); }

void NDownloadItem::SetSrcItem(const QString& name) { iSrcItem->setText(name); }

void NDownloadItem::SetDestFolder(const QString& folder) {
    // Stored before any check, so DestFolder returns this folder even while the field is empty.
    // The native separators are for display only.
    iDstSpec = folder;
    const auto show = [this](bool there) {
        iDstItem->setText(there ? QDir::toNativeSeparators(iDstSpec) : QString());
        fDownload->setEnabled(there);
    };
    // Without a check, an empty folder is the one case that keeps Download disabled.
    if (!fCheck) return show(!folder.isEmpty());
    show(false);
    // show uses this sheet's bare pointer, so it may run only after self was found alive.
    // Comparing the folder drops a late answer: if A and then B was chosen, the answer for A
    // changes nothing.
    fCheck(folder, [self = QPointer<NDownloadItem>(this), folder, show](bool there) {
        // The sheet may have closed, or another folder been chosen, while the check looked.
        if (self && self->iDstSpec == folder) show(there);
    });
}

void NDownloadItem::ButtonPressed(int tag) {
    if (tag == kBrowseTag) {
        // A sheet on this sheet: one folder, starting where the item goes now.
        fChooser = new QFileDialog(this, QString(), iDstSpec);
        fChooser->setObjectName(QStringLiteral("downloadItemChooser"));
        fChooser->setFileMode(QFileDialog::Directory);
        fChooser->setOption(QFileDialog::ShowDirsOnly);
        fChooser->setOption(QFileDialog::DontUseNativeDialog);
        fChooser->setWindowModality(Qt::WindowModal);
        fChooser->setAttribute(Qt::WA_DeleteOnClose);
        connect(fChooser, &QFileDialog::finished, this, [this](int result) { BrowseChoosen(result); });
        // open returns at once; the choice arrives in BrowseChoosen through the finished signal.
        fChooser->open();
        return;
    }
    // Return presses Download even while it waits for a folder.
    if (tag == seams::kSheetOK && !fDownload->isEnabled()) return;
    // The name is taken for Cancel too, so the tag has to tell whether it counts.
    iName = iSrcItem->text();
    NSheet::ButtonPressed(tag);
}

void NDownloadItem::BrowseChoosen(int result) {
    if (result == QDialog::Accepted && fChooser) {
        const QStringList chosen = fChooser->selectedFiles();
        if (!chosen.isEmpty()) SetDestFolder(chosen.front());
    }
    // The chooser deletes itself on closing, so the pointer is dropped whatever the result was.
    fChooser = nullptr;
    activateWindow();
}
