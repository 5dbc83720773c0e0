// The overwrite, failed log-in, entry and proxy sheets.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "GuiTest.h"
#include "seams/ManualScheduler.h"
#include "services/ui/NCtCAuthorize.h"
#include "services/ui/NLoginFailed.h"
#include "services/ui/NNewEntry.h"
#include "services/ui/NProxy.h"
#include "services/ui/NQuestionOW.h"
#include "services/ui/SheetParts.h"
#include "services/ui/SheetRunner.h"

namespace {

// Name, both sizes, both dates, direction.
const QStringList kDownloadPayload = {"report.pdf", "1,204,311 B", "1,204,311 B", "12/18/2026 09:41",
                                      "12/01/2026 17:05", "D"};
const QString kFormat = QStringLiteral("\"%@\" already exists in \"%@\". Do you want to replace it?");

class SmallSheets : public guitest::GuiTest {
protected:
    NQuestionOW* Overwrite(unsigned mask = 1 + 2 + 8 + 64) {
        auto* sheet = new NQuestionOW(window);
        EXPECT_TRUE(sheet->SetMessage(kFormat, kDownloadPayload, "/home/anna/Downloads"));
        sheet->SetButtons(mask);
        runner.beginSheet(sheet, window, [this](int code) { answers.push_back(code); });
        return sheet;
    }
    void Press(QDialog* sheet, int tag) {
        auto* button = qobject_cast<QPushButton*>(SheetParts::FindTagged(sheet, tag));
        ASSERT_NE(button, nullptr) << tag;
        button->click();
    }
    seams::ManualScheduler clock;
    SheetRunner runner{clock};
    std::vector<int> answers;
};

TEST_F(SmallSheets, TheOverwriteSheetShowsBothItemsAndMarksWhatDiffers) {
    NQuestionOW* sheet = Overwrite();
    EXPECT_EQ(sheet->Name(), "report.pdf");
    EXPECT_EQ(sheet->findChild<QLabel*>("iMessage1")->text(), "Server:");
    EXPECT_EQ(sheet->findChild<QLabel*>("iMessage2")->text(), "Local:");
    EXPECT_FALSE(sheet->SizesMarked());
    EXPECT_TRUE(sheet->DatesMarked()) << "equal sizes, different dates: only the dates are red";
    EXPECT_TRUE(sheet->ResumeButton()->isEnabled());
    EXPECT_TRUE(sheet->ReplaceButton()->isDefault());
    EXPECT_FALSE(sheet->SetMessage(kFormat, QStringList{"short"}, "/"));
    guitest::Screenshot(sheet, QStringLiteral("overwrite-sheet"));
    Press(sheet, 2);
}

// A local copy's rows tell the item from the one already there.
TEST_F(SmallSheets, TheOverwriteSheetOfALocalCopyLabelsItsRowsApart) {
    auto* sheet = new NQuestionOW(window);
    const QStringList payload = {"notes.txt", "3,072 B", "17 B", "12/18/2026 09:41", "12/01/2026 17:05", "L",
                                 "/home/anna/Documents"};
    ASSERT_TRUE(sheet->SetMessage(kFormat, payload, "/home/anna/Documents"));
    sheet->SetButtons(1 + 2 + 8);
    runner.beginSheet(sheet, window, [this](int code) { answers.push_back(code); });
    EXPECT_EQ(sheet->findChild<QLabel*>("iMessage1")->text(), "This item:");
    EXPECT_EQ(sheet->findChild<QLabel*>("iMessage2")->text(), "Already there:");
    EXPECT_EQ(sheet->findChild<QLabel*>("iMessage")->text(),
              "\"notes.txt\" already exists in \"/home/anna/Documents\". Do you want to replace it?");
    guitest::Screenshot(sheet, QStringLiteral("overwrite-sheet-local-copy"));
    Press(sheet, 2);
}

TEST_F(SmallSheets, OverwriteWithApplyToAllAnswersTheToAllCodes) {
    struct Case {
        int pressed, expected;
    };
    for (const Case& c : {Case{1, 4}, Case{8, 16}, Case{64, 128}, Case{2, 79}}) {
        answers.clear();
        NQuestionOW* sheet = Overwrite();
        sheet->ApplyAllBox()->setChecked(true);
        EXPECT_FALSE(sheet->NewNameField()->isEnabled()) << "no new name for all items";
        Press(sheet, c.pressed);
        EXPECT_EQ(answers, std::vector<int>{c.expected}) << c.pressed;
    }
}

TEST_F(SmallSheets, ReplaceAfterEditingTheNameAnswersZeroWithTheEditedName) {
    NQuestionOW* sheet = Overwrite();
    sheet->NewNameField()->setText(QString::fromUtf8("report (Kopie) ✓.pdf"));
    EXPECT_EQ(sheet->ReplaceButton()->text(), "Use New Name");
    Press(sheet, 1);
    EXPECT_EQ(answers, std::vector<int>{0});
    EXPECT_EQ(sheet->Name(), QString::fromUtf8("report (Kopie) ✓.pdf"));

    answers.clear();
    NQuestionOW* unchanged = Overwrite();
    Press(unchanged, 1);
    EXPECT_EQ(answers, std::vector<int>{1});

    answers.clear();
    NQuestionOW* noNewNames = Overwrite();
    noNewNames->SetAllowNewName(false);
    noNewNames->NewNameField()->setText("other.pdf");
    Press(noNewNames, 1);
    EXPECT_EQ(answers, std::vector<int>{1});
}

TEST_F(SmallSheets, ResumeIsDisabledOrRemovedByTheMask) {
    NQuestionOW* disabled = Overwrite(1 + 2 + 8 + 128);
    EXPECT_FALSE(disabled->ResumeButton()->isEnabled());
    EXPECT_FALSE(disabled->ResumeButton()->isHidden());
    Press(disabled, 2);
    NQuestionOW* removed = Overwrite(1 + 2 + 8);
    EXPECT_TRUE(removed->ResumeButton()->isHidden());
    Press(removed, 2);
}

TEST_F(SmallSheets, TheFailedLogInSheetHandsBackWhatWasTyped) {
    auto* sheet = new NLoginFailed(window);
    sheet->SetUser("anna", "secret");
    sheet->SetMessage("ftp.example.org");
    runner.beginSheet(sheet, window, [this](int code) { answers.push_back(code); });
    auto* info = qobject_cast<QLabel*>(SheetParts::FindTagged(sheet, NLoginFailed::kAppNameTag));
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->text().startsWith("Ostrel could not log in")) << info->text().toStdString();
    EXPECT_EQ(sheet->findChild<QLabel*>("iMessage")->text(), "Server: ftp.example.org");
    guitest::Screenshot(sheet, QStringLiteral("login-failed-sheet"));
    sheet->findChild<QLineEdit*>("iPassword")->setText(QString::fromUtf8("pässwort"));
    sheet->findChild<QCheckBox*>("iSwitch")->setChecked(true);
    Press(sheet, 1);
    EXPECT_EQ(answers, std::vector<int>{1});
    EXPECT_EQ(sheet->User(), "anna");
    EXPECT_EQ(sheet->Password(), QString::fromUtf8("pässwort"));
    EXPECT_TRUE(sheet->RememberUserPass());
}

