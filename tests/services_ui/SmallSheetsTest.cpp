// The overwrite, failed log-in, entry, proxy, download-item, upload and video upload sheets.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include <QTemporaryDir>

#include "GuiTest.h"
#include "platform/UserDefaults.h"
#include "services/NPrefs.h"
#include "seams/ManualScheduler.h"
#include "services/ui/NCtCAuthorize.h"
#include "seams/SheetRequest.h"
#include "services/ui/NDownloadItem.h"
#include "services/ui/NGoToFolder.h"
#include "services/ui/NTMUpload.h"
#include "services/ui/NUploadFiles.h"
#include "services/NPrefs.h"
#include "platform/UserDefaults.h"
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
// The two %@ marks are filled in order with the item's name and the folder. With "notes.txt" and
// "/home/anna/Documents" the sheet reads: "notes.txt" already exists in "/home/anna/Documents". Do
// you want to replace it?
const QString kFormat = QStringLiteral("\"%@\" already exists in \"%@\". Do you want to replace it?");

// Fixture for the sheet tests. A sheet begun on the runner reports its end through a lambda that
// appends the code to answers, so a test can check both which code came and that it came once.
// Sheets get the inherited window as parent.
class SmallSheets : public guitest::GuiTest {
protected:
    // The mask is a sum of bits. In the default, 1 + 2 + 8 + 64 = 75, the 64 gives an enabled
    // Resume button; 128 in its place shows the button disabled, and with neither bit it is
    // hidden.
    NQuestionOW* Overwrite(unsigned mask = 1 + 2 + 8 + 64) {
        auto* sheet = new NQuestionOW(window);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot
        // stand in a function that returns a pointer.
        EXPECT_TRUE(sheet->SetMessage(kFormat, kDownloadPayload, "/home/anna/Downloads"));
        sheet->SetButtons(mask);
        runner.beginSheet(sheet, window, [this](int code) { answers.push_back(code); });
        return sheet;
    }
    // Finds the button by its tag, not its text, and clicks it as a user would. A click on a
    // disabled button does nothing in Qt. The ASSERT leaves only this helper: after a missing
    // button the calling test runs on, and a later check of answers is likely to fail too.
    void Press(QDialog* sheet, int tag) {
        auto* button = qobject_cast<QPushButton*>(SheetParts::FindTagged(sheet, tag));
        ASSERT_NE(button, nullptr) << tag;
        button->click();
    }
    // Must stay declared above the runner, which is built from it: members are constructed in the
    // order of declaration and destroyed in reverse.
    seams::ManualScheduler clock;
    SheetRunner runner{clock};
    std::vector<int> answers;
};

// The payload holds the same size twice (1,204,311 B) and two dates (12/18 and 12/01), so just one
// of the two marks may appear. Its last entry, "D", is what leads to the row labels Server and
// Local.
TEST_F(SmallSheets, TheOverwriteSheetShowsBothItemsAndMarksWhatDiffers) {
    NQuestionOW* sheet = Overwrite();
    EXPECT_EQ(sheet->Name(), "report.pdf");
    EXPECT_EQ(sheet->findChild<QLabel*>("iMessage1")->text(), "Server:");
    EXPECT_EQ(sheet->findChild<QLabel*>("iMessage2")->text(), "Local:");
    EXPECT_FALSE(sheet->SizesMarked());
    EXPECT_TRUE(sheet->DatesMarked()) << "equal sizes, different dates: only the dates are red";
    EXPECT_TRUE(sheet->ResumeButton()->isEnabled());
    EXPECT_TRUE(sheet->ReplaceButton()->isDefault());
    // A list too short to be a payload is refused with false, where the six entries used by
    // Overwrite are accepted.
    EXPECT_FALSE(sheet->SetMessage(kFormat, QStringList{"short"}, "/"));
    guitest::Screenshot(sheet, QStringLiteral("overwrite-sheet"));
    Press(sheet, 2);
}

