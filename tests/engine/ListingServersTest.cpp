// Listings against the real test servers, on a copy of their prepared tree (hidden
// items, a link to a folder and one to a file, names with spaces and UTF-8
// letters): what the preferences show, how links list, the offline cache
// and the clear-channel retry of a protected listing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/LoginHarness.h"
#include "engine/TlsLayer.h"
#include "engine/TlsTestPki.h"
#include "platform/UserDefaults.h"
#include "services/NPrefs.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"
#include "transfer/DBOfflineBrowser.h"
#include "support/CommandParams.h"

using logintest::ClientHarness;
namespace fs = std::filesystem;

namespace {

// These names must be listed whatever the hidden-items preference says. Each one is looked up
// separately, so further entries such as the links or ".." do not fail the check.
const std::set<std::string> kVisibleNames = {
    "readme.txt",   "file with spaces.txt", "folder with spaces", "sub",
    "empty folder", "random.bin",           "Grüße €.txt",        "Ünïcödé folder",
};
const std::set<std::string> kHiddenNames = {".hidden file", ".hidden folder"};
// Names that begin with two dots are names like any other hidden one; only "." and ".." are not.
const std::set<std::string> kTwoDotNames = {"..two dots", "...three"};

// The loop has no step of its own: it ends only because the list calls move index, which they must
// take by reference. Collecting into a set drops the order and merges duplicates, so a name listed
// twice counts once.
std::set<std::string> Names(CFileInfoList& list) {
    std::set<std::string> names;
    FileInfoClass* entry = nullptr;
    for (int index = 0; list.AreMoreFiles(index);)
        if (list.Get(entry, index) && entry) names.insert(entry->name.str());
    return names;
}

// Used in failure messages only. The brackets keep names with spaces apart: "a b" and "c" give "[a
// b] [c] ".
std::string Joined(const std::set<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += "[" + name + "] ";
    return text;
}

// Binary mode keeps line endings as stored, which the byte-for-byte comparison with the received
// listing needs. A file that cannot be opened yields an empty string, so a caller must make sure
// the expected text is not empty.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class ListingServerTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // The TLS layer is given a plain pointer to a member of this fixture, so TearDown has to
        // take it back before store_ is destroyed.
        TlsSetAcceptanceStore(&store_);
        const std::string ca = testsupport::TestCaFile();
        if (!ca.empty()) {
            ASSERT_TRUE(TlsAddTrustedCAFile(ca));
        }
        // The offline cache goes into this test's own folder.
        if (const char* old = std::getenv("XDG_CACHE_HOME")) oldCacheHome_ = old;
        // The previous value is copied into a string first, because the pointer from getenv may no
        // longer hold it once setenv has run. The last argument, 1, overwrites an existing value.
        setenv("XDG_CACHE_HOME", dir_.Path().c_str(), 1);
        prefs_ = std::make_unique<NPrefs>(store_);
    }
    // prefs_ was built on store_ and goes first. An empty oldCacheHome_ means the variable was not
    // set at all, so it is removed again rather than set to an empty text, which other code could
    // read differently.
    void TearDown() override {
        prefs_.reset();
        TlsSetAcceptanceStore(nullptr);
        if (oldCacheHome_) setenv("XDG_CACHE_HOME", oldCacheHome_->c_str(), 1);
        else unsetenv("XDG_CACHE_HOME");
    }

    // This test's own copy of the prepared tree: other tests add and remove items in the home
    // folder while this one lists.
    void MakeOwnFolder() {
        // The result is dereferenced at once, so the server must be known here; every test starts
        // with OSTREL_REQUIRE_SERVER for the same parameter.
        const testsupport::TestServer server = *testsupport::FindTestServer(GetParam());
        folder_.emplace(server, "listing");
        ASSERT_TRUE(folder_->ok()) << folder_->error();
        ASSERT_TRUE(folder_->copyPreparedTree()) << folder_->error();
    }

    // Connected (explicit TLS with `tls`), logged in to the test's server and in the test's
    // own folder.
    void LogIn(ClientHarness& h, bool tls = false) {
        // A fatal assertion in here only returns from this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        const testsupport::TestServer server = *testsupport::FindTestServer(GetParam());
        // A folder the test has already made is kept. That lets a test fill its own folder before
        // logging in, and lets one that logs in several times list the same content each time.
        if (!folder_) {
            ASSERT_NO_FATAL_FAILURE(MakeOwnFolder());
        }
        const std::string address = server.host + ":" + std::to_string(server.port);
        ASSERT_TRUE(h.Connect(address, tls ? "SSL" : "")) << h.client->fError << "\n" << h.TranscriptText();
        ASSERT_TRUE(h.Login(server.user, server.password)) << h.client->fError << "\n" << h.TranscriptText();
        bool entered = false;
        // The result is carried out of the lambda and asserted afterwards, since an ASSERT inside
        // would leave only the lambda and the helper would go on.
        h.Run([&] { entered = h.client->Cwd(folder_->remote().c_str()); });
        ASSERT_TRUE(entered) << h.client->fError << "\n" << h.TranscriptText();
    }

    // Returns the outcome instead of asserting it, because the protected listing test expects a
    // failure in one of its cases.
    bool ListOwn(ClientHarness& h) {
        bool listed = false;
        h.Run([&] { listed = h.client->List(nullptr, nullptr, false); });
        return listed;
    }

    // Must stay declared before store_, whose path is built from it. Members are destroyed in
    // reverse order, so the folder also outlives the store and the preferences.
    tlstest::TempDir dir_;
    plat::UserDefaults store_{dir_.Path() + "/Defaults.plist"};
    std::unique_ptr<NPrefs> prefs_;
    std::optional<std::string> oldCacheHome_;
    // Empty until MakeOwnFolder or the test itself fills it; LogIn uses that state to decide
    // whether a copy of the prepared tree is still needed.
    std::optional<testsupport::ServerFolder> folder_;
};

