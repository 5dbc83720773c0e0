// The server editor: its fields as a table (what each shows, and that only a
// changed field is written back), the password message, the state it keeps
// per server, and its edits as a session that Cancel undoes whatever else
// was saved meanwhile.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include "support/QuietBookServices.h"
#include "CoreApp.h"

#include "addressbook/TempHome.h"
#include "addressbook/window/NNewAddrBook.h"
#include "addressbook/window/ServerDetailsFields.h"
#include "platform/Encoding.h"
#include "seams/FakeSettings.h"
#include "seams/FakeStrings.h"
#include "seams/ManualScheduler.h"

namespace {

SServerAttributes StoredServer() {
    SServerAttributes s = SServerAttributes::Inserted(plat::Date{1});
    s.name = "Files";
    s.address = "files.example";
    s.user = "me";
    EXPECT_TRUE(s.SetPlainPassword("secret"));
    return s;
}

// ---- The fields

TEST(ServerDetailsFields, PermissionsShowAsOctalDigitsAndAreStoredAsTheirMask) {
    SServerAttributes s = StoredServer();
    EXPECT_EQ(FieldsOfServer(s).permissionsText, "755") << "a new server's mask 022";
    const struct {
        const char* typed;
        std::int64_t mask;
    } cases[] = {{"755", 022}, {"644", 0133}, {"700", 077}, {"777", 0}, {"0", 0777}};
    for (const auto& c : cases) {
        SDetailsFields edited = FieldsOfServer(s);
        edited.permissionsText = c.typed;
        const SServerAttributes stored = ServerWithFields(s, FieldsOfServer(s), edited);
        EXPECT_EQ(stored.chmodVal, c.mask) << c.typed;
        EXPECT_EQ(PermissionsTextOfMask(stored.chmodVal), std::string(3 - std::min<std::size_t>(3, strlen(c.typed)), '0') + c.typed);
    }
    // A text that is no permission leaves the mask as it was.
    for (const char* typed : {"", "8", "1000", "75x"}) {
        SDetailsFields edited = FieldsOfServer(s);
        edited.permissionsText = typed;
        EXPECT_EQ(ServerWithFields(s, FieldsOfServer(s), edited).chmodVal, 022) << typed;
    }
}

// What no field can show as it is stays as it is stored until that very
// field is edited.
TEST(ServerDetailsFields, OnlyTheFieldsTheUserChangedAreWrittenBack) {
    SServerAttributes damaged = StoredServer();
    damaged.password = plat::Data{'$', '!', '!', '!'};  // cannot be read back
    damaged.encoding = plat::kEncodingWindowsLatin1;     // not offered by the pop-up
    damaged.keepAliveVal = 0;                           // out of the field's range
    const SDetailsFields shown = FieldsOfServer(damaged);
    EXPECT_FALSE(shown.passwordReadable);
    EXPECT_EQ(shown.password, "");

    SDetailsFields renamed = shown;
    renamed.name = "Renamed";
    SServerAttributes expected = damaged;
    expected.name = "Renamed";
    EXPECT_EQ(ServerWithFields(damaged, shown, renamed), expected);

    SDetailsFields retyped = shown;
    retyped.password = "new";
    EXPECT_EQ(ServerWithFields(damaged, shown, retyped).PlainPassword(), "new");
    SDetailsFields reencoded = shown;
    reencoded.encoding = kServerEncodingUTF8;
    EXPECT_EQ(ServerWithFields(damaged, shown, reencoded).encoding, kServerEncodingUTF8);
    SDetailsFields protocol = shown;
    protocol.protocol = 11;
    EXPECT_EQ(ServerWithFields(damaged, shown, protocol).protocol, 0) << "only SetProtocol applies a protocol";
}

TEST(ServerDetailsFields, ThePopUpOffersTheStoredEncodingWhenItIsNoneOfItsOwn) {
    const std::vector<SEncodingChoice> own = EncodingChoices(kServerEncodingUTF8);
    ASSERT_EQ(own.size(), 3u);
    EXPECT_EQ(own[0].titleKey, "ABEncUTF8");
    const std::vector<SEncodingChoice> more = EncodingChoices(plat::kEncodingWindowsLatin1);
    ASSERT_EQ(more.size(), 4u);
    EXPECT_EQ(more.back().encoding, plat::kEncodingWindowsLatin1);
    EXPECT_TRUE(more.back().titleKey.empty());
    EXPECT_FALSE(more.back().title.empty());
    EXPECT_EQ(EncodingChoices(0x7777).back().title, "0x00007777") << "an encoding without a name shows its number";
}

TEST(PasswordMessage, ThePasswordFollowsTheTextOrFillsItsMark) {
    const struct {
        const char* templ;
        const char* password;
        const char* message;
    } cases[] = {{"Password:", "ass", "Password: ass"},
                 {"Password:", "word", "Password: word"},
                 {"Password:", "", "Password: "},
                 {"Your password is %@.", "Password", "Your password is Password."}};
    for (const auto& c : cases) EXPECT_EQ(PasswordMessage(c.templ, c.password), c.message) << c.password;
}

// ---- The editor in the address book

class ServerEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        db_ = std::make_unique<CAddressBookDB>(SAddressBookServices{});
        ASSERT_TRUE(db_->OpenStore());
        db_->PrepareDB();
        NNewAddrBook::Services services{*db_, settings_, clock_, strings_};
        services.isUserAuthorized = [] { return true; };
        services.reachability = [](const std::string&, std::stop_token) { return false; };
        book_ = std::make_unique<NNewAddrBook>(testsupport::QuietBookServices(services));
        book_->SelectGroups({*book_->Groups().RowOf(*db_->GetEntryFromTable(kGroupMyServers))});
    }

    ABObjectID AddServer(const char* name, const char* address, std::int64_t protocol) {
        SServerAttributes s = StoredServer();
        s.name = name;
        s.address = address;
        s.protocol = protocol;
        const ABObjectID server = *db_->Store().InsertServer(*db_->GetEntryFromTable(kGroupMyServers), s);
        EXPECT_TRUE(db_->QuickSave());
        book_->SelectGroups({*book_->Groups().RowOf(*db_->GetEntryFromTable(kGroupMyServers))});
        return server;
    }
    void Select(const ABObjectID& server) { book_->SelectServers({*book_->Servers().RowOf(server)}); }
    std::string StoredAddress(const ABObjectID& server) { return db_->Store().ReadServer(server)->address.value_or(""); }

    TempHome home_;
    seams::FakeSettings settings_;
    seams::FakeStrings strings_;
    seams::ManualScheduler clock_;
    std::unique_ptr<CAddressBookDB> db_;
    std::unique_ptr<NNewAddrBook> book_;
};

