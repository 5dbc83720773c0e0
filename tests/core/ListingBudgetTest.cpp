/*
 * Checks the memory limit on one folder listing. The budget adds up an estimated cost per entry
 * and refuses once the total passes its limit, after which it keeps refusing. One test holds the
 * estimate against the heap's own figures, so a change to the entry's layout that the estimate
 * does not follow shows up here.
 */
#include "core/ListingBudget.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstddef>
#include <string>

#include "core/XFileInfo.h"

namespace {

// The caller owns the entry. Its display name is set from the ASCII name without a counted copy,
// which the test of copied names uses as its baseline.
FileInfoClass* Entry(const std::string& name) {
    auto* entry = new FileInfoClass(name, 0, 0, FTIME_T{2026, 12, 25, 12, 0, 0}, "owner", "group", "-rw-r--r--");
    entry->displayName.ShowTheNameIfAscii();
    return entry;
}

TEST(ListingBudget, AFolderOfMillionsOfEntriesFitsAndAnEndlessOneDoesNot) {
    const struct {
        std::size_t entries;
        std::size_t nameLength;
        bool fits;
    } cases[] = {
        {1200000, 30, true},
        {1000001, 17, true},
        {1000001, 60, true},
        {CListingBudget::kBytes / CListingBudget::EntryBytes(0) + 1, 0, false},
        {1500000, 30, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.entries) + " of " + std::to_string(c.nameLength));
        CListingBudget budget;
        bool held = true;
        // Stops at the first refusal, so held keeps the answer that ended the run.
        for (std::size_t i = 0; i < c.entries && held; ++i)
            held = budget.AddBytes(CListingBudget::EntryBytes(c.nameLength));
        EXPECT_EQ(held, c.fits);
        EXPECT_EQ(budget.Exceeded(), !c.fits);
    }
}

// The count follows what the entries really take from the heap, short names held in place and
// long ones in blocks of their own: a budget in bytes is a bound on the memory only then.
TEST(ListingBudget, TheCountOfEntriesIsWhatTheyTakeFromTheHeap) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator keeps other books";
#endif
    for (const std::size_t length : {std::size_t{5}, std::size_t{17}, std::size_t{30}, std::size_t{200}}) {
        SCOPED_TRACE(length);
        constexpr int kEntries = 20000;
        // The numbers run from 10000 to 29999, five digits throughout, so stem and number together
        // give exactly the wanted length. That is also why no length below 5 may be listed.
        const std::string stem(length - 5, 'n');
        CListingBudget budget;
        // Read after the stem is built and before the list exists, so the difference holds the
        // list and its entries but not the stem.
        const std::size_t before = mallinfo2().uordblks;
        CFileInfoList list;
        for (int i = 0; i < kEntries; ++i) {
            const std::string number = std::to_string(10000 + i);
            list.Add(Entry(stem + number));
            ASSERT_TRUE(budget.AddEntry(*list.At(i)));
        }
        const double taken = static_cast<double>(mallinfo2().uordblks - before);
        EXPECT_EQ(budget.Held(), kEntries * CListingBudget::EntryBytes(length));
        EXPECT_GT(static_cast<double>(budget.Held()), taken * 0.9) << taken;
        EXPECT_LT(static_cast<double>(budget.Held()), taken * 1.1) << taken;
    }
}

TEST(ListingBudget, ANameShownInACopyOfItsOwnCountsItsCopy) {
    std::unique_ptr<FileInfoClass> plain(Entry("plain-name-of-thirty-bytes.txt"));
    // The accented letter takes two bytes, so both names are 30 bytes long and the difference in
    // cost comes from the display name alone.
    std::unique_ptr<FileInfoClass> accented(Entry("accented-name-\xc3\xa9-of-thirty.txt"));
    accented->displayName = CString(plat::UString::FromUTF8(accented->name.str()).value_or(plat::UString()));
    CListingBudget one;
    CListingBudget other;
    ASSERT_TRUE(one.AddEntry(*plain));
    ASSERT_TRUE(other.AddEntry(*accented));
    EXPECT_EQ(one.Held(), CListingBudget::EntryBytes(30));
    EXPECT_GT(other.Held(), one.Held() + 2 * 30);
}

TEST(ListingBudget, OnceSpentItStaysSpentAndSaysHowMuchAListingMayTake) {
    const struct {
        std::size_t bytes;
        const char* amount;
    } cases[] = {{CListingBudget::kBytes, "232 MiB"}, {40 * 1024, "40 KiB"}, {1000, "1000 bytes"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        CListingBudget budget(c.bytes);
        // The limit itself still fits; the next byte is the first refused.
        EXPECT_TRUE(budget.AddBytes(c.bytes));
        EXPECT_FALSE(budget.Exceeded());
        EXPECT_FALSE(budget.AddBytes(1));
        // Adding nothing is refused too, because the spent state sticks.
        EXPECT_FALSE(budget.AddBytes(0));
        EXPECT_TRUE(budget.Exceeded());
        EXPECT_EQ(budget.ExceededText(), std::string("The folder lists more entries than the ") + c.amount +
                                             " of memory a listing may take; the listing stops.");
    }
}

}  // namespace