// A local copy's rows tell the item from the one already there.
TEST_F(SmallSheets, TheOverwriteSheetOfALocalCopyLabelsItsRowsApart) {
    auto* sheet = new NQuestionOW(window);
    // Direction "L" in the sixth place picks the other pair of row labels, and this payload
    // carries the folder as a seventh entry.
    const QStringList payload = {"notes.txt", "3,072 B", "17 B", "12/18/2026 09:41", "12/01/2026 17:05", "L",
                                 "/home/anna/Documents"};
    ASSERT_TRUE(sheet->SetMessage(kFormat, payload, "/home/anna/Documents"));
    // Neither 64 nor 128 is in the mask, so this sheet shows no Resume button.
    sheet->SetButtons(1 + 2 + 8);
    runner.beginSheet(sheet, window, [this](int code) { answers.push_back(code); });
    EXPECT_EQ(sheet->findChild<QLabel*>("iMessage1")->text(), "This item:");
    EXPECT_EQ(sheet->findChild<QLabel*>("iMessage2")->text(), "Already there:");
    EXPECT_EQ(sheet->findChild<QLabel*>("iMessage")->text(),
              "\"notes.txt\" already exists in \"/home/anna/Documents\". Do you want to replace it?");
    guitest::Screenshot(sheet, QStringLiteral("overwrite-sheet-local-copy"));
    Press(sheet, 2);
}

// With the box ticked each button ends the sheet with a different code than its own tag: 1 gives
// 4, 8 gives 16, 64 gives 128 and 2 gives 79. The 128 here is an end code and has nothing to do
// with the mask bit 128 that disables Resume.
TEST_F(SmallSheets, OverwriteWithApplyToAllAnswersTheToAllCodes) {
    struct Case {
        int pressed, expected;
    };
    for (const Case& c : {Case{1, 4}, Case{8, 16}, Case{64, 128}, Case{2, 79}}) {
        // Each pass opens a sheet of its own, so the codes of the pass before are dropped and the
        // vector must hold exactly one.
        answers.clear();
        NQuestionOW* sheet = Overwrite();
        sheet->ApplyAllBox()->setChecked(true);
        EXPECT_FALSE(sheet->NewNameField()->isEnabled()) << "no new name for all items";
        Press(sheet, c.pressed);
        EXPECT_EQ(answers, std::vector<int>{c.expected}) << c.pressed;
    }
}

// "Apply to all" answers for the batch that asked: the next batch's sheet
// starts unticked, whatever the last one or the stored preferences held.
TEST_F(SmallSheets, ApplyToAllStartsUntickedInEveryNewSheet) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The store lives in a file inside the temporary folder, so the folder is declared first and
    // outlasts it.
    plat::UserDefaults store(home.filePath(QStringLiteral("defaults")).toStdString());
    NPrefs prefs(store);
    // Set before the first sheet is made, so that a sheet reading this preference would come up
    // ticked and fail the next check.
    prefs.SetQOWCheck(true);
    NQuestionOW* first = Overwrite();
    EXPECT_FALSE(first->ApplyAllBox()->isChecked()) << "not from the stored preferences";
    EXPECT_TRUE(first->NewNameField()->isEnabled());
    first->ApplyAllBox()->setChecked(true);
    Press(first, 1);
    NQuestionOW* second = Overwrite();
    EXPECT_FALSE(second->ApplyAllBox()->isChecked()) << "not from the last batch";
    EXPECT_TRUE(second->NewNameField()->isEnabled());
    Press(second, 1);
    // The first sheet was ticked by hand, so its button 1 answers 4; the second was left alone, so
    // the same button answers plain 1.
    EXPECT_EQ(answers, (std::vector<int>{4, 1}));
}

