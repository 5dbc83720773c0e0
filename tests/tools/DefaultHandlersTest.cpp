// The default-handler functions against the real xdg-mime, in a scratch
// XDG_CONFIG_HOME and XDG_DATA_HOME holding their own desktop entries and
// MIME database, so nothing outside the test is read or changed.
#include "tools/DefaultHandlers.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/DefaultHandler.h"
#include "platform/UserDefaults.h"

namespace {

namespace fs = std::filesystem;

// Each test gets its own folder under /tmp, with HOME and the XDG variables pointing into it.
// SetUp saves the environment before it changes it and TearDown puts it back. Defaults set by one
// test needn't be undone, since the next starts with a new folder.
class DefaultHandlersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable
        // array.
        char templ[] = "/tmp/ostrel-handlers-XXXXXX";
        // A failure here skips the test body, yet googletest still calls TearDown. Both members
        // are then empty, so it restores nothing and removes an empty path, which does nothing.
        ASSERT_NE(mkdtemp(templ), nullptr);
        base_ = templ;
        // The first four get scratch values below. The last four stay unset, because xdg-mime
        // looks at them to find the running desktop and may then hand over to that desktop's own
        // tools.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CURRENT_DESKTOP",
                                 "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"}) {
            const char* value = getenv(name);
            // The value is copied before unsetenv, since getenv's pointer must not be relied on
            // afterwards. nullopt marks a variable that was not set, which differs from one set to
            // the empty string.
            saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
            unsetenv(name);
        }
        setenv("HOME", base_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (base_ + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (base_ + "/data").c_str(), 1);
        setenv("XDG_DATA_DIRS", (base_ + "/system").c_str(), 1);
        fs::create_directories(base_ + "/config");
        fs::create_directories(base_ + "/data/applications");
        fs::create_directories(base_ + "/system/mime");
        // txt leads to text/plain and html to text/html. xyz has no pattern, and the first test
        // relies on that for its unknown extension.
        Write(base_ + "/system/mime/globs2", "# weight:type:glob\n50:text/plain:*.txt\n50:text/html:*.html\n");
        Write(base_ + "/system/mime/types", "text/plain\ntext/html\n");
        Entry("ostrel.desktop", "Ostrel", "x-scheme-handler/ftp;x-scheme-handler/ftps;x-scheme-handler/sftp;");
        Entry("org.example.Files.desktop", "Files", "x-scheme-handler/ftp;text/plain;");
        Entry("org.example.Edit.desktop", "Edit", "text/plain;text/html;");
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
        std::error_code ignored;  // clean-up only
        fs::remove_all(base_, ignored);
    }
    // The temporary stream is closed at the end of the statement, so the file is complete when the
    // caller goes on. An existing file is replaced. Parent folders are not made, so callers create
    // them first.
    static void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    void Entry(const std::string& id, const std::string& name, const std::string& types) {
        Write(base_ + "/data/applications/" + id, "[Desktop Entry]\nType=Application\nName=" + name +
                                                      "\nExec=true %u\nMimeType=" + types + "\n");
    }
    // Asks the platform layer directly instead of going through uti_handler_show. No default comes
    // back as "", which is unequal to the id of any entry above.
    static std::string Default(const std::string& type) { return plat::DefaultHandlerOf(type).value_or(""); }

    std::string base_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The rows share one set of defaults and run in order: text/plain goes to Edit, then to Files, and
