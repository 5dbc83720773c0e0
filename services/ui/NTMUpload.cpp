/*
 * Asks for the default upload server and folder. The constructor fills the server pop-up first and
 * then the folder list, which depends on it; picking a server refills the folders. This sheet
 * writes nothing to the preferences until ButtonPressed gets the OK tag; other tags only end it.
 */
#include "services/ui/NTMUpload.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "seams/SheetRequest.h"
#include "seams/Strings.h"
#include "seams/UStringQt.h"
#include "services/NPrefs.h"
#include "services/ui/SheetParts.h"

namespace {

constexpr int kFieldWidth = 300;

}  // namespace

NTMUpload::NTMUpload(NPrefs& prefs, UploadServerSource source, QWidget* parent, const seams::Strings* strings)
    : NSheet(parent, strings), fPrefs(prefs), fSource(std::move(source)) {
    setObjectName(QStringLiteral("TMUpload"));
    auto* outer = new QVBoxLayout(this);
    QLabel* prompt = SheetParts::PlainLabel(this->strings().Localized("TMUploadPrompt"), this);
    prompt->setWordWrap(true);
    outer->addWidget(prompt);
    auto* form = new QFormLayout;
    iTMServer = new QComboBox(this);
    iTMServer->setObjectName(QStringLiteral("iTMServer"));
    iTMServer->setMinimumWidth(kFieldWidth);
    form->addRow(SheetParts::PlainLabel(this->strings().Localized("PrefTMUploadSrv"), this), iTMServer);
    iTMPath = new QComboBox(this);
    iTMPath->setObjectName(QStringLiteral("iTMPath"));
    iTMPath->setEditable(true);
    form->addRow(SheetParts::PlainLabel(this->strings().Localized("PrefTMPath"), this), iTMPath);
    outer->addLayout(form);
    iUseDefault = new QCheckBox(this->strings().Localized("TMUploadUseDefault"), this);
    iUseDefault->setObjectName(QStringLiteral("iUseDefault"));
    outer->addWidget(iUseDefault);
    iHelp = SheetParts::PlainLabel(this->strings().Localized("TMUploadHelp"), this);
    iHelp->setObjectName(QStringLiteral("iHelp"));
    iHelp->setWordWrap(true);
    outer->addWidget(iHelp);
    outer->addLayout(CancelOKRow());

    // The stored server is not offered back: the pop-up starts on "None".
    const std::optional<plat::UString> stored = fPrefs.TMUploadServer();
    FillUploadServers(*iTMServer, fSource, stored ? seams::ToQString(*stored) : QString(),
                      this->strings().Localized("PrefNoServer"));
    // The activated signal comes only from the user's own picks, so the first fill is a direct
    // call.
    connect(iTMServer, &QComboBox::activated, this, [this] { FillFavorities(); });
    FillFavorities();
    // The box is the reverse of the preference: ticked when TMUploadAgain is false. It is set
    // before the connection is made, hence the direct SwitchAgain call below.
    iUseDefault->setChecked(!fPrefs.TMUploadAgain());
    connect(iUseDefault, &QCheckBox::toggled, this, [this] { SwitchAgain(); });
    SwitchAgain();
}

void NTMUpload::SwitchAgain() { iHelp->setVisible(iUseDefault->isChecked()); }

void NTMUpload::FillFavorities() {
    // Refilling the list can change the text in the edit field, so what was typed is put back
    // afterwards and survives a switch of server.
    const QString typed = iTMPath->currentText();
    FillServerPaths(*iTMPath, fSource, iTMServer->currentData().toString(), QString(), QString());
    iTMPath->setEditText(typed);
}

void NTMUpload::ButtonPressed(int tag) {
    if (tag == seams::kSheetOK) {
        const QString typed = iTMPath->currentText().trimmed();
        // A blank folder leaves iPath alone, so on a first OK it stays empty and the empty path is
        // stored. Surrounding spaces are dropped: "  in " becomes "in".
        if (!typed.isEmpty()) iPath = typed;
        // The check box says the sheet is not to be shown again.
        fPrefs.SetTMUploadAgain(!iUseDefault->isChecked());
        fPrefs.SetTMUploadPath(seams::ToUString(iPath));
        const QString uri = iTMServer->currentData().toString();
        iServer = uri;
        fPrefs.SetTMUploadServer(seams::ToUString(uri));
        fPrefs.Save();
    }
    // Called last because it ends the sheet, and Path() and Server() must be set by then.
    NSheet::ButtonPressed(tag);
}
