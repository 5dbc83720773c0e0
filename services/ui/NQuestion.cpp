/*
 * Builds a message dialog from a button mask and delivers the pressed button's tag as the answer.
 * BuildFrame makes the fixed part, Create adds the icon, buttons and optional check box, and the
 * static functions join these steps and run the result. The modal forms return the code from
 * exec(), while the sheet forms hand the dialog to the shared SheetRunner and return at once.
 * Clicks and Escape both end in ButtonPressed, which closes the dialog with the tag as its result.
 * Button labels come from the shared QuestionLabels state, which Create reads, so custom labels
 * must be set before a form is called.
 */
#include "services/ui/NQuestion.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

#include "seams/SheetRequest.h"
#include "seams/Strings.h"
#include "services/NPrefs.h"
#include "services/ui/SheetParts.h"
#include "services/ui/SheetRunner.h"
#include "services/ui/logic/QuestionLabels.h"
#include "services/ui/logic/QuestionText.h"

namespace {

constexpr int kMessageWidth = 360;
constexpr int kErrorTextHeight = 120;
// Space between the rarer choices on the left and the usual ones.
constexpr int kButtonGroupGap = 24;
constexpr int kErrorIcon = 0;
constexpr unsigned kErrorMask = kQuestionMaskNotice;

}  // namespace

// Without loaded preferences the fixed default decides.
bool QuestionsUseTimedSheets() { return gPrefs ? gPrefs->AutoClose() : NPrefs::kFixedAutoClose; }

// The strings object is kept by pointer, not copied, so one passed in must outlive the dialog.
NQuestion::NQuestion(Form form, QWidget* parent, const seams::Strings* strings)
    : QDialog(parent), fStrings(strings ? strings : &seams::DefaultStrings()), fForm(form) {
    setObjectName(form == Form::Error ? QStringLiteral("ErrorView") : QStringLiteral("Question"));
    BuildFrame();
}

