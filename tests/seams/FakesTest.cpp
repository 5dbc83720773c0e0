// The fakes and the settings store behave as the controllers expect of the
// real services.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "seams/FakeSettings.h"
#include "seams/FakeStrings.h"
#include "seams/FakeWindowFace.h"
#include "seams/Strings.h"
#include "seams/UserDefaultsSettings.h"
#include "platform/StringTable.h"
#include "platform/UserDefaults.h"

namespace {

TEST(FakeWindowFace, ScriptedAnswersEndSheetsAtOnceOthersWait) {
    seams::FakeWindowFace face;
    // One scripted answer for two questions: the first ask uses it up and calls back before it
    // returns, while the second finds none and stays attached until answerNext ends it.
    face.script(seams::kSheetNo);
    // -1 means that the callback has not run yet.
    int first = -1, second = -1;
    seams::SheetRequest question;
    question.message = "Replace?";
    face.ask(question, [&](const seams::SheetAnswer& a) { first = a.code; });
    face.ask(question, [&](const seams::SheetAnswer& a) { second = a.code; });
    EXPECT_EQ(first, seams::kSheetNo);
    EXPECT_EQ(second, -1);
    EXPECT_TRUE(face.hasAttachedSheet());
    EXPECT_TRUE(face.answerNext({seams::kSheetOK, {}, {}, false, {}}));
    EXPECT_EQ(second, seams::kSheetOK);
    EXPECT_FALSE(face.hasAttachedSheet());
    // Both requests are recorded in order, the one answered by the script as well as the one that
    // waited.
    ASSERT_EQ(face.asked.size(), 2u);
    EXPECT_EQ(face.asked[1].message, "Replace?");
}

TEST(SettingsStore, TypedReadsFallBackForMissingKeysAndOtherKinds) {
    seams::FakeSettings settings;
    settings.setValue("TQOpen", true);
    settings.setValue("OpenedWindows", 3);
    settings.setValue("Name", "left");
    EXPECT_TRUE(settings.boolValue("TQOpen", false));
    EXPECT_EQ(settings.integerValue("OpenedWindows", 1), 3);
    // A key that exists with another kind of value is treated like a missing one, with no
    // conversion: "left" read as an integer gives the fallback 7, and 3 read as a string gives
    // "none".
    EXPECT_EQ(settings.integerValue("Name", 7), 7);
    EXPECT_EQ(settings.stringValue("Name"), "left");
    EXPECT_EQ(settings.stringValue("OpenedWindows", "none"), "none");
    EXPECT_DOUBLE_EQ(settings.realValue("missing", 0.5), 0.5);
    // Storing an empty Value over "left" makes the key read as none again.
    settings.setValue("Name", plat::Value());
    EXPECT_TRUE(settings.value("Name").IsNone());
}

TEST(UserDefaultsSettings, KeysAreStoredAsWrittenAndSurviveAReload) {
    // mkdtemp writes the final name into this array, so it cannot be a pointer to a literal.
    char folder[] = "/tmp/ostrel-settings-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/Defaults.plist";
    {
        // The settings object points to the store without owning it, so the store is declared
        // first and goes last. Both are gone before the file is read again, which leaves the file
        // as the one source for the second store.
        plat::UserDefaults store(path);
        seams::UserDefaultsSettings settings(&store);
        EXPECT_TRUE(settings.setValue("TQLock", true));
        EXPECT_TRUE(settings.setValue("MainWnd", plat::Dictionary{{"Left", 10}}));
        // A refused value must leave no trace: the reread store is asked for "Bad" below and has
        // no entry.
        EXPECT_FALSE(settings.setValue("Bad", "bell\x07")) << "control characters cannot be stored";
        EXPECT_TRUE(settings.synchronize());
    }
    plat::UserDefaults reread(path);
    EXPECT_EQ(reread.GetBool("TQLock"), true);
    ASSERT_TRUE(reread.GetDictionary("MainWnd"));
    EXPECT_FALSE(reread.HasStoredValue("Bad"));
    std::filesystem::remove_all(folder);
}

// The real tables answer an unknown key with the key itself. The fake answers BtnOK from its own
// texts and gives BtnNo back as its name without listing it as missing, unlike the unknown key in
// the next test.
TEST(Strings, TheTablesAnswerKnownKeysAndKeysStandForMissingOnes) {
    const seams::Strings& strings = seams::DefaultStrings();
    EXPECT_EQ(strings.Localized("MsgDisksView"), "Disks");
    EXPECT_EQ(strings.Localized("NoSuchKeyAnywhere"), "NoSuchKeyAnywhere");
    seams::FakeStrings fake;
    fake.texts.insert("BtnOK", "Fine");
    EXPECT_EQ(fake.Localized("BtnOK"), "Fine");
    EXPECT_EQ(fake.Localized("BtnNo"), "BtnNo");
    EXPECT_EQ(fake.lookedUp, QStringList({"BtnOK", "BtnNo"}));
    EXPECT_TRUE(fake.missing.isEmpty());
}

// A key the program's tables lack does not hide behind its own name.
TEST(Strings, TheFakeMarksAndReportsAKeyWithoutAText) {
    // Static, so the handler can write to it without a capture.
    static std::string reported;
    // The handler is shared by the whole process. The installed one is kept here and put back
    // straight after the lookup, before any check, so later tests do not report into this one.
    const seams::MissingTextHandler installed = seams::MissingTextReport();
    seams::MissingTextReport() = [](std::string_view key) { reported = std::string(key); };
    seams::FakeStrings fake;
    const QString shown = fake.Localized("NoSuchKeyAnywhere");
    seams::MissingTextReport() = installed;
    // The text contains the key but differs from it, so a test comparing against the bare key
    // fails instead of passing unnoticed.
    EXPECT_NE(shown, "NoSuchKeyAnywhere");
    EXPECT_TRUE(shown.contains("NoSuchKeyAnywhere")) << shown.toStdString();
    EXPECT_EQ(fake.missing, QStringList{"NoSuchKeyAnywhere"});
    EXPECT_EQ(reported, "NoSuchKeyAnywhere");
}

}  // namespace
