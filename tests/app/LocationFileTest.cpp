// Location files on the command line: a link's desktop entry and an internet
// shortcut stand for the URL they hold; anything else they hold is refused.
#include "app/LocationFile.h"

#include <gtest/gtest.h>

#include <fstream>

#include "TempHome.h"
#include "app/URLEvent.h"

namespace {

TEST(LocationFile, TheURLOfALinkEntryOrAShortcut) {
    const struct {
        const char* text;
        bool desktopEntry;
        const char* url;  // null: none
    } cases[] = {
        {"[Desktop Entry]\nType=Link\nName=Pub\nURL=ftp://host/pub/\n", true, "ftp://host/pub/"},
        {"[Desktop Entry]\r\nName=Pub\r\nType=Link\r\nURL=sftp://me@host/my\\sfiles/\r\n", true,
         "sftp://me@host/my files/"},
        {"[Desktop Entry]\nType=Application\nExec=sh\nURL=ftp://host/\n", true, nullptr},
        {"[Desktop Entry]\nType=Link\n", true, nullptr},
        // The URL of another group is not the entry's.
        {"[Desktop Action x]\nURL=ftp://elsewhere/\n[Desktop Entry]\nType=Link\n", true, nullptr},
        {"[InternetShortcut]\nURL=ftp://host/file.bin\n", false, "ftp://host/file.bin"},
        {"[{000214A0-0000-0000-C000-000000000046}]\nProp3=19,2\n[InternetShortcut]\nIDList=\nURL=ftps://h/\n",
         false, "ftps://h/"},
        {"[Other]\nURL=ftp://host/\n", false, nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> url = locationfile::URLOfText(c.text, c.desktopEntry);
        if (c.url) {
            EXPECT_EQ(url, std::optional<std::string>(c.url)) << c.text;
        } else {
            EXPECT_FALSE(url) << c.text;
        }
    }
}

TEST(LocationFile, OnTheCommandLineTheyOpenTheirURLOrAreRefused) {
    testsupport::TempHome home;
    const std::string link = home.path() + "/Pub.desktop";
    std::ofstream(link) << "[Desktop Entry]\nType=Link\nURL=ftp://host/pub/\n";
    const std::string shortcut = home.path() + "/Get.URL";
    std::ofstream(shortcut) << "[InternetShortcut]\nURL=sftp://host/file.bin\n";
    const std::string web = home.path() + "/Web.url";
    std::ofstream(web) << "[InternetShortcut]\nURL=https://user:secret@example.org/\n";
    const std::string application = home.path() + "/App.desktop";
    std::ofstream(application) << "[Desktop Entry]\nType=Application\nExec=ostrel\n";

    const CommandLine opened = ReadCommandLine({link, shortcut, "-style", "fusion"});
    EXPECT_EQ(opened.urls, (std::vector<std::string>{"ftp://host/pub/", "sftp://host/file.bin"}));
    EXPECT_TRUE(opened.refused.empty());

    const CommandLine refused = ReadCommandLine({web, application, home.path() + "/missing.desktop"});
    EXPECT_TRUE(refused.urls.empty());
    ASSERT_EQ(refused.refused.size(), 2u) << "a missing file is left to the toolkit";
    EXPECT_NE(refused.refused[0].find("\"https://\""), std::string::npos) << refused.refused[0];
    EXPECT_EQ(refused.refused[0].find("secret"), std::string::npos);
    EXPECT_NE(refused.refused[1].find("holds no link"), std::string::npos) << refused.refused[1];
}

}  // namespace

namespace {

// Any other file that exists is a document to open, named by its path or by
// the "file://" URL the desktop passes; an option's value stays the toolkit's.
TEST(LocationFile, OtherFilesAreDocumentsNamedByPathOrFileURL) {
    testsupport::TempHome home;
    const std::string spaced = home.path() + "/a b%.bin";
    std::ofstream(spaced) << "part";
    const std::string plain = home.path() + "/plain.bin";
    std::ofstream(plain) << "part";
    const std::string link = home.path() + "/Pub.desktop";
    std::ofstream(link) << "[Desktop Entry]\nType=Link\nURL=ftp://host/pub/\n";
    const std::string style = home.path() + "/look.qss";
    std::ofstream(style) << "QWidget {}";

    const CommandLine line = ReadCommandLine({plain, "file://" + home.path() + "/a%20b%25.bin",
                                              "file://localhost" + plain, "FILE://" + link, "-stylesheet", style,
                                              "-style=fusion", home.path() + "/./plain.bin", "-reverse", plain});
    EXPECT_EQ(line.documents, (std::vector<std::string>{plain, spaced, plain, plain, plain}));
    EXPECT_EQ(line.urls, (std::vector<std::string>{"ftp://host/pub/"}));
    EXPECT_TRUE(line.refused.empty()) << line.refused.front();

    const CommandLine refused = ReadCommandLine({"file://elsewhere/etc/passwd", "file://" + home.path() + "/missing"});
    EXPECT_TRUE(refused.documents.empty());
    ASSERT_EQ(refused.refused.size(), 2u);
    EXPECT_NE(refused.refused[0].find("names no file of this computer"), std::string::npos) << refused.refused[0];
    EXPECT_NE(refused.refused[1].find("is no file"), std::string::npos) << refused.refused[1];
    EXPECT_EQ(LocalPathOfFileURL("file:///a%2Fb?x#y"), std::optional<std::string>("/a/b"));
    EXPECT_EQ(LocalPathOfFileURL("file:///cut%00here"), std::nullopt);
    EXPECT_EQ(LocalPathOfFileURL("ftp:///a"), std::nullopt);
}

}  // namespace