// the checks after the loop count on that final state. A refused row that changed text/plain after
// all would show there.
TEST_F(DefaultHandlersTest, SettingAndShowingTypesAndSchemes) {
    struct Case {
        const char* bundle;
        const char* type;
        const char* role;
        int status;
        const char* message;   // part of what standard error says ("" nothing)
        const char* mimeType;  // whose default is then the bundle (null: none checked)
    };
    // A type may be a scheme, an extension with or without its dot, or a MIME type. EDITOR shows
    // that the case of a role is ignored, and the scheme needs no role at all.
    const Case cases[] = {
        {"org.example.Files", "ftp", nullptr, 0, "", "x-scheme-handler/ftp"},
        {"org.example.Edit.desktop", "txt", "editor", 0, "", "text/plain"},
        {"org.example.Files", ".txt", "EDITOR", 0, "", "text/plain"},
        {"org.example.Edit", "text/html", "all", 0, "", "text/html"},
        {"org.example.Edit", "txt", "painter", 2, "role \"painter\" unrecognized\n", nullptr},
        {"org.example.Edit", ".", "viewer", 2, "duti_handler_set: invalid empty type", nullptr},
        {"org.example.Edit", "xyz", "viewer", 2, "failed to create preferred identifier for type xyz", nullptr},
        {"org.example.Edit", "public.plain-text", "viewer", 2, "public.plain-text does not conform to any UTI hierarchy\n", nullptr},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(duti_handler_set(c.bundle, c.type, c.role), c.status) << c.type;
        const std::string said = testing::internal::GetCapturedStderr();
        if (*c.message) {
            EXPECT_NE(said.find(c.message), std::string::npos) << said;
        } else {
            EXPECT_EQ(said, "") << c.type;
        }
        if (c.mimeType) {
            std::string entry = c.bundle;
            if (entry.find(".desktop") == std::string::npos) entry += ".desktop";
            EXPECT_EQ(Default(c.mimeType), entry) << c.type;
        }
    }
    char out[kHandlerNameBuffer];
    // Both answers come from the rows above: ftp from the first, text/plain from the third, which
    // replaced Edit. With 1 instead of 0 the handlers are printed, the default first.
    EXPECT_EQ(uti_handler_show("ftp", 0, out), 0);
    EXPECT_STREQ(out, "org.example.Files.desktop");
    EXPECT_EQ(uti_handler_show("text/plain", 0, out), 0);
    EXPECT_STREQ(out, "org.example.Files.desktop");
    testing::internal::CaptureStdout();
    EXPECT_EQ(uti_handler_show("ftp", 1, nullptr), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "org.example.Files.desktop\nostrel.desktop\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(uti_handler_show("gopher", 0, out), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "gopher: no default handler\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(uti_handler_show(nullptr, 0, out), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Invalid UTI.\n");
}

// The name is cut to its extension, the extension becomes a type through the patterns, and the
// type's default is described in three lines: displayed name, path of the entry, id.
TEST_F(DefaultHandlersTest, TheDefaultApplicationOfAnExtension) {
    ASSERT_EQ(duti_handler_set("org.example.Edit", "html", "all"), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(duti_default_app_for_extension("page.html"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Edit\n" + base_ + "/data/applications/org.example.Edit.desktop\norg.example.Edit.desktop\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(duti_default_app_for_extension("page."), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "no extension provided\n");
}

TEST_F(DefaultHandlersTest, ATextFileAppliesItsGoodLinesAndReportsTheBadOnes) {
    const std::string settings = base_ + "/settings.txt";
    Write(settings,
          "# bundle, type and role\n"
          "\n"
          "org.example.Files ftp\n"
          "lonely\n"
          "org.example.Edit txt editor\n"
          "org.example.Files txt two words\n"
          "org.example.Edit\tsftp\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(fsethandler(settings.c_str()), 1);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("line 4: parsing failed\n"), std::string::npos) << said;
    EXPECT_NE(said.find("role \"two words\" unrecognized\n"), std::string::npos) << said;
    EXPECT_EQ(Default("x-scheme-handler/ftp"), "org.example.Files.desktop");
    EXPECT_EQ(Default("text/plain"), "org.example.Edit.desktop");
    EXPECT_EQ(Default("x-scheme-handler/sftp"), "org.example.Edit.desktop");
    EXPECT_EQ(Default("text/plain"), "org.example.Edit.desktop") << "a role of two words is none";

    testing::internal::CaptureStderr();
    EXPECT_EQ(fsethandler((base_ + "/missing.txt").c_str()), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("fopen "), std::string::npos);
}

TEST_F(DefaultHandlersTest, ALineWithoutItsEndStopsTheRun) {
    const std::string settings = base_ + "/long.txt";
    Write(settings, std::string(kHandlerLineBuffer + 10, 'x') + "\n");
    // Unlike a bad line, which is reported and passed over, this ends the whole process.
    // EXPECT_EXIT runs the call in a child, so the test program goes on, and matches the text
    // against the child's standard error.
    EXPECT_EXIT(fsethandler(settings.c_str()), testing::ExitedWithCode(2), "line 1: line too long");
}

// Entries are numbered from 0 and bad ones are passed over: 1 has no bundle, 2 has neither scheme
// nor type, 3 has a type without a role. Entry 0 needs no role because it names a scheme. Entry 4
// follows the bad ones and must still be applied.
TEST_F(DefaultHandlersTest, APropertyListAppliesItsGoodEntriesAndReportsTheBadOnes) {
    const std::string settings = base_ + "/settings.plist";
    Write(settings,
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<plist version=\"1.0\"><dict><key>DUTISettings</key><array>\n"
          "<dict><key>DUTIBundleIdentifier</key><string>org.example.Files</string>"
          "<key>DUTIURLScheme</key><string>ftp</string></dict>\n"
          "<dict><key>DUTIURLScheme</key><string>ftps</string></dict>\n"
          "<dict><key>DUTIBundleIdentifier</key><string>org.example.Edit</string></dict>\n"
          "<dict><key>DUTIBundleIdentifier</key><string>org.example.Edit</string>"
          "<key>DUTIUniformTypeIdentifier</key><string>text/plain</string></dict>\n"
          "<dict><key>DUTIBundleIdentifier</key><string>org.example.Edit</string>"
          "<key>DUTIUniformTypeIdentifier</key><string>text/html</string><key>DUTIRole</key><string>all</string></dict>\n"
          "</array></dict></plist>\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(psethandler(settings.c_str()), 1);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Entry 1 missing bundle ID\n"), std::string::npos) << said;
    EXPECT_NE(said.find("Entry 2 invalid\n"), std::string::npos) << said;
    EXPECT_NE(said.find("Entry 3 missing role\n"), std::string::npos) << said;
    EXPECT_EQ(Default("x-scheme-handler/ftp"), "org.example.Files.desktop");
    EXPECT_EQ(Default("text/html"), "org.example.Edit.desktop");

    struct Bad {
        const char* text;
        const char* message;
    };
    const Bad bad[] = {
        {"<plist version=\"1.0\"><array/></plist>", "psethandler: Invalid plist\n"},
        {"<plist version=\"1.0\"><dict/></plist>", " is missing the settings array\n"},
        {"not a property list at all", "failed to read plist\n"},
    };
    for (const Bad& b : bad) {
        Write(settings, b.text);
        testing::internal::CaptureStderr();
        EXPECT_EQ(psethandler(settings.c_str()), 1) << b.text;
        EXPECT_NE(testing::internal::GetCapturedStderr().find(b.message), std::string::npos) << b.text;
    }
}

TEST_F(DefaultHandlersTest, ABinaryPropertyListIsReadAsWell) {
    plist_t entry = plist_new_dict();
    // Adding a node to a dictionary or array hands it over to that container, so freeing root
    // later frees entry, list and the strings too.
    plist_dict_set_item(entry, "DUTIBundleIdentifier", plist_new_string("org.example.Edit"));
    plist_dict_set_item(entry, "DUTIURLScheme", plist_new_string("sftp"));
    plist_t list = plist_new_array();
    plist_array_append_item(list, entry);
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "DUTISettings", list);
    char* data = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &data, &length);
    plist_free(root);
    ASSERT_NE(data, nullptr);
    const std::string settings = base_ + "/binary.plist";
    // The length is passed because binary data may hold zero bytes. The stream closes at the end
    // of the statement, before psethandler opens the file.
    std::ofstream(settings, std::ios::binary).write(data, length);
    free(data);
    EXPECT_EQ(psethandler(settings.c_str()), 0);
    EXPECT_EQ(Default("x-scheme-handler/sftp"), "org.example.Edit.desktop");
}

// a.plist and b.txt both name a handler for ftp, so the last one applied decides. b.txt is written
// first and yet must win, so the order can't be that of creation.
TEST_F(DefaultHandlersTest, AFolderIsAppliedInByteOrderOfItsFilesAndSkipsDotFiles) {
    const std::string folder = base_ + "/settings.d";
    fs::create_directories(folder + "/sub");
    Write(folder + "/b.txt", "org.example.Edit ftp\n");
    Write(folder + "/a.plist",
          "<plist version=\"1.0\"><dict><key>DUTISettings</key><array><dict>"
          "<key>DUTIBundleIdentifier</key><string>org.example.Files</string>"
          "<key>DUTIURLScheme</key><string>ftp</string></dict></array></dict></plist>");
    Write(folder + "/.z.txt", "ostrel ftp\n");
    Write(folder + "/c.txt", "broken\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(dirsethandler(folder.c_str()), 1) << "c.txt has a bad line";
    EXPECT_NE(testing::internal::GetCapturedStderr().find("line 1: parsing failed"), std::string::npos);
    EXPECT_EQ(Default("x-scheme-handler/ftp"), "org.example.Edit.desktop") << "b.txt comes after a.plist";
}

// A run of blanks separates like a single one, the third field keeps the blanks inside it ("c d"),
// and a carriage return before the line feed is dropped with it.
TEST_F(DefaultHandlersTest, TheFieldsOfALineAndTheOrderedList) {
    struct Case {
        const char* line;
        int count;
        const char* third;
    };
    const Case cases[] = {{"a b\n", 2, nullptr}, {"a  b   c d\n", 3, "c d"}, {"a\n", 1, nullptr}, {"a\tb c\r\n", 3, "c"}};
    for (const Case& c : cases) {
        std::string line = c.line;
        char** fields = nullptr;
        EXPECT_EQ(parseline(line.data(), &fields), c.count) << c.line;
        if (c.third) {
            EXPECT_STREQ(fields[2], c.third);
        }
    }
    std::vector<std::string> list;
    // Each text goes to its sorted place and duplicates are kept: b, then a b, then a b c, then a
    // b b c.
    for (const char* text : {"b", "a", "c", "b"}) lladd(list, text);
    EXPECT_EQ(list, (std::vector<std::string>{"a", "b", "b", "c"}));
}

// ftp starts with a default of the user's and sftp with none, so giving back has two outcomes: ftp
// returns to its former handler, and the line for sftp goes away.
TEST_F(DefaultHandlersTest, TheProgramTakesItsSchemesAndGivesBackTheOnesBefore) {
    ASSERT_EQ(duti_handler_set("org.example.Files", "ftp", nullptr), 0);
    plat::UserDefaults store(base_ + "/Defaults.plist");
    defaulthandlers::SetOwnURLHandler(store, "ostrel.desktop", true);
    EXPECT_EQ(Default("x-scheme-handler/ftp"), "ostrel.desktop");
    EXPECT_EQ(Default("x-scheme-handler/sftp"), "ostrel.desktop");
    // If this call recorded the current default as the former one, ostrel.desktop would replace
    // Files in the record, and switching off would restore the program itself.
    defaulthandlers::SetOwnURLHandler(store, "ostrel.desktop", true);  // twice: the one before stays known
    defaulthandlers::SetOwnURLHandler(store, "ostrel.desktop", false);
    EXPECT_EQ(Default("x-scheme-handler/ftp"), "org.example.Files.desktop") << "the handler before, not a fixed one";
    // A scheme that had no default of the user's is left to the desktop again.
    std::ifstream list(base_ + "/config/mimeapps.list");
    // Read from the file, because a query may still name an entry that lists the scheme when no
    // default is written. The extra parentheses keep this from being parsed as a function
    // declaration.
    const std::string kept((std::istreambuf_iterator<char>(list)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept.find("x-scheme-handler/sftp="), std::string::npos) << kept;
    EXPECT_NE(kept.find("x-scheme-handler/ftp=org.example.Files.desktop"), std::string::npos) << kept;
    EXPECT_FALSE(store.HasStoredValue(defaulthandlers::kFormerHandlersKey));
}

}  // namespace