TEST_P(ListingServerTest, HiddenItemsAppearOnlyWhenThePreferenceAsks) {
    OSTREL_REQUIRE_SERVER(GetParam());
    ASSERT_NO_FATAL_FAILURE(MakeOwnFolder());
    // These are written by the test on top of the copied tree, before the first login, so both
    // rounds find them.
    for (const std::string& name : kTwoDotNames) ASSERT_TRUE(folder_->writeFile(name, "dots")) << folder_->error();
    for (const bool showHidden : {false, true}) {
        SCOPED_TRACE(showHidden ? "hidden shown" : "hidden not shown");
        // Set before the client exists and logs in, so the whole session of this round runs under
        // one setting.
        prefs_->SetShowPer(showHidden);
        ClientHarness h;
        ASSERT_NO_FATAL_FAILURE(LogIn(h));
        ASSERT_TRUE(ListOwn(h)) << h.client->fError << "\n" << h.TranscriptText();
        const std::set<std::string> names = Names(h.client->fListing);
        for (const std::string& name : kVisibleNames) EXPECT_EQ(names.count(name), 1u) << name << " in " << Joined(names);
        // A set holds a name at most once, so the count is exactly 1 or 0, and the same line
        // covers both settings of the preference.
        for (const std::string& name : kHiddenNames) EXPECT_EQ(names.count(name), showHidden ? 1u : 0u) << name;
        for (const std::string& name : kTwoDotNames) EXPECT_EQ(names.count(name), showHidden ? 1u : 0u) << name;
        EXPECT_EQ(names.count("."), 0u);
        h.Run([&] { h.client->Disconnect(); });
    }
}