// Button 1 has two plain answers: 0 when the name was edited, and the caller then reads the new
// one from Name(), or 1 when it was not. Where new names are not allowed, a changed field still
// answers 1.
TEST_F(SmallSheets, ReplaceAfterEditingTheNameAnswersZeroWithTheEditedName) {
    NQuestionOW* sheet = Overwrite();
    sheet->NewNameField()->setText(QString::fromUtf8("report (Kopie) ✓.pdf"));
    EXPECT_EQ(sheet->ReplaceButton()->text(), "Use New Name");
    Press(sheet, 1);
    EXPECT_EQ(answers, std::vector<int>{0});
    // Read after the sheet has ended: callers fetch the name once they have the code, so the sheet
    // has to outlive its own end.
    EXPECT_EQ(sheet->Name(), QString::fromUtf8("report (Kopie) ✓.pdf"));

    answers.clear();
    NQuestionOW* unchanged = Overwrite();
    Press(unchanged, 1);
    EXPECT_EQ(answers, std::vector<int>{1});

    answers.clear();
    NQuestionOW* noNewNames = Overwrite();
    noNewNames->SetAllowNewName(false);
    // setText works from code whether or not the field takes typing, so this proves that the
    // answer ignores the text itself and does not merely rely on a locked field.
    noNewNames->NewNameField()->setText("other.pdf");
    Press(noNewNames, 1);
    EXPECT_EQ(answers, std::vector<int>{1});
}

// Bit 128 keeps Resume in view but greyed, while leaving out both 64 and 128 takes it away.
TEST_F(SmallSheets, ResumeIsDisabledOrRemovedByTheMask) {
    NQuestionOW* disabled = Overwrite(1 + 2 + 8 + 128);
    EXPECT_FALSE(disabled->ResumeButton()->isEnabled());
    // isHidden tells whether the widget itself was hidden, whatever the state of its parents,
    // which makes it steadier here than isVisible.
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
    // SetMessage was given the bare host; the sheet puts "Server: " before it.
    EXPECT_EQ(sheet->findChild<QLabel*>("iMessage")->text(), "Server: ftp.example.org");
    guitest::Screenshot(sheet, QStringLiteral("login-failed-sheet"));
    // The fields are looked up by object name. If one is renamed, findChild returns null and the
    // call through it crashes the test, so names and test must change together.
    sheet->findChild<QLineEdit*>("iPassword")->setText(QString::fromUtf8("pässwort"));
    sheet->findChild<QCheckBox*>("iSwitch")->setChecked(true);
    Press(sheet, 1);
    EXPECT_EQ(answers, std::vector<int>{1});
    // The user was never touched and comes back as set, while the password is the typed one and
    // not the "secret" the sheet started with.
    EXPECT_EQ(sheet->User(), "anna");
    EXPECT_EQ(sheet->Password(), QString::fromUtf8("pässwort"));
    EXPECT_TRUE(sheet->RememberUserPass());
}

TEST_F(SmallSheets, AnEntryTurnedIntoAPasswordReturnsTheHiddenFieldsText) {
    auto* entry = new NNewEntry(window);
    entry->SetPrompt("Please enter the password.");
    entry->SetPasswordType();
    // Once the entry is a password, an offered text is not taken over: the field stays empty, and
    // only what is typed later comes back from NewEntry().
    entry->SetNewEntry("ignored");
    EXPECT_EQ(entry->EntryField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(entry->EntryField()->text(), "");
    entry->EntryField()->setText("hidden");
    runner.beginSheet(entry, window, [this](int code) { answers.push_back(code); });
    guitest::Screenshot(entry, QStringLiteral("entry-sheet-password"));
    Press(entry, 1);
    EXPECT_EQ(entry->NewEntry(), "hidden");
}

// Method 5 is split for display into base method 4 in the popup and a ticked log-in box. Reading
// back joins the two again, so popup 4 with the box ticked yields 5.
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
    // With no user and no password, and a method without log-in, the box starts off and the user
    // field is locked.
    proxy->SetHost(QStringLiteral("proxy"), std::nullopt, std::nullopt, 1);
    EXPECT_FALSE(proxy->LogSwitch()->isChecked());
    EXPECT_FALSE(proxy->UserField()->isEnabled());
    proxy->MethodPopup()->setCurrentIndex(2);
    // QComboBox sends activated only when a user picks an entry, not on setCurrentIndex, so the
    // test sends it by hand to reach the sheet's handler.
    emit proxy->MethodPopup()->activated(2);
    EXPECT_TRUE(proxy->LogSwitch()->isChecked());
    EXPECT_TRUE(proxy->UserField()->isEnabled());
    // This sheet was never begun on the runner, so no end will come for it and the test removes it
    // itself.
    delete proxy;
}

