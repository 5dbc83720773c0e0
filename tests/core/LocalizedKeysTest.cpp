// Every key the program looks up by a literal name has an English text, so no
// window ever shows a bare key.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "platform/StringTable.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSourceRoot = fs::path(OSTREL_TEST_DATA_DIR).parent_path().parent_path();
const char* const kSourceFolders[] = {"app", "core", "engine", "services", "transfer",
                                      "protocols", "window", "browser", "queue",
                                      "addressbook", "tools", "controls", "platform"};

std::set<std::string> KeysUsedInSources() {
    // GetFromRes("Key"), LocalizedString("Key"), CString::Localized("Key") ...
    static const std::regex lookup(R"((GetFromRes|LocalizedString|Localized)\(\s*"([A-Za-z0-9_.]+)\")");
    std::set<std::string> keys;
    for (const char* folder : kSourceFolders) {
        fs::path dir = kSourceRoot / folder;
        if (!fs::exists(dir)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            auto ext = entry.path().extension();
            if (ext != ".cpp" && ext != ".h") continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            std::string body = text.str();
            for (std::sregex_iterator it(body.begin(), body.end(), lookup), end; it != end; ++it)
                keys.insert((*it)[2].str());
        }
    }
    return keys;
}

}  // namespace

TEST(LocalizedKeys, EveryLiteralKeyHasAnEnglishText) {
    std::string error;
    auto table = plat::StringTable::Load((kSourceRoot / "resources/en.lproj/Localizable.strings").string(), &error);
    ASSERT_TRUE(table) << error;
    std::set<std::string> used = KeysUsedInSources();
    ASSERT_FALSE(used.empty()) << "the scan found no look-ups under " << kSourceRoot;
    for (const std::string& key : used) EXPECT_NE(table->Find(key), nullptr) << "no English text for \"" << key << "\"";
}