TEST_P(ListingServerTest, LinkToAFolderListsAsAFolderAndALinkToAFileDoesNot) {
    OSTREL_REQUIRE_SERVER(GetParam());
    prefs_->SetResolveLinks(true);
    ClientHarness h;
    ASSERT_NO_FATAL_FAILURE(LogIn(h));
    // Taken before the listing, because checking whether a link leads to a folder may move the
    // session; the last check compares against this value.
    const XString folder = h.client->CurrentFolder();
    ASSERT_TRUE(ListOwn(h)) << h.client->fError << "\n" << h.TranscriptText();
    FileInfoClass* toFolder = h.client->fListing.Find("link to folder");
    FileInfoClass* toFile = h.client->fListing.Find("link to file");
    // LIST output commonly shows a link as "name -> target". Finding the entries by their plain
    // names proves that the target was cut off.
    ASSERT_TRUE(toFolder && toFile) << "links take their own names";
    EXPECT_TRUE(toFolder->attributes & kFileAttrLink);
    EXPECT_TRUE(toFolder->attributes & kFileAttrFolder);
    EXPECT_FALSE(toFile->attributes & kFileAttrFolder);
    EXPECT_EQ(h.client->CurrentFolder(), folder) << "the listing folder is entered again";
    h.Run([&] { h.client->Disconnect(); });
}

// The link check after a listing starts at the first link the read noted: a folder's only link
// on the first line, far into a listing of many blocks or on its last line is checked, online and
// from the cache.
TEST_P(ListingServerTest, TheOnlyLinkAnywhereInAListingOfManyBlocksIsChecked) {
    OSTREL_REQUIRE_SERVER(GetParam());
    constexpr int kFiles = 1500;  // about a hundred kilobytes of listing: many blocks
    prefs_->SetResolveLinks(true);
    const testsupport::TestServer server = *testsupport::FindTestServer(GetParam());
    // A fresh folder instead of the prepared tree: that tree has links of its own, which would
    // spoil both the single link and the exact entry count. LogIn then keeps this folder.
    folder_.emplace(server, "listing-links");
    ASSERT_TRUE(folder_->ok()) << folder_->error();
    ASSERT_TRUE(folder_->makeFolder("inner")) << folder_->error();
    for (int i = 0; i < kFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "file-%04d.txt", i);
        ASSERT_TRUE(folder_->writeFile(name, "x")) << folder_->error();
    }
    ClientHarness h;
    // Set before the first listing, so that the online pass can fill the cache the second pass
    // reads.
    h.client->SetOB(std::make_unique<DBOfflineBrowser>());
    ASSERT_NO_FATAL_FAILURE(LogIn(h));
    // First, in the middle and last where the server sorts its listing by name.
    for (const std::string link : {"aaa link", "file-0750 link", "zzz link"}) {
        // The target is relative, so the link resolves within the same folder however the server
        // names the path to it. In byte order "file-0750 link" comes between file-0749.txt and
        // file-0750.txt, because a space sorts before a dot.
        fs::create_symlink("inner", folder_->local(link));
        folder_->giveToServerUser(link);
        // The order matters: the online pass stores the listing with this round's link, and the
        // cache pass then reads it. The other way round, the cache would still hold the previous
        // round's link.
        for (const char* source : {"online", "cache"}) {
            SCOPED_TRACE(link + ", " + source);
            bool listed = false;
            h.Run([&] {
                // "O" takes the cached listing; without it the server is asked.
                testsupport::LoadText(*h.client, cmdList, std::string(source) == "cache" ? "O" : "");
                listed = h.client->List(nullptr, nullptr, false);
            });
            ASSERT_TRUE(listed) << h.client->fError << "\n" << h.TranscriptText();
            // 1500 files plus inner, the link and ".." make 1503 names; a line lost or broken
            // where two blocks meet would change the number.
            EXPECT_EQ(Names(h.client->fListing).size(), static_cast<std::size_t>(kFiles) + 3) << "the files, inner, the link and ..";
            const FileInfoClass* entry = h.client->fListing.Find(link.c_str());
            ASSERT_TRUE(entry);
            EXPECT_TRUE(entry->attributes & kFileAttrLink);
            EXPECT_TRUE(entry->attributes & kFileAttrFolder) << "a link to a folder";
            // An ordinary file close to the middle link, to show that the link and folder marks
            // stay on their own entry.
            const FileInfoClass* file = h.client->fListing.Find("file-0751.txt");
            ASSERT_TRUE(file);
            EXPECT_FALSE(file->attributes & (kFileAttrLink | kFileAttrFolder));
        }
        // Without this the next round would have two links and 1504 names.
        fs::remove(folder_->local(link));
    }
    h.Run([&] { h.client->Disconnect(); });
}