void NQuestion::BuildFrame() {
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    iIcon = SheetParts::PlainLabel(QString(), this);
    iIcon->setObjectName(QStringLiteral("iIcon"));
    iIcon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    iIcon->setFixedWidth(SheetParts::kAlertIconSize + 8);
    top->addWidget(iIcon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    // Kept so that Create can later append the check box below the texts.
    fTexts = texts;
    iMessage = SheetParts::PlainLabel(QString(), this);
    iMessage->setObjectName(QStringLiteral("iMessage"));
    iMessage->setWordWrap(true);
    iMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    iMessage->setMinimumWidth(kMessageWidth);
    // In the error form this label carries the title, hence the bold font; the error itself goes
    // into the text box below it.
    if (fForm == Form::Error) {
        QFont bold = iMessage->font();
        bold.setBold(true);
        iMessage->setFont(bold);
    }
    texts->addWidget(iMessage);
    // The question form leaves iErrorMsg null, which SetError checks for.
    if (fForm == Form::Error) {
        iErrorMsg = new QPlainTextEdit(this);
        iErrorMsg->setObjectName(QStringLiteral("iErrorMsg"));
        iErrorMsg->setReadOnly(true);
        iErrorMsg->setMinimumHeight(kErrorTextHeight);
        texts->addWidget(iErrorMsg);
    }
    top->addLayout(texts, 1);
    outer->addLayout(top);
}

// Call this once per dialog, since each call appends another row of buttons. The layout must
// contain a Yes button, because the default is set on it without a check.
bool NQuestion::Create(unsigned mask, int icon, bool withCheck) {
    const QuestionLayout layout = LayOutQuestion(mask, icon, QuestionLabels::Current());
    iIcon->setPixmap(SheetParts::AlertIcon(layout.icon, this));
    fBrowse = layout.browse;
    if (withCheck) {
        iCheck = new QCheckBox(fStrings->Localized(kDefaultCheckKey), this);
        iCheck->setObjectName(QStringLiteral("iCheck"));
        // Mirrors the box in fChecked, so CheckState() also works for a dialog without a box.
        connect(iCheck, &QCheckBox::toggled, this, [this](bool on) { fChecked = on; });
        fTexts->addWidget(iCheck);
    }
    // The rarer choices stand left, the usual ones right with the default last.
    auto* row = new QHBoxLayout;
    bool stretched = false;
    bool hasCancel = false, hasNo = false;
    for (const QuestionButton& planned : layout.buttons) {
        const bool rightGroup = planned.role == QuestionButtonRole::Cancel ||
                                planned.role == QuestionButtonRole::No || planned.role == QuestionButtonRole::Yes;
        // The stretch goes in once, before the first button of the right group, so the layout has
        // to list the rarer choices first. For a rarer choice, No and Yes, the row becomes choice,
        // 24 pixels, stretch, No, Yes. With only No and Yes the row is still empty here, so the
        // gap is left out and the stretch alone pushes them right.
        if (rightGroup && !stretched) {
            if (row->count() > 0) row->addSpacing(kButtonGroupGap);
            row->addStretch(1);
            stretched = true;
        }
        QPushButton* button = SheetParts::MakeButton(*fStrings, planned.labelKey.c_str(), planned.answer, this);
        button->setEnabled(planned.enabled);
        // Copied for the lambda, because the planned button belongs to a local layout that is gone
        // by the time of a click.
        const int tag = planned.answer;
        connect(button, &QPushButton::clicked, this, [this, tag] { ButtonPressed(tag); });
        row->addWidget(button);
        fButtons[planned.role] = button;
        hasCancel |= planned.role == QuestionButtonRole::Cancel;
        hasNo |= planned.role == QuestionButtonRole::No;
    }
    fButtons[QuestionButtonRole::Yes]->setDefault(true);
    // Escape gives the mildest answer on offer: Cancel if present, otherwise No, otherwise Yes. A
    // Yes/No question thus answers No, and a lone OK button answers Yes.
    fEscapeTag = hasCancel ? int(kQuestionCancel) : hasNo ? int(kQuestionNo) : int(kQuestionYes);
    this->layout()->addItem(row);
    return true;
}

bool NQuestion::CreateWithString(const QString& message, unsigned mask, int icon, bool withCheck) {
    Create(mask, icon, withCheck);
    iMessage->setText(message);
    return true;
}

// In the question form there is no error box, so only the title and the icon change. The error is
// set as plain text, so markup in it appears literally.
void NQuestion::SetError(const QString& error, const QString& title) {
    if (iErrorMsg) iErrorMsg->setPlainText(error);
    iMessage->setText(title);
    iIcon->setPixmap(SheetParts::AlertIcon(IconForQuestion(kErrorIcon, kErrorMask), this));
}

void NQuestion::SetCheckState(bool checked) {
    // Stored directly too, since without a box, or with its state unchanged, no toggled signal
    // would do it.
    fChecked = checked;
    if (iCheck) iCheck->setChecked(checked);
}

void NQuestion::SetCheckText(const QString& text) {
    if (iCheck) iCheck->setText(text);
}

// The search finishes before anything is changed, so an unknown tag leaves the present default
// alone. The second pass also clears the flag on the other buttons.
void NQuestion::SetDefaultAnswer(int tag) {
    QPushButton* chosen = nullptr;
    for (const auto& [role, button] : fButtons)
        if (SheetParts::TagOf(button) == tag) chosen = button;
    if (!chosen) return;
    for (const auto& [role, button] : fButtons) button->setDefault(button == chosen);
}

QPushButton* NQuestion::Button(QuestionButtonRole role) const {
    auto found = fButtons.find(role);
    return found == fButtons.end() ? nullptr : found->second;
}

QString NQuestion::Message() const { return iMessage->text(); }

void NQuestion::ButtonPressed(int tag) { done(tag); }

// Escape would otherwise end the dialog with QDialog's own code 0, which is not the tag chosen for
// it in Create.
void NQuestion::reject() { ButtonPressed(fEscapeTag); }

void NQuestion::BeginSheet(QWidget* window, SheetRunner& runner, bool timed, DidEnd didEnd) {
    if (timed)
        runner.beginTimedSheet(this, window, std::move(didEnd));
    else
        runner.beginSheet(this, window, std::move(didEnd));
}

// ---- Modal forms

int NQuestion::ShowQuest(const std::optional<QString>& message, unsigned mask, int icon, QWidget* parent) {
    // Only a missing message counts as Cancel; an empty one is still shown.
    if (!message) return kQuestionCancel;
    NQuestion question(Form::Question, parent);
    question.CreateWithString(*message, mask, icon, false);
    question.setWindowModality(Qt::ApplicationModal);
    // exec() runs a nested event loop, so timers and other slots can run before the answer
    // returns.
    return question.exec();
}

int NQuestion::ShowQuestFromRes(const char* key, unsigned mask, const QString* param, int icon,
                                QWidget* parent) {
    const std::optional<QString> text =
        QuestionText::FormatMessageLookedUp(key, param, seams::DefaultStrings());
    if (!text) return kQuestionCancel;
    return ShowQuest(text, mask, icon, parent);
}

// ---- Sheet forms

NQuestion* NQuestion::ShowSheet(const std::optional<QString>& message, unsigned mask, int icon,
                                QWidget* window, DidEnd didEnd) {
    // The handler is not called in this case, so a caller waiting for it must check for nullptr.
    if (!message) return nullptr;
    auto* question = new NQuestion(Form::Question, window);
    question->CreateWithString(*message, mask, icon, false);
    SheetParts::BringToFront(window);
    question->BeginSheet(window, SheetRunner::Shared(), QuestionsUseTimedSheets(), std::move(didEnd));
    // Must come after CreateWithString, which has read the labels by then; the next question
    // starts from the defaults.
    QuestionLabels::SetButtonsTextDef();
    return question;
}

NQuestion* NQuestion::ShowSheetFromRes(const char* key, const QString* param, unsigned mask, int icon,
                                       QWidget* window, DidEnd didEnd) {
    return ShowSheet(QuestionText::FormatMessageLookedUp(key, param, seams::DefaultStrings()), mask, icon,
                     window, std::move(didEnd));
}

NQuestion* NQuestion::ShowCheckSheet(const char* key, unsigned mask, const QString* param, int icon,
                                     bool checked, QWidget* window, CheckDidEnd didEnd,
                                     const char* checkKey) {
    const std::optional<QString> text = QuestionText::FormatMessage(key, param, seams::DefaultStrings());
    if (!text) return nullptr;
    auto* question = new NQuestion(Form::Question, window);
    question->CreateWithString(*text, mask, icon, true);
    // Replaces the default text that Create gave the box; a null key falls back to that same
    // default.
    question->SetCheckText(seams::DefaultStrings().Localized(checkKey ? checkKey : kDefaultCheckKey));
    question->SetCheckState(checked);
    // The handler may run after the dialog has been deleted. The guarded pointer then reads as
    // null and the box is reported as unticked.
    QPointer<NQuestion> guard(question);
    SheetParts::BringToFront(window);
    // A window busy with another sheet: the runner shows this one after it.
    question->BeginSheet(window, SheetRunner::Shared(), QuestionsUseTimedSheets(),
                         [guard, didEnd](int code) {
                             if (didEnd) didEnd(code, guard ? guard->CheckState() : false);
                         });
    QuestionLabels::SetButtonsTextDef();
    return question;
}

NQuestion* NQuestion::ShowErrorSheet(const std::optional<QString>& error, const char* titleKey,
                                     QWidget* window, DidEnd didEnd) {
    if (!error) return nullptr;
    auto* question = new NQuestion(Form::Error, window);
    question->Create(kErrorMask, kErrorIcon, false);
    // A null title key gives an empty title, not a fallback text.
    question->SetError(*error, titleKey ? seams::DefaultStrings().Localized(titleKey) : QString());
    SheetParts::BringToFront(window);
    question->BeginSheet(window, SheetRunner::Shared(), QuestionsUseTimedSheets(), std::move(didEnd));
    return question;
}
