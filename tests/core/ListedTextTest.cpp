/*
 * Checks the text type that listing entries use for owner, group and permissions. Equal short
 * texts are expected to share one stored copy, which the tests see by comparing addresses, while
 * assignment and moving must leave other holders untouched. Texts are also made on one thread and
 * copied on several at once, since the shared copies have to survive both.
 */
#include "core/ListedText.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/XFileInfo.h"

namespace {

TEST(ListedText, HoldsWhatItWasGiven) {
    struct Case {
        const char* given;
        const char* reads;
    } cases[] = {{nullptr, ""}, {"", ""}, {" ", " "}, {"-rw-r--r--", "-rw-r--r--"}, {"owner\xe9", "owner\xe9"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reads);
        CListedText text(c.given);
        EXPECT_STREQ(text.c_str(), c.reads);
        EXPECT_EQ(text.Length(), std::string(c.reads).size());
        EXPECT_EQ(text.IsEmpty(), c.reads[0] == '\0');
        EXPECT_TRUE(text == c.reads);
        EXPECT_TRUE(text == XString(c.reads));
        EXPECT_EQ(text.ToXString(), XString(c.reads));
    }
    // A text with its length: bytes past it are not part of it.
    EXPECT_STREQ(CListedText(std::string_view("staffing", 5)).c_str(), "staff");
}

TEST(ListedText, EntriesOfOneListingShareTheirTexts) {
    CFileInfoList list;
    for (int i = 0; i < 100; ++i) {
        const std::string name = "file-" + std::to_string(i);
        const char* owner = i % 2 ? "alice" : "bob";
        list.Add(new FileInfoClass(name, 1, 0, FTIME_T{2024, 1, 1, 0, 0, 0}, owner, "staff", "-rw-r--r--"));
    }
    for (int i = 2; i < 100; ++i) {
        const FileInfoClass& e = *list.At(i);
        const FileInfoClass& same = *list.At(i % 2);
        // EXPECT_EQ on two char pointers compares addresses, so this proves sharing and not just
        // equal letters. Entry 7 is held against entry 1, both "alice"; entry 8 against entry 0,
        // both "bob".
        EXPECT_EQ(e.user.c_str(), same.user.c_str()) << i;
        EXPECT_EQ(e.group.c_str(), same.group.c_str()) << i;
        EXPECT_EQ(e.permissions.c_str(), same.permissions.c_str()) << i;
    }
    EXPECT_NE(list.At(0)->user.c_str(), list.At(1)->user.c_str());
    EXPECT_STREQ(list.At(0)->user.c_str(), "bob");
    EXPECT_STREQ(list.At(1)->user.c_str(), "alice");
}

TEST(ListedText, AChangedTextLeavesTheOthersAsTheyWere) {
    CListedText a("owner");
    CListedText b("owner");
    CListedText c(a);
    b = "other";
    EXPECT_STREQ(a.c_str(), "owner");
    EXPECT_STREQ(c.c_str(), "owner");
    EXPECT_STREQ(b.c_str(), "other");
    c = std::move(b);
    EXPECT_STREQ(c.c_str(), "other");
    // A text that was moved from must read as empty, not merely be destructible.
    EXPECT_TRUE(b.IsEmpty());
    const CListedText& itself = a;
    a = itself;
    EXPECT_STREQ(a.c_str(), "owner");
    // Longer than the shared ones: still its own copy, and right.
    const std::string longText(CListedText::kSharedLengthLimit + 10, 'x');
    CListedText first(longText.c_str());
    CListedText second(longText.c_str());
    // Compared by content, because sharing is not expected past the length limit.
    EXPECT_EQ(first.str(), longText);
    EXPECT_EQ(second, first);
}

// Texts made on one thread outlive it and are released on another (a listing is parsed on a
// worker and shown on the main thread); many threads copying one text count it right.
TEST(ListedText, TextsPassBetweenThreads) {
    std::vector<CListedText> made;
    std::thread worker([&made] {
        for (int i = 0; i < 1000; ++i) made.emplace_back(i % 3 ? "rwx" : "r--");
    });
    worker.join();
    ASSERT_EQ(made.size(), 1000u);
    std::vector<std::thread> copiers;
    for (int t = 0; t < 4; ++t) {
        copiers.emplace_back([&made] {
            for (int round = 0; round < 100; ++round) {
                // Four threads make and drop 100 copies of the 1000 texts each, all of just two
                // values, so their holder counts are contended. The vector itself is only read
                // here.
                std::vector<CListedText> copies(made.begin(), made.end());
                for (std::size_t i = 0; i < copies.size(); ++i) ASSERT_TRUE(copies[i] == made[i]);
            }
        });
    }
    for (std::thread& copier : copiers) copier.join();
    EXPECT_STREQ(made[0].c_str(), "r--");
    EXPECT_STREQ(made[1].c_str(), "rwx");
}

}  // namespace
