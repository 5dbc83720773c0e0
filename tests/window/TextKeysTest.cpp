// The keys the window layer keeps in its tables (a command's status, a
// question's message, an alert's title, an engine error's text) each have an
// English text: the tables are walked for every number they answer.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/FtpErrors.h"
#include "platform/StringTable.h"
#include "window/CommandStatus.h"
#include "window/ErrorTriage.h"
#include "window/QuestionRules.h"

namespace {

// Past every command and error number the tables know.
constexpr int kHighestNumber = 200;

void ExpectText(const char* key, const char* table, int number, std::set<std::string>& reported) {
    if (!key || plat::HasLocalizedString(key) || !reported.insert(key).second) return;
    ADD_FAILURE() << "no English text for \"" << key << "\" (" << table << ", " << number << ")";
}

}  // namespace

TEST(TextKeys, EveryKeyOfTheWindowTablesHasAnEnglishText) {
    std::set<std::string> reported;
    int keys = 0;
    for (int number = 0; number <= kHighestNumber; ++number) {
        const char* found[] = {window::StatusForCommand(number).statusKey, window::QuestionRuleFor(number).messageKey,
                               window::AlertTitleFor(number), ErrorKey(number)};
        ExpectText(found[0], "command status", number, reported);
        ExpectText(found[1], "question", number, reported);
        ExpectText(found[2], "alert title", number, reported);
        ExpectText(found[3], "engine error", number, reported);
        for (const char* key : found) keys += key != nullptr;
    }
    EXPECT_GT(keys, 100) << "the walk found few keys";
}