TEST_P(ListingServerTest, TheCacheHoldsTheBytesReceivedAndServesTheFolderWhenTheConnectionIsDown) {
    OSTREL_REQUIRE_SERVER(GetParam());
    prefs_->SetResolveLinks(true);
    const testsupport::TestServer server = *testsupport::FindTestServer(GetParam());
    folder_.emplace(server, "listing-cache");
    ASSERT_TRUE(folder_->ok()) << folder_->error();
    ASSERT_TRUE(folder_->writeFile("file.txt", "cached")) << folder_->error();
    ASSERT_TRUE(folder_->makeFolder("inner")) << folder_->error();
    fs::create_symlink("inner", folder_->local("link to folder"));
    folder_->giveToServerUser("link to folder");

    ClientHarness h;
    h.client->SetOB(std::make_unique<DBOfflineBrowser>());
    ASSERT_NE(h.client->GetOB(), nullptr);
    ASSERT_NO_FATAL_FAILURE(LogIn(h));
    ASSERT_TRUE(ListOwn(h)) << h.client->fError << "\n" << h.TranscriptText();
    // Copied now, because the later offline listing fills the same fListing.
    const std::set<std::string> online = Names(h.client->fListing);
    const XString folder = h.client->ResultText();
    const std::string cacheFile = h.client->OfflineListName(folder.c_str()).str();
    ASSERT_FALSE(cacheFile.empty());

    // The same listing once more, raw, past the cache.
    std::string received;
    h.Run([&] {
        // This ASSERT leaves only the lambda. The received text then stays empty, and the check
        // after the lambda stops the test.
        ASSERT_TRUE(h.client->PrepareDataConnection("LIST", "", false, 0)) << h.client->fError;
        // Each block is appended by its length before the next GetData call reuses the buffer;
        // zero or a negative result ends the loop.
        for (int read; (read = h.client->GetData(false)) > 0;) received.append(h.client->fDataBuffer, read);
        EXPECT_TRUE(h.client->FinishDataTransferCommand(false, 0, false));
    });
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(ReadFile(cacheFile), received);

    // The qualified name calls ZIziConnection's own Disconnect, whatever a plain call on the
    // client would select. The check that follows makes sure the next listing cannot come from the
    // server.
    h.Run([&] { h.client->ZIziConnection::Disconnect(); });
    ASSERT_FALSE(h.client->Connected().Get());
    bool listed = false;
    h.Run([&] {
        testsupport::LoadText(*h.client, cmdList, "O");
        listed = h.client->List(nullptr, nullptr, false);
    });
    ASSERT_TRUE(listed) << h.client->fError << "\n" << h.TranscriptText();
    EXPECT_EQ(Names(h.client->fListing), online);
    // With the connection down the server cannot be asked about the link, so the folder mark has
    // to come from what was stored during the online listing.
    FileInfoClass* toFolder = h.client->fListing.Find("link to folder");
    ASSERT_TRUE(toFolder);
    EXPECT_TRUE(toFolder->attributes & kFileAttrFolder) << "the link-name file remembers folder links";
}

