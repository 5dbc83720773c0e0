// The one way the program asks the user something or shows a short error:
// a message, an icon and buttons chosen by a mask (QuestionLayout). The
// answer is the pressed button's tag. Modal forms wait for the answer (an
// application-modal exec(), only where a caller needs the answer at once);
// sheet forms return at once and hand the answer to a did-end handler.
//
// A worker's question (message 1) is shown as a sheet whose handler answers
// the worker through its answer token (see WorkerQuestion.h).
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <map>
#include <optional>

#include "services/ui/logic/QuestionLayout.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class SheetRunner;

namespace seams {
class Strings;
}

class NQuestion final : public QDialog {
    Q_OBJECT
public:
    using DidEnd = std::function<void(int code)>;
    using CheckDidEnd = std::function<void(int code, bool checked)>;

    // The check box's text unless the caller names another key.
    static constexpr const char* kDefaultCheckKey = "QuestDontAskAgain";

    // ---- Modal forms: the answer code; a missing message answers 2.
    static int ShowQuest(const std::optional<QString>& message, unsigned mask, int icon,
                         QWidget* parent = nullptr);
    static int ShowQuestFromRes(const char* key, unsigned mask, const QString* param, int icon,
                                QWidget* parent = nullptr);

    // ---- Sheet forms: nothing is shown for a missing message (nullptr).
    // They bring the window to the front, begin the sheet (timed when the
    // preferences ask for it) and then restore the default label keys.
    static NQuestion* ShowSheet(const std::optional<QString>& message, unsigned mask, int icon,
                                QWidget* window, DidEnd didEnd = {});
    static NQuestion* ShowSheetFromRes(const char* key, const QString* param, unsigned mask, int icon,
                                       QWidget* window, DidEnd didEnd = {});
    // With a check box preset to `checked`; the handler gets its state too.
    static NQuestion* ShowCheckSheet(const char* key, unsigned mask, const QString* param, int icon,
                                     bool checked, QWidget* window, CheckDidEnd didEnd,
                                     const char* checkKey = kDefaultCheckKey);
    // An error text under a localized title, the stop icon and one OK button.
    static NQuestion* ShowErrorSheet(const std::optional<QString>& error, const char* titleKey,
                                     QWidget* window, DidEnd didEnd = {});

    // ---- The object itself (what the forms above use).
    enum class Form { Question, Error };
    explicit NQuestion(Form form, QWidget* parent = nullptr, const seams::Strings* strings = nullptr);

    // Lays out the buttons, the icon and the check box; YES.
    bool Create(unsigned mask, int icon, bool withCheck);
    bool CreateWithString(const QString& message, unsigned mask, int icon, bool withCheck);
    void SetError(const QString& error, const QString& title);
    void SetCheckState(bool checked);
    void SetCheckText(const QString& text);
    // Return presses the button that answers `tag` instead of the Yes button;
    // nothing when the mask left that button out.
    void SetDefaultAnswer(int tag);
    bool CheckState() const { return fChecked; }

    // Begins the sheet on the window with the runner (timed or plain).
    void BeginSheet(QWidget* window, SheetRunner& runner, bool timed, DidEnd didEnd);

    // The button of a role, null when the mask left it out (tests, views).
    QPushButton* Button(QuestionButtonRole role) const;
    bool IsBrowse() const { return fBrowse; }
    QString Message() const;
    QLabel* IconLabel() const { return iIcon; }

    void ButtonPressed(int tag);
    void reject() override;

private:
    void BuildFrame();

    const seams::Strings* fStrings;
    Form fForm;
    QVBoxLayout* fTexts = nullptr;  // the message, the check box, the error text
    QLabel* iIcon = nullptr;
    QLabel* iMessage = nullptr;
    QCheckBox* iCheck = nullptr;
    QPlainTextEdit* iErrorMsg = nullptr;
    std::map<QuestionButtonRole, QPushButton*> fButtons;
    bool fBrowse = false;
    bool fChecked = false;
    int fEscapeTag = 2;
};

// Whether sheets end by themselves (the preference "AutoClose").
bool QuestionsUseTimedSheets();