TEST_F(SmallSheets, TheFileServerSheetKeepsUserAndPassword) {
    auto* sheet = new NCtCAuthorize(window);
    sheet->SetUser("guest", "");
    runner.beginSheet(sheet, window, [this](int code) { answers.push_back(code); });
    guitest::Screenshot(sheet, QStringLiteral("file-server-user-sheet"));
    Press(sheet, 2);
    // Button 2 ends the sheet with its own tag as the code, and the user can still be read from it
    // afterwards.
    EXPECT_EQ(answers, std::vector<int>{2});
    EXPECT_EQ(sheet->User(), "guest");
}

}  // namespace

namespace {

// The go-to-folder sheet's check answers later (it looks at the disk on a
// worker): OK ends the sheet only on an answer for the entry still typed, and
// an answer that comes after Cancel ends nothing again.
TEST_F(SmallSheets, TheGoToFolderSheetWaitsForItsCheckAndForgetsALateOne) {
    // Holds each question with its answer function, so the test decides when, and in what order,
    // the checks answer. An answer is a text: a non-empty one is the reason for a refusal, an
    // empty one means the folder can be taken.
    std::vector<std::pair<QString, std::function<void(const QString&)>>> asked;
    auto* sheet = new NGoToFolder(window, nullptr, [&](const QString& entry, std::function<void(const QString&)> answer) {
        asked.emplace_back(entry, std::move(answer));
    });
    sheet->SetEdit(QStringLiteral("/srv/none"), QStringLiteral("Go to the folder:"));
    runner.beginSheet(sheet, window, [this](int code) { answers.push_back(code); });
    sheet->ButtonPressed(seams::kSheetOK);
    sheet->ButtonPressed(seams::kSheetOK);  // pressed again while it looks: asked once
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(answers.empty()) << "nothing ends before the check answers";
    // A refusal shows its text in the sheet and leaves it open for another try.
    asked[0].second(QStringLiteral("no such folder"));
    EXPECT_EQ(sheet->Message(), QStringLiteral("no such folder"));
    EXPECT_TRUE(answers.empty());

    // An answer for an entry typed over is dropped.
    sheet->ButtonPressed(seams::kSheetOK);
    // A second question proves that the refusal ended the wait; otherwise this press would have
    // been swallowed like the repeated one above.
    ASSERT_EQ(asked.size(), 2u);
    sheet->EntryField()->setText(QStringLiteral("/srv"));
    // An acceptance, but for "/srv/none" while the field already reads "/srv". Ending here would
    // hand back a folder that nobody checked.
    asked[1].second(QString());
    EXPECT_TRUE(answers.empty());
    // Cancel while it looks: the late answer ends nothing.
    sheet->ButtonPressed(seams::kSheetOK);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[2].first, QStringLiteral("/srv"));
    sheet->ButtonPressed(seams::kSheetCancel);
    // The list must still hold the single Cancel after this acceptance; a second end would add
    // another code.
    asked[2].second(QString());
    EXPECT_EQ(answers, std::vector<int>{seams::kSheetCancel});

    // A second sheet shares the same list of questions, so its own question is number four, at
    // index 3, and its OK follows the earlier Cancel in answers.
    auto* taken = new NGoToFolder(window, nullptr, [&](const QString& entry, std::function<void(const QString&)> answer) {
        asked.emplace_back(entry, std::move(answer));
    });
    taken->SetEdit(QStringLiteral("/srv"), QString());
    runner.beginSheet(taken, window, [this](int code) { answers.push_back(code); });
    taken->ButtonPressed(seams::kSheetOK);
    ASSERT_EQ(asked.size(), 4u);
    asked[3].second(QString());
    EXPECT_EQ(answers, (std::vector<int>{seams::kSheetCancel, seams::kSheetOK}));
    EXPECT_EQ(taken->Name(), QStringLiteral("/srv"));
}