TEST_F(SmallSheets, AnEntryTurnedIntoAPasswordReturnsTheHiddenFieldsText) {
    auto* entry = new NNewEntry(window);
    entry->SetPrompt("Please enter the password.");
    entry->SetPasswordType();
    entry->SetNewEntry("ignored");
    EXPECT_EQ(entry->EntryField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(entry->EntryField()->text(), "");
    entry->EntryField()->setText("hidden");
    runner.beginSheet(entry, window, [this](int code) { answers.push_back(code); });
    guitest::Screenshot(entry, QStringLiteral("entry-sheet-password"));
    Press(entry, 1);
    EXPECT_EQ(entry->NewEntry(), "hidden");
}

TEST_F(SmallSheets, AProxyLogInMethodShowsAsItsBaseMethodAndReadsBack) {
    auto* proxy = new NProxy(window);
    proxy->SetHost(QStringLiteral("proxy.example.org"), QStringLiteral("pu"), QStringLiteral("pp"), 5);
    EXPECT_EQ(proxy->MethodPopup()->currentData().toInt(), 4);
    EXPECT_TRUE(proxy->LogSwitch()->isChecked());
    EXPECT_TRUE(proxy->UserField()->isEnabled());
    runner.beginSheet(proxy, window, [this](int code) { answers.push_back(code); });
    guitest::Screenshot(proxy, QStringLiteral("proxy-sheet"));
    Press(proxy, 1);
    EXPECT_EQ(proxy->Method(), 5);
    EXPECT_EQ(proxy->Host(), "proxy.example.org");
    EXPECT_EQ(proxy->User(), "pu");
}

TEST_F(SmallSheets, ChoosingAMethodThatSendsTheProxyUserTurnsTheLogInBoxOn) {
    auto* proxy = new NProxy(window);
    proxy->SetHost(QStringLiteral("proxy"), std::nullopt, std::nullopt, 1);
    EXPECT_FALSE(proxy->LogSwitch()->isChecked());
    EXPECT_FALSE(proxy->UserField()->isEnabled());
    proxy->MethodPopup()->setCurrentIndex(2);
    emit proxy->MethodPopup()->activated(2);
    EXPECT_TRUE(proxy->LogSwitch()->isChecked());
    EXPECT_TRUE(proxy->UserField()->isEnabled());
    delete proxy;
}

TEST_F(SmallSheets, TheFileServerSheetKeepsUserAndPassword) {
    auto* sheet = new NCtCAuthorize(window);
    sheet->SetUser("guest", "");
    runner.beginSheet(sheet, window, [this](int code) { answers.push_back(code); });
    guitest::Screenshot(sheet, QStringLiteral("file-server-user-sheet"));
    Press(sheet, 2);
    EXPECT_EQ(answers, std::vector<int>{2});
    EXPECT_EQ(sheet->User(), "guest");
}

}  // namespace
