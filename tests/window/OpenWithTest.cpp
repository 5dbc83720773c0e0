// Open With: the applications of a file's type from the desktop entries of
// the data folders (the first folder's entry for an id, hidden ones left
// out, a type's ancestors counted), and the argument lists of Exec lines.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "window/OpenWith.h"

namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary folder holding two data folders, which Entry fills with desktop
// files and Dirs passes on in order of precedence, first before second. notes.txt is a real file
// there, the one whose type the listing test asks about. The Exec cases touch no files, so they
// run as a plain table outside the fixture.
class OpenWithTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/ostrel-openwith-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base = pattern;
        fs::create_directories(base + "/first/applications");
        fs::create_directories(base + "/second/applications");
        std::ofstream(base + "/notes.txt") << "text";
    }
    void TearDown() override {
        std::error_code ignored;  // a leftover folder in /tmp harms no later test
        fs::remove_all(base, ignored);
    }
    void Entry(const std::string& dir, const std::string& id, const std::string& body) {
        std::ofstream(base + "/" + dir + "/applications/" + id) << "[Desktop Entry]\nType=Application\n" << body;
    }
    QStringList Dirs() const { return {QString::fromStdString(base + "/first"), QString::fromStdString(base + "/second")}; }

    std::string base;
};

TEST_F(OpenWithTest, TheEntriesOfTheTypeAreListedOnceSortedByName) {
    Entry("first", "zed.desktop", "Name=Zed Editor\nExec=zed %F\nMimeType=text/plain;\n");
    Entry("first", "alpha.desktop", "Name=Alpha\nExec=alpha\nMimeType=text/x-csrc;application/octet-stream;\n");
    Entry("second", "zed.desktop", "Name=Zed Old\nExec=zed-old %F\nMimeType=text/plain;\n");
    Entry("second", "hidden.desktop", "Name=Hidden\nExec=hidden %f\nMimeType=text/plain;\nNoDisplay=true\n");
    Entry("second", "image.desktop", "Name=Viewer\nExec=viewer %f\nMimeType=image/png;\n");
    // The action group comes after the entry's own and has its own Name, so a reader that ignores
    // group headers would end up with Other.
    Entry("second", "mid.desktop", "Name=Middle\nExec=mid %u\nMimeType=text/plain;\n[Desktop Action New]\nName=Other\n");
    const std::vector<window::SOpener> openers = window::OpenersFor(QString::fromStdString(base + "/notes.txt"), Dirs());
    // Six entries come down to three: the second zed.desktop yields to the first, hidden.desktop
    // has NoDisplay, and image.desktop names another type. Alpha comes first although it matches
    // only through an ancestor type, so the order is by name and not by closeness of match.
    ASSERT_EQ(openers.size(), 3u);
    // application/octet-stream is an ancestor of every type.
    EXPECT_EQ(openers[0].name, QString("Alpha"));
    EXPECT_EQ(openers[1].name, QString("Middle")) << "an action's name is not the entry's";
    EXPECT_EQ(openers[2].name, QString("Zed Editor")) << "the first folder's entry for the id";
    EXPECT_EQ(openers[2].exec, QString("zed %F"));
}

TEST(ExecArguments, FieldCodesAndQuotingGiveAnArgumentList) {
    struct Case {
        const char* exec;
        std::optional<QStringList> arguments;
    };
    // The space shows that the path goes in after the line is split: it must stay one argument.
    const QString file = QStringLiteral("/tmp/a b.txt");
    // With no field code the file is appended, as for viewer. %i and %c vanish, %% becomes one
    // percent sign, and a semicolon is an ordinary argument since no shell reads the line. An
    // unclosed quote or an empty line gives no list at all.
    const Case cases[] = {
        {"editor %f", QStringList{"editor", "/tmp/a b.txt"}},
        {"editor --new-window %U", QStringList{"editor", "--new-window", "file:///tmp/a b.txt"}},
        {"viewer", QStringList{"viewer", "/tmp/a b.txt"}},
        {"\"/opt/My App/run\" --title \"x \\\"y\\\"\" %F", QStringList{"/opt/My App/run", "--title", "x \"y\"", "/tmp/a b.txt"}},
        {"tool %i %c 100%% %f", QStringList{"tool", "100%", "/tmp/a b.txt"}},
        {"sh -c \"rm -rf ~\" ; %f", QStringList{"sh", "-c", "rm -rf ~", ";", "/tmp/a b.txt"}},
        {"\"unclosed %f", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(window::ExecArguments(QString::fromUtf8(c.exec), file), c.arguments) << c.exec;
}

}  // namespace