TEST_F(SmallSheets, TheDownloadItemSheetTakesANameAndAChosenFolder) {
    QTemporaryDir folders;
    ASSERT_TRUE(folders.isValid());
    const QString first = folders.filePath(QStringLiteral("first"));
    const QString second = folders.filePath(QStringLiteral("second"));
    // Both folders must really exist, because the check used below looks at the disk.
    QDir().mkpath(first);
    QDir().mkpath(second);
    // The window's check looks on a worker; here it answers at once.
    const NDownloadItem::FolderCheck lookNow = [](const QString& folder, std::function<void(bool)> answer) {
        answer(QFileInfo(folder).isDir());
    };
    auto* sheet = new NDownloadItem(window, nullptr, lookNow);
    sheet->SetPrompt(QStringLiteral("The path of the file or folder to download:"));
    sheet->SetSrcItem(QStringLiteral("/pub/report.pdf"));
    sheet->SetDestFolder(first);
    // The field is filled at once only because this check answers inside SetDestFolder; with a
    // later answer it would still be empty here.
    EXPECT_EQ(sheet->DstField()->text(), first);
    runner.beginSheet(sheet, window, [this](int code) { answers.push_back(code); });
    guitest::Screenshot(sheet, QStringLiteral("download-item-sheet"));

    // The chooser cancelled: the folder stays.
    Press(sheet, NDownloadItem::kBrowseTag);
    // Press returns while the chooser is still open, so the chooser does not block, and the test
    // can drive it. Chooser() is null again once it is closed.
    ASSERT_NE(sheet->Chooser(), nullptr);
    // Both sides go through absolutePath so that two spellings of one folder compare equal.
    EXPECT_EQ(QDir(sheet->Chooser()->directory()).absolutePath(), QDir(first).absolutePath());
    sheet->Chooser()->reject();
    EXPECT_EQ(sheet->Chooser(), nullptr);
    EXPECT_EQ(sheet->DestFolder(), first);
    // Another folder chosen becomes the destination.
    Press(sheet, NDownloadItem::kBrowseTag);
    ASSERT_NE(sheet->Chooser(), nullptr);
    sheet->Chooser()->setDirectory(second);
    sheet->Chooser()->selectFile(second);
    // accept is protected in QFileDialog but public in QDialog, hence the cast. The function is
    // virtual, so the file dialog's own version still runs.
    static_cast<QDialog*>(sheet->Chooser())->accept();  // as its Choose button does
    EXPECT_EQ(QDir(sheet->DestFolder()).absolutePath(), QDir(second).absolutePath());
    // A folder that is not there (no ~/Downloads) shows empty, asks for one, and
    // Download waits until Browse chose one: pressed, it ends nothing.
    auto* other = new NDownloadItem(window, nullptr, lookNow);
    other->SetDestFolder(QStringLiteral("/no/such/folder"));
    EXPECT_TRUE(other->DstField()->text().isEmpty());
    EXPECT_FALSE(other->DstField()->placeholderText().isEmpty());
    QPushButton* download = nullptr;
    // Download is found as the sheet's default button, the one that Return presses.
    for (QPushButton* button : other->findChildren<QPushButton*>())
        if (button->isDefault()) download = button;
    ASSERT_NE(download, nullptr);
    EXPECT_FALSE(download->isEnabled());
    guitest::Screenshot(other, QStringLiteral("download-item-no-folder"));
    other->SetSrcItem(QStringLiteral("/pub/report.pdf"));
    // Calls the handler directly, since a click on the disabled button would never arrive. The
    // sheet itself has to refuse to end without a folder.
    other->ButtonPressed(seams::kSheetOK);  // as Return would
    EXPECT_TRUE(other->Name().isEmpty()) << "the sheet did not end";
    other->SetDestFolder(second);
    EXPECT_TRUE(download->isEnabled());
    delete other;

    // Name() stays empty while the sheet is open, although a source item was set; it takes the
    // field's text when the sheet ends with OK.
    EXPECT_TRUE(sheet->Name().isEmpty());
    sheet->SrcField()->setText(QStringLiteral("/pub/other.pdf"));
    Press(sheet, 1);
    EXPECT_EQ(answers, std::vector<int>{1});
    EXPECT_EQ(sheet->Name(), QStringLiteral("/pub/other.pdf"));
}