// A switches from FTP to S3 (its address is remembered), then B, an S3
// server, switches to FTP: B must not get A's address.
TEST_F(ServerEditorTest, TheAddressRememberedForOneServerNeverReachesAnother) {
    const ABObjectID a = AddServer("A", "a.example", 0);
    const ABObjectID b = AddServer("B", kS3ServiceHost, 11);
    Select(a);
    book_->Editor().SetProtocol(11);
    EXPECT_EQ(StoredAddress(a), kS3ServiceHost);
    EXPECT_EQ(book_->Editor().iLastAddress(), "a.example");
    Select(b);
    EXPECT_EQ(book_->Editor().iLastAddress(), "");
    book_->Editor().SetProtocol(0);
    EXPECT_NE(StoredAddress(b), "a.example");
    EXPECT_EQ(StoredAddress(a), kS3ServiceHost);
}

TEST_F(ServerEditorTest, ShowPasswordShowsAPasswordThatIsPartOfTheLabel) {
    for (const char* password : {"ass", "word", "Password"}) {
        const ABObjectID server = AddServer(password, "files.example", 0);
        SServerAttributes s = *db_->Store().ReadServer(server);
        ASSERT_TRUE(s.SetPlainPassword(password));
        ASSERT_TRUE(db_->Store().WriteServer(server, s));
        Select(server);
        const std::optional<SRemoveAlert> shown = book_->Editor().ShowPassword();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->message, strings_.Localized("Password") + " " + password);
    }
}

// The editor's edits wait for OK or Cancel, whatever else saves meanwhile:
// a connection filed in Recent, a new group.
TEST_F(ServerEditorTest, CancelUndoesTheEditsAfterOthersSavedAndOKKeepsThem) {
    const ABObjectID edited = AddServer("Edited", "edited.example", 0);
    const ABObjectID other = AddServer("Other", "other.example", 0);
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        Select(edited);
        book_->AnimateDown(true);
        ASSERT_TRUE(book_->DetailsShown());
        SDetailsFields fields = *book_->Editor().Fields();
        fields.address = "typed.example";
        ASSERT_TRUE(book_->Editor().StoreFields(fields));
        book_->ServerConnected(db_->CServerInfoOf(other).record);
        const std::optional<ABObjectID> group = book_->NewGroup();
        ASSERT_TRUE(group);
        const QModelIndex row = book_->Groups().index(*book_->Groups().RowOf(*group), 0);
        ASSERT_TRUE(book_->Groups().setData(row, ok ? "Renamed after OK" : "Renamed after Cancel", Qt::EditRole));
        EXPECT_EQ(StoredAddress(edited), "typed.example") << "the editor sees its edit";

        if (ok) ASSERT_TRUE(book_->AcceptChanges());
        else book_->CancelChanges();
        EXPECT_FALSE(book_->DetailsShown());
        // What another program reading the file would find.
        db_->Store().DiscardChanges();
        EXPECT_EQ(StoredAddress(edited), ok ? "typed.example" : "edited.example");
        EXPECT_TRUE(db_->GetServer(other, *db_->GetEntryFromTable(kGroupRecent))) << "Recent was saved";
        ASSERT_TRUE(db_->Store().Exists(*group)) << "the new group was saved";
        EXPECT_EQ(db_->NameOf(*group), ok ? "Renamed after OK" : "Renamed after Cancel") << "so was its new name";
    }
}

TEST_F(ServerEditorTest, CancelTakesANewServerAwayAndItsIdIsNeverHandedOutAgain) {
    const std::optional<ABObjectID> first = book_->NewServer();
    ASSERT_TRUE(first);
    ASSERT_TRUE(book_->DetailsShown());
    book_->CancelChanges();
    EXPECT_FALSE(db_->Store().Exists(*first));
    EXPECT_EQ(book_->Servers().rowCount(), 0);
    const std::optional<ABObjectID> second = book_->NewServer();
    ASSERT_TRUE(second);
    EXPECT_GT(second->row, first->row);
    ASSERT_TRUE(book_->AcceptChanges());
    EXPECT_TRUE(db_->Store().Exists(*second));
}

}  // namespace
