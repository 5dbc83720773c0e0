/*
 * Asks a user for a password in a modal sheet and has it verified on a detached thread, so the
 * event loop keeps running meanwhile. OK hands the typed text to that thread, the result is posted
 * back to the main thread, and Answer lets fDecision pick between accepting, closing and asking
 * again. fChecking spans this round trip, and while it is set both OK and Cancel are ignored.
 * IsUserAuthorized wraps the whole exchange in one blocking call.
 */
#include "services/ui/DesktopOwnerDialog.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <thread>

#include "seams/SheetRequest.h"
#include "seams/Strings.h"
#include "services/ui/SheetParts.h"

namespace {

// Wide enough that the prompt wraps at most once for a usual user name.
constexpr int kMinimumWidth = 380;

}  // namespace

DesktopOwnerDialog::DesktopOwnerDialog(const std::string& user, PasswordCheck check, QWidget* parent,
                                       const seams::Strings* strings)
    : NSheet(parent, strings), fDecision(user), fCheck(std::move(check)) {
    setObjectName(QStringLiteral("desktopOwner"));
    setWindowTitle(this->strings().Localized("AuthOwnerTitle"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(CautionIcon(), 0, Qt::AlignTop);
    auto* prompt = SheetParts::PlainLabel(
        this->strings().Localized("AuthOwnerPrompt").replace(QStringLiteral("%@"), QString::fromStdString(user)), this);
    prompt->setWordWrap(true);
    top->addWidget(prompt, 1);
    layout->addLayout(top);
    auto* form = new QFormLayout;
    fPassword = AddField(form, "AuthOwnerPassword", "ownerPassword", true);
    layout->addLayout(form);
    fNotice = SheetParts::PlainLabel(QString(), this);
    fNotice->setObjectName(QStringLiteral("notice"));
    fNotice->setWordWrap(true);
    layout->addWidget(fNotice);
    QHBoxLayout* buttons = CancelOKRow();
    layout->addLayout(buttons);
    // Found by object name among the buttons made by CancelOKRow; a miss gives null, hence the
    // tests before each use.
    fOK = findChild<QPushButton*>(QStringLiteral("BtnOK"));
    setMinimumWidth(kMinimumWidth);
    setModal(true);
}

void DesktopOwnerDialog::ButtonPressed(int tag) {
    if (tag != seams::kSheetOK) {
        if (!fChecking) NSheet::ButtonPressed(seams::kSheetCancel);
        return;
    }
    if (fChecking) return;
    // With no try left or no check to run, OK ends the sheet as Cancel does, so fAuthorized stays
    // false.
    if (!fDecision.CanAsk() || !fCheck) {
        NSheet::ButtonPressed(seams::kSheetCancel);
        return;
    }
    fChecking = true;
    fPassword->setEnabled(false);
    if (fOK) fOK->setEnabled(false);
    fNotice->setText(strings().Localized("AuthOwnerChecking"));
    std::string password = fPassword->text().toStdString();
    fPassword->clear();
    // The answer comes back to the dialog if it still exists.
    QPointer<DesktopOwnerDialog> self(this);
    // The thread holds its own copies of the check, user and password, because the dialog may be
    // destroyed before the check returns. It carries self along without looking at it.
    std::thread([self, check = fCheck, user = fDecision.User(), password = std::move(password)]() mutable {
        const EPasswordCheck result = check(user, password);
        std::fill(password.begin(), password.end(), '\0');
        // Called from the worker, this queues the lambda on the main thread's event loop, the one
        // place where self is tested and the widgets are touched.
        QMetaObject::invokeMethod(qApp, [self, result] {
            if (self) self->Answer(result);
        });
    }).detach();
}

void DesktopOwnerDialog::Answer(EPasswordCheck result) {
    fChecking = false;
    emit checked(result);
    switch (fDecision.Checked(result)) {
        case DesktopOwnerCheck::EStep::kAuthorized:
            fAuthorized = true;
            NSheet::ButtonPressed(seams::kSheetOK);
            return;
        case DesktopOwnerCheck::EStep::kRefused:
            NSheet::ButtonPressed(seams::kSheetCancel);
            return;
        case DesktopOwnerCheck::EStep::kAskAgain:
            break;
    }
    fPassword->setEnabled(true);
    if (fOK) fOK->setEnabled(true);
    fNotice->setText(strings().Localized("AuthOwnerWrong"));
    fPassword->setFocus();
}

bool IsUserAuthorized(QWidget* parent, PasswordCheck check) {
    const std::string user = LoggedInUserName();
    if (user.empty()) return false;
    DesktopOwnerDialog dialog(user, std::move(check), parent);
    // The nested event loop of exec also delivers the worker's posted answer.
    dialog.exec();
    return dialog.Authorized();
}