// The folder is looked for by the window's check, which may answer later:
// Download waits for it, and an answer for a folder chosen over is dropped.
TEST_F(SmallSheets, TheDownloadItemSheetWaitsForItsFolderCheck) {
    // As with the go-to-folder sheet, the answers are kept for later; here true means that the
    // folder is there.
    std::vector<std::pair<QString, std::function<void(bool)>>> asked;
    auto* sheet = new NDownloadItem(window, nullptr, [&](const QString& folder, std::function<void(bool)> answer) {
        asked.emplace_back(folder, std::move(answer));
    });
    QPushButton* download = qobject_cast<QPushButton*>(SheetParts::FindTagged(sheet, seams::kSheetOK));
    ASSERT_NE(download, nullptr);
    sheet->SetDestFolder(QStringLiteral("/first"));
    sheet->SetDestFolder(QStringLiteral("/second"));
    // Each SetDestFolder asks at once, without waiting for the answer to the one before, so two
    // questions are open together.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_FALSE(download->isEnabled());
    EXPECT_TRUE(sheet->DstField()->text().isEmpty());
    asked[0].second(true);  // for a folder no longer the sheet's
    EXPECT_FALSE(download->isEnabled());
    EXPECT_TRUE(sheet->DstField()->text().isEmpty());
    asked[1].second(true);
    EXPECT_TRUE(download->isEnabled());
    // The path appears in the field only when its own check has said yes; until then the field is
    // empty and Download is off.
    EXPECT_EQ(sheet->DstField()->text(), QStringLiteral("/second"));
    // Not there: the field asks for one again.
    sheet->SetDestFolder(QStringLiteral("/third"));
    ASSERT_EQ(asked.size(), 3u);
    asked[2].second(false);
    EXPECT_FALSE(download->isEnabled());
    EXPECT_TRUE(sheet->DstField()->text().isEmpty());
    // The test still holds the answer functions after this, so they must be able to notice that
    // the sheet is gone instead of reaching into it.
    delete sheet;
    // The sheet gone, a late answer finds no one.
    asked[1].second(true);
}

}  // namespace

