/*
 * Checks how a message template found by key is filled with one parameter. For a null parameter
 * FormatMessage returns the bare key, while FormatMessageLookedUp still fills the template and
 * puts a question mark in the gap. Both give no value for a null key. Fill does the replacement in
 * one pass.
 */
#include "services/ui/logic/QuestionText.h"

#include <gtest/gtest.h>

#include "seams/FakeStrings.h"

namespace {

TEST(QuestionText, AMissingParameterLeavesTheKeyOnlyInTheFirstForm) {
    seams::FakeStrings strings;
    strings.texts.insert("FileExists", "The file %@ exists. 100%% sure?");
    const QString name = "a.txt";
    EXPECT_FALSE(QuestionText::FormatMessage(nullptr, &name, strings));
    EXPECT_EQ(QuestionText::FormatMessage("FileExists", nullptr, strings), "FileExists");
    EXPECT_EQ(QuestionText::FormatMessage("FileExists", &name, strings), "The file a.txt exists. 100% sure?");
    EXPECT_EQ(QuestionText::FormatMessageLookedUp("FileExists", nullptr, strings),
              "The file ? exists. 100% sure?");
    EXPECT_FALSE(QuestionText::FormatMessageLookedUp(nullptr, nullptr, strings));
    EXPECT_EQ(QuestionText::Fill("%s and %@", "x"), "x and %@") << "one parameter fills one place";
    const QString percent = "%@";
    EXPECT_EQ(QuestionText::Fill("[%@]", percent), "[%@]") << "a parameter is not read as a template";
}

}  // namespace
