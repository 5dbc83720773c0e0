// Every key the program looks up by a literal name has an English text, so no
// window ever shows a bare key. The walk reads the sources: each call of a
// look-up (Localized, Text, ShowSheetFromRes, a status setter ...) and every
// literal of its key argument, the two sides of a choice included.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/StringTable.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSourceRoot = fs::path(OSTREL_TEST_DATA_DIR).parent_path().parent_path();
const char* const kSourceFolders[] = {"app",  "core",  "engine",   "services", "transfer",
                                      "protocols", "window", "browser", "queue", "addressbook",
                                      "tools", "controls", "platform", "seams"};

// The look-ups, and which of their arguments is the key.
const std::map<std::string, std::size_t> kLookups = {
    {"GetFromRes", 0},     {"LocalizedString", 0},  {"Localized", 0},       {"LocalizedText", 0},
    {"TextFromResource", 0}, {"Text", 0},           {"ShowSheetFromRes", 0}, {"ShowQuestFromRes", 0},
    {"ShowCheckSheet", 0}, {"FormatMessage", 0},    {"FormatMessageLookedUp", 0},
    {"SetStatusKey", 0},   {"Locking", 0},          {"AddButton", 0},       {"Ask", 0},
    {"SetStatus", 1},
};

// The arguments of the call whose "(" is at `open`, split at the top level.
std::vector<std::string> Arguments(const std::string& body, std::size_t open) {
    std::vector<std::string> arguments(1);
    int depth = 0;
    for (std::size_t i = open; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '"' || c == '\'') {
            std::size_t j = i + 1;
            while (j < body.size() && body[j] != c) j += body[j] == '\\' ? 2 : 1;
            arguments.back() += body.substr(i, j - i + 1);
            i = j;
            continue;
        }
        if (c == '(' || c == '[' || c == '{') {
            if (depth++ == 0) continue;
        } else if (c == ')' || c == ']' || c == '}') {
            if (--depth == 0) break;
        } else if (c == ',' && depth == 1) {
            arguments.emplace_back();
            continue;
        }
        arguments.back() += c;
    }
    return arguments;
}

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The literals of an argument that look like keys.
void AddKeysOf(const std::string& argument, std::vector<std::string>& keys) {
    for (std::size_t at = argument.find('"'); at != std::string::npos; at = argument.find('"', at + 1)) {
        const std::size_t close = argument.find('"', at + 1);
        if (close == std::string::npos) return;
        const std::string text = argument.substr(at + 1, close - at - 1);
        const bool keyLike = !text.empty() && std::isalpha(static_cast<unsigned char>(text[0])) &&
                             std::all_of(text.begin(), text.end(), [](char c) { return IsWordChar(c) || c == '.'; });
        if (keyLike) keys.push_back(text);
        at = close;
    }
}

// The keys the look-up calls of a source text name.
std::vector<std::string> KeysIn(const std::string& body) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (!std::isalpha(static_cast<unsigned char>(body[i])) || (i > 0 && IsWordChar(body[i - 1]))) continue;
        std::size_t j = i;
        while (j < body.size() && IsWordChar(body[j])) ++j;
        const auto lookup = kLookups.find(body.substr(i, j - i));
        if (lookup != kLookups.end() && j < body.size() && body[j] == '(') {
            const std::vector<std::string> arguments = Arguments(body, j);
            if (lookup->second < arguments.size()) AddKeysOf(arguments[lookup->second], keys);
        }
        i = j;
    }
    return keys;
}

struct SUse {
    std::string key;
    std::string file;
};

std::vector<SUse> KeysUsedInSources() {
    std::vector<SUse> uses;
    for (const char* folder : kSourceFolders) {
        fs::path dir = kSourceRoot / folder;
        if (!fs::exists(dir)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            auto ext = entry.path().extension();
            if (ext != ".cpp" && ext != ".h") continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            for (std::string& key : KeysIn(text.str()))
                uses.push_back({std::move(key), fs::relative(entry.path(), kSourceRoot).string()});
        }
    }
    return uses;
}

}  // namespace

TEST(LocalizedKeys, EveryLiteralKeyHasAnEnglishText) {
    std::string error;
    auto table = plat::StringTable::Load((kSourceRoot / "resources/en.lproj/Localizable.strings").string(), &error);
    ASSERT_TRUE(table) << error;
    const std::vector<SUse> used = KeysUsedInSources();
    ASSERT_GT(used.size(), 100u) << "the scan found few look-ups under " << kSourceRoot;
    std::set<std::string> reported;
    for (const SUse& use : used)
        if (!table->Find(use.key) && reported.insert(use.key).second)
            ADD_FAILURE() << "no English text for \"" << use.key << "\" (" << use.file << ")";
}

// The walk sees through a choice between two keys and reads the key argument
// only, so a fixture of each shape shows what it finds.
TEST(LocalizedKeys, TheWalkFindsBothKeysOfAChoiceAndOnlyTheKeyArgument) {
    std::vector<std::string> found =
        KeysIn(R"(Text(mask ? "KeyA" : "KeyB"); SetStatus(pane, "KeyC"); Localized(name, "NotAKey"); MyText("KeyD");)");
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"KeyA", "KeyB", "KeyC"}));
}