namespace {

// The queue's upload sheet over two address-book servers, the second with two folders.
class UploadSheet : public SmallSheets {
protected:
    // Each test gets a fresh folder and with it a store without earlier values. The base comes
    // first, and the preferences are built on the store, so the store must exist before them.
    void SetUp() override {
        SmallSheets::SetUp();
        ASSERT_TRUE(folder.isValid());
        store = std::make_unique<plat::UserDefaults>(folder.filePath(QStringLiteral("Defaults.plist")).toStdString());
        prefs = std::make_unique<NPrefs>(*store);
    }
    // Takes down in the reverse order of SetUp: the preferences go before the store they were
    // built on.
    void TearDown() override {
        prefs.reset();
        store.reset();
        SmallSheets::TearDown();
    }
    // Two functions: one lists the servers as name and URI, the other gives the folders for a URI.
    // A URI ending in 2 (Home) has "/incoming" and "/www"; Work has none.
    UploadServerSource Source() const {
        return {[] {
                    return std::vector<std::pair<QString, QString>>{
                        {QStringLiteral("Work"), QStringLiteral("x-ostrel://Bookmarks/Server/1")},
                        {QStringLiteral("Home"), QStringLiteral("x-ostrel://Bookmarks/Server/2")}};
                },
                [](const QString& uri) {
                    return uri.endsWith(u'2') ? QStringList{QStringLiteral("/incoming"), QStringLiteral("/www")}
                                              : QStringList{};
                }};
    }
    // Reads the saved "Prefs" dictionary directly and not through NPrefs, so a test sees what
    // really reached the store. A missing dictionary or key gives a default Value, which IsNone
    // tells from a stored one.
    plat::Value Stored(const char* key) const {
        const plat::Dictionary saved = store->GetDictionary("Prefs").value_or(plat::Dictionary());
        const auto found = saved.find(key);
        return found == saved.end() ? plat::Value() : found->second;
    }
    QTemporaryDir folder;
    std::unique_ptr<plat::UserDefaults> store;
    std::unique_ptr<NPrefs> prefs;
};

TEST_F(UploadSheet, AnOKOnAFreshSheetStoresNoServerAndNoFolder) {
    prefs->SetTMUploadServer(plat::UString::FromUTF8("x-ostrel://Bookmarks/Server/2").value());
    prefs->SetTMUploadAgain(true);
    auto* sheet = new NTMUpload(*prefs, Source(), window);
    // The stored server is not offered back; the check box is off while the sheet is to come again.
    EXPECT_EQ(sheet->ServerPopup()->currentIndex(), 0);
    // Two servers plus one entry ahead of them at index 0, which stands for no server chosen.
    EXPECT_EQ(sheet->ServerPopup()->count(), 3);
    EXPECT_FALSE(sheet->UseDefault()->isChecked());
    EXPECT_TRUE(sheet->Help()->isHidden());
    runner.beginSheet(sheet, window, [this](int code) { answers.push_back(code); });
    Press(sheet, 1);
    EXPECT_TRUE(sheet->Path().isEmpty());
    EXPECT_TRUE(prefs->TMUploadPath().ToUTF8().empty());
    // The box is the opposite of this preference: left unticked it keeps the sheet coming, ticked
    // it stores false.
    EXPECT_TRUE(prefs->TMUploadAgain());
    EXPECT_TRUE(Stored("TMUploadPath") == plat::Value(plat::UString::FromUTF8("").value()));
}

TEST_F(UploadSheet, TheChosenServerAndFolderAreStoredForTheQueue) {
    auto* sheet = new NTMUpload(*prefs, Source(), window);
    runner.beginSheet(sheet, window, [this](int code) { answers.push_back(code); });
    // Index 2 is Home, as index 0 is not a server. The activated signal sent next makes the sheet
    // load that server's folders.
    sheet->ServerPopup()->setCurrentIndex(2);
    emit sheet->ServerPopup()->activated(2);
    ASSERT_EQ(sheet->PathField()->count(), 2);
    EXPECT_EQ(sheet->PathField()->itemText(1), QStringLiteral("/www"));
    // The folder list only offers choices: the field also takes a path that is not in it, and that
    // text is what gets stored.
    sheet->PathField()->setEditText(QStringLiteral("/www/uploads"));
    sheet->UseDefault()->setChecked(true);
    EXPECT_FALSE(sheet->Help()->isHidden());
    guitest::Screenshot(sheet, QStringLiteral("upload-sheet"));
    Press(sheet, 1);
    EXPECT_EQ(answers, std::vector<int>{1});
    EXPECT_EQ(sheet->Path(), QStringLiteral("/www/uploads"));
    EXPECT_EQ(sheet->Server(), QStringLiteral("x-ostrel://Bookmarks/Server/2"));
    EXPECT_EQ(prefs->TMUploadPath().ToUTF8(), "/www/uploads");
    EXPECT_FALSE(prefs->TMUploadAgain());
    EXPECT_TRUE(Stored("TMUploadAgain") == plat::Value(false));
    // The server is saved under a key of its own, and this checks only that something was stored
    // there, not its form.
    EXPECT_FALSE(Stored("TMUploadServer7").IsNone());
    // Cancel stores nothing.
    auto* again = new NTMUpload(*prefs, Source(), window);
    runner.beginSheet(again, window, [this](int code) { answers.push_back(code); });
    again->PathField()->setEditText(QStringLiteral("/elsewhere"));
    Press(again, 2);
    EXPECT_EQ(prefs->TMUploadPath().ToUTF8(), "/www/uploads");
}

}  // namespace