TEST_P(ListingServerTest, AProtectedListingThatFailsIsRetriedInClearOnlyWhereAllowed) {
    OSTREL_REQUIRE_SERVER(GetParam());
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "clear channel allowed" : "clear channel not allowed");
        ClientHarness h;
        CServerInfo record;
        // The only difference between the two rounds; the record is handed over before the login
        // so the session starts with it.
        record.protc = allowed;
        h.client->SetServerInfo(&record);
        ASSERT_NO_FATAL_FAILURE(LogIn(h, true));
        // Both are preconditions: without TLS on the control connection, or with the data channel
        // already clear, the PROT command below would set up no mismatch.
        ASSERT_TRUE(h.client->fCtrlSslOn);
        ASSERT_FALSE(h.client->ClearDataChannel());
        // The server now sends listings in clear while the client still
        // protects them: the protected listing fails.
        bool accepted = false;
        // The reply is read only if the command went out.
        h.Run([&] { accepted = h.client->SendCmd("PROT", "C") > 0 && h.client->FinishControlCommand(); });
        ASSERT_TRUE(accepted) << h.client->fReply.Message();
        const bool listed = ListOwn(h);
        EXPECT_EQ(listed, allowed) << h.client->fError << "\n" << h.TranscriptText();
        // After an allowed retry the client stays on the clear channel; where it is not allowed,
        // the setting must not have changed.
        EXPECT_EQ(h.client->ClearDataChannel(), allowed);
        if (allowed) {
            EXPECT_EQ(Names(h.client->fListing).count("readme.txt"), 1u);
        }
        h.Run([&] { h.client->Disconnect(); });
    }
}

TEST_P(ListingServerTest, AFailedProtectedListingOfASubfolderLeavesServerAndPaneInTheParent) {
    OSTREL_REQUIRE_SERVER(GetParam());
    const testsupport::TestServer server = *testsupport::FindTestServer(GetParam());
    folder_.emplace(server, "expand");
    ASSERT_TRUE(folder_->ok()) << folder_->error();
    // A nested folder of the same name, which a relative change from the subfolder would enter.
    ASSERT_TRUE(folder_->writeFile("sub/outer.txt", "o")) << folder_->error();
    ASSERT_TRUE(folder_->writeFile("sub/sub/nested.txt", "n")) << folder_->error();
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "clear channel allowed" : "clear channel not allowed");
        ClientHarness h;
        CServerInfo record;
        record.protc = allowed;
        h.client->SetServerInfo(&record);
        ASSERT_NO_FATAL_FAILURE(LogIn(h, true));
        const std::string parent = h.client->CurrentFolder().str();
        // Ensures that the later comparisons are made against the full path of the test's folder.
        ASSERT_EQ(parent, folder_->remote());
        bool accepted = false;
        h.Run([&] { accepted = h.client->SendCmd("PROT", "C") > 0 && h.client->FinishControlCommand(); });
        ASSERT_TRUE(accepted) << h.client->fReply.Message();
        bool listed = false;
        XString there;
        h.Run([&] {
            testsupport::LoadText(*h.client, cmdList2, "sub");
            listed = h.client->List2(nullptr, false);
            // Called before Pwd so that the folder compared below is the server's answer and not
            // one the client remembers.
            h.client->TurnOffCWDPWDOptimization();
            (void)h.client->Pwd(&there);
        });
        EXPECT_EQ(listed, allowed) << h.TranscriptText();
        // Three views of the position must agree, whether the listing worked or not: the server's,
        // the client's current folder and the folder shown with the result.
        EXPECT_EQ(there.str(), parent) << "the server was left elsewhere\n" << h.TranscriptText();
        EXPECT_EQ(h.client->CurrentFolder().str(), parent);
        EXPECT_EQ(h.client->ResultText().str(), parent) << "the pane shows another folder";
        if (allowed) {
            const std::set<std::string> names = Names(h.client->fListing);
            // The two files tell the folders apart: outer.txt lies in sub, nested.txt in sub/sub.
            // A retry that entered "sub" a second time would list nested.txt instead.
            EXPECT_EQ(names.count("outer.txt"), 1u) << Joined(names);
            EXPECT_EQ(names.count("nested.txt"), 0u) << Joined(names);
        }
        h.Run([&] { h.client->Disconnect(); });
    }
}

// Every test runs once for each server name, which it reads through GetParam.
INSTANTIATE_TEST_SUITE_P(Servers, ListingServerTest, ::testing::ValuesIn(testsupport::kFtpServerNames));

}  // namespace
