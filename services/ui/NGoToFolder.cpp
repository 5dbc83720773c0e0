/*
 * Asks for a folder and, given a fCheck, closes on OK only after the entry was accepted. The check
 * may answer later: fCheckPending and fChecking remember which entry is out, and an answer for a
 * different one is dropped. A refusal is shown in iMessage and leaves the sheet open for another
 * try.
 */
#include "services/ui/NGoToFolder.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "seams/SheetRequest.h"
#include "services/ui/SheetParts.h"

namespace {

constexpr int kFieldWidth = 360;

}  // namespace

NGoToFolder::NGoToFolder(QWidget* parent, const seams::Strings* strings, Check check)
    : NSheet(parent, strings), fCheck(std::move(check)) {
    setObjectName(QStringLiteral("GoToFolder"));
    auto* outer = new QVBoxLayout(this);
    iPrompt = SheetParts::PlainLabel(QString(), this);
    iPrompt->setObjectName(QStringLiteral("iPrompt"));
    iPrompt->setWordWrap(true);
    outer->addWidget(iPrompt);
    iNewEntryField = new QLineEdit(this);
    iNewEntryField->setObjectName(QStringLiteral("iNewEntryField"));
    iNewEntryField->setMinimumWidth(kFieldWidth);
    outer->addWidget(iNewEntryField);
    iMessage = SheetParts::PlainLabel(QString(), this);
    iMessage->setObjectName(QStringLiteral("iMessage"));
    iMessage->setWordWrap(true);
    QPalette warning = iMessage->palette();
    warning.setColor(QPalette::WindowText, Qt::darkRed);
    iMessage->setPalette(warning);
    outer->addWidget(iMessage);
    outer->addLayout(CancelOKRow());
    // A refusal speaks of the entry that was checked, so it goes as soon as the text changes.
    if (fCheck) connect(iNewEntryField, &QLineEdit::textChanged, iMessage, [this] { iMessage->clear(); });
}

void NGoToFolder::SetEdit(const QString& entry, const QString& prompt) {
    iNewEntryField->setText(entry);
    // Selected whole, so that typing replaces the suggested entry.
    iNewEntryField->selectAll();
    iPrompt->setText(prompt);
    iMessage->clear();
}

QString NGoToFolder::Message() const { return iMessage->text(); }

void NGoToFolder::ButtonPressed(int tag) {
    iName = iNewEntryField->text();
    if (tag != seams::kSheetOK || !fCheck) {
        NSheet::ButtonPressed(tag);
        return;
    }
    // Pressing OK twice on the same entry starts one check; a changed entry starts a new one that
    // supersedes the first.
    if (fCheckPending && fChecking == iName) return;
    fCheckPending = true;
    fChecking = iName;
    QPointer<NGoToFolder> self(this);
    fCheck(iName, [self, entry = iName](const QString& refused) {
        // The sheet may have closed, or the entry changed, while the check looked.
        if (!self || !self->fCheckPending || self->fChecking != entry) return;
        // Cleared before the text is compared, so that the next OK can start a check even if this
        // answer is dropped.
        self->fCheckPending = false;
        if (self->iNewEntryField->text() != entry) return;
        if (!refused.isEmpty()) {
            self->iMessage->setText(refused);
            return;
        }
        self->iName = entry;
        self->NSheet::ButtonPressed(seams::kSheetOK);
    });
}