namespace {

// The video upload sheet over two files and two categories.
TEST_F(SmallSheets, TheVideoUploadSheetKeepsEachFilesFieldsAndUploadsOnlyWithAllThreeTexts) {
    auto* sheet = new NUploadFiles(window);
    // Each pair is the term kept in a file's data and the label shown in the popup.
    sheet->SetCategories({{QStringLiteral("Film"), QStringLiteral("Film & Animation")},
                          {QStringLiteral("Autos"), QStringLiteral("Autos & Vehicles")}});
    sheet->SetFiles({{QStringLiteral("/v/Holiday.mov"), QStringLiteral("Holiday"), QStringLiteral("My movie"),
                      QStringLiteral("movie"), QStringLiteral("Film"), false},
                     {QStringLiteral("/v/Garden.mp4"), QStringLiteral("Garden"), QStringLiteral("My movie"),
                      QStringLiteral("movie"), QStringLiteral("no such term"), false}});
    runner.beginSheet(sheet, window, [this](int code) { answers.push_back(code); });
    EXPECT_EQ(sheet->TitleField()->text(), QStringLiteral("Holiday"));
    EXPECT_EQ(sheet->CategoryPopup()->currentText(), QStringLiteral("Film & Animation"));
    EXPECT_TRUE(sheet->UploadButton()->isEnabled());
    // Clearing any of the three texts disables Upload.
    for (QLineEdit* field : {sheet->TitleField(), sheet->DescriptionField(), sheet->KeywordsField()}) {
        const QString kept = field->text();
        field->clear();
        EXPECT_FALSE(sheet->UploadButton()->isEnabled()) << field->objectName().toStdString();
        field->setText(kept);
        EXPECT_TRUE(sheet->UploadButton()->isEnabled());
    }
    sheet->TitleField()->setText(QStringLiteral("Holiday at sea"));
    sheet->CategoryPopup()->setCurrentIndex(1);
    sheet->PrivateBox()->setChecked(true);
    // The second file shows its own fields; a term that names no category shows the first.
    sheet->List()->setCurrentRow(1);
    // Changing the row puts the edits of the first file away and loads those of the second, so
    // neither the title nor the private tick carries over.
    EXPECT_EQ(sheet->TitleField()->text(), QStringLiteral("Garden"));
    EXPECT_EQ(sheet->CategoryPopup()->currentIndex(), 0);
    EXPECT_FALSE(sheet->PrivateBox()->isChecked());
    sheet->KeywordsField()->setText(QStringLiteral("roses"));
    guitest::Screenshot(sheet, QStringLiteral("video-upload-sheet"));
    Press(sheet, seams::kSheetOK);
    EXPECT_EQ(answers, std::vector<int>{seams::kSheetOK});
    // A reference into the sheet, good only while the sheet exists.
    const QList<seams::VideoUploadFile>& files = sheet->Files();
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].title, QStringLiteral("Holiday at sea"));
    // Comes back as the term "Autos", not the label, and was saved on the change of row, since the
    // first file was no longer shown when OK was pressed.
    EXPECT_EQ(files[0].category, QStringLiteral("Autos"));
    EXPECT_TRUE(files[0].isPrivate);
    EXPECT_EQ(files[1].keywords, QStringLiteral("roses"));
    // The unknown term was replaced by the first category, the one the popup showed, although
    // nobody touched the popup for this file.
    EXPECT_EQ(files[1].category, QStringLiteral("Film"));
}

}  // namespace
