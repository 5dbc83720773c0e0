// The row order: its fixed places, its tie-breaks and that it is a strict
// weak ordering a sort can rely on.
#include <gtest/gtest.h>

#include <algorithm>

#include "PaneFixture.h"
#include "browser/RowOrder.h"

namespace {

using namespace browser;

// Builds rows with an entry behind them (Row) or with only a shown name (Bare), so the order can
// be tested on both kinds. Rows made by Row in one test use the fixture's single list.
class RowOrder : public testing::Test {
protected:
    NFileBrowserRow::Ptr Row(const char* name, std::uint64_t size, std::uint32_t bits,
                             std::int64_t time = 1600000000) {
        auto row = std::make_shared<NFileBrowserRow>(nullptr);
        row->setIItemID(panetest::Entry(list, name, size, bits, time));
        row->iName = QString::fromLatin1(name);
        return row;
    }
    NFileBrowserRow::Ptr Bare(const char* name) {
        auto row = std::make_shared<NFileBrowserRow>(nullptr);
        row->iName = QString::fromLatin1(name);
        return row;
    }
    // Takes the rows by value, so the caller's list keeps its order and can be sorted again with
    // another context.
    static std::vector<QString> Sorted(NFileBrowserRow::List rows, const SSortContext& context) {
        SortRows(rows, context);
        return panetest::Names(rows);
    }
    CFileInfoList list;
};

TEST_F(RowOrder, UpRowAndFoldersStayFirstInBothDirections) {
    NFileBrowserRow::List rows = {Row("b.txt", 1, 0), Row("zdir", 0, kEntryFolder), Row("..", 0, kEntryFolder),
                                  Row("a.txt", 2, 0), Row("adir", 0, kEntryFolder)};
    SSortContext context;
    context.foldersFirst = true;
    EXPECT_EQ(Sorted(rows, context), (std::vector<QString>{"..", "adir", "zdir", "a.txt", "b.txt"}));
    context.descending = true;
    // Descending turns the order round inside the folders and inside the files, but moves neither
    // group, and ".." stays on top.
    EXPECT_EQ(Sorted(rows, context), (std::vector<QString>{"..", "zdir", "adir", "b.txt", "a.txt"}));
    context.foldersFirst = false;
    // Without folders first, folders mix with files by name: "zdir", "b.txt", "adir", "a.txt". The
    // up row is held in place by a rule of its own.
    EXPECT_EQ(Sorted(rows, context), (std::vector<QString>{"..", "zdir", "b.txt", "adir", "a.txt"}));
}

// A column and direction with the names expected from the three rows of the test below.
struct TieCase {
    int column;
    bool descending;
    std::vector<QString> expected;
};

// RowOrder already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class RowTies : public RowOrder, public testing::WithParamInterface<TieCase> {};

TEST_P(RowTies, SizeTiesFallBackToTheNameDateTiesKeepTheirOrder) {
    // Given in this order: equal sizes, equal dates.
    NFileBrowserRow::List rows = {Row("c", 5, 0, 100), Row("a", 5, 0, 100), Row("b", 9, 0, 50)};
    SSortContext context;
    context.column = GetParam().column;
    context.descending = GetParam().descending;
    EXPECT_EQ(Sorted(rows, context), GetParam().expected);
}

// "c" and "a" both have size 5 and time 100. By size the name decides, and it turns with the
// direction: "a", "c" ascending and "c", "a" descending. By date they stay as given, "c" before
// "a", in both directions; only "b" with time 50 moves from first to last.
INSTANTIATE_TEST_SUITE_P(Table, RowTies,
                         testing::Values(TieCase{kColumnSize, false, {"a", "c", "b"}},
                                         TieCase{kColumnSize, true, {"b", "c", "a"}},
                                         TieCase{kColumnDate, false, {"b", "c", "a"}},
                                         TieCase{kColumnDate, true, {"c", "a", "b"}},
                                         TieCase{kColumnName, false, {"a", "b", "c"}}));

TEST_F(RowOrder, NamesCompareWithoutCaseUnlessAsked) {
    NFileBrowserRow::List rows = {Row("b", 1, 0), Row("B", 1, 0), Row("a", 1, 0), Row("A", 1, 0)};
    SSortContext context;
    // Without case "a" and "A" are equal, so each pair keeps its given order, the small letter
    // first here. With case the capitals come first, since their character codes are lower.
    EXPECT_EQ(Sorted(rows, context), (std::vector<QString>{"a", "A", "b", "B"}));
    context.caseSensitive = true;
    EXPECT_EQ(Sorted(rows, context), (std::vector<QString>{"A", "B", "a", "b"}));
}

// Every triple of a mixed set obeys irreflexivity, asymmetry and
// transitivity of "less" and of "equivalent", under every column and
// direction, with folders first on and off.
TEST_F(RowOrder, IsAStrictWeakOrderingWithRowsWithoutEntryOrName) {
    // Mixes the kinds that could upset the order: folders, a link, the up row, an empty name, rows
    // without an entry, and "b" and "B" with the same size and time.
    NFileBrowserRow::List rows = {Row("b", 5, 0, 10),        Row("a", 9, kEntryFolder, 20),
                                  Bare(""),                  Bare("m"),
                                  Row("", 5, 0, 10),         Row("z", 1, 0, 30),
                                  Row("..", 0, kEntryFolder), Row("B", 5, kEntryLink, 10)};
    // This is the bare "m": a row with no entry behind it but with an attribute text.
    rows[3]->iAttr = QStringLiteral("drwx");
    for (int column = 1; column <= 5; ++column) {
        // Bit 0 is the direction and bit 1 folders first, so 2 means ascending with folders first.
        // Five columns with four settings and 8 x 8 x 8 triples make 10,240 triples checked.
        for (int flags = 0; flags < 4; ++flags) {
            SSortContext c;
            c.column = column;
            c.descending = flags & 1;
            c.foldersFirst = flags & 2;
            for (const auto& r : rows) NFileBrowser::PrepareItemKind(r.get(), kPaneRemote);
            auto less = [&](const auto& x, const auto& y) { return NFileBrowserSortFunction(x.get(), y.get(), c) < 0; };
            for (const auto& a : rows) {
                EXPECT_FALSE(less(a, a));
                for (const auto& b : rows) {
                    // Swapping the arguments must give the exact negative and not only the
                    // opposite sign. For a row against itself this leaves 0 as the only result.
                    EXPECT_EQ(NFileBrowserSortFunction(a.get(), b.get(), c),
                              -NFileBrowserSortFunction(b.get(), a.get(), c))
                        << a->iName.toStdString() << " " << b->iName.toStdString() << " column " << column;
                    for (const auto& d : rows) {
                        if (less(a, b) && less(b, d)) {
                            EXPECT_TRUE(less(a, d));
                        }
                        // Two rows are equivalent when neither comes before the other. If this
                        // didn't carry over from a to d, a sort could give different orders for
                        // the same rows, depending on which pairs it happened to compare.
                        const bool ab = !less(a, b) && !less(b, a);
                        const bool bd = !less(b, d) && !less(d, b);
                        if (ab && bd) {
                            EXPECT_TRUE(!less(a, d) && !less(d, a));
                        }
                    }
                }
            }
        }
    }
    // A missing row comes before a real one, and two missing rows are equal.
    EXPECT_EQ(NFileBrowserSortFunction(nullptr, rows[0].get(), {}), -1);
    EXPECT_EQ(NFileBrowserSortFunction(nullptr, nullptr, {}), 0);
}

// The name, size and date sorts read each row's keys once; their order must be
// the comparison's own, ties, equal names, rows without entries and ".." included.
TEST_F(RowOrder, NameSizeAndDateSortsGiveTheComparisonsOwnOrder) {
    // Holds ties on purpose: "b" and "c" share size and time, as do "z" and "e"; "b" and ".."
    // occur twice, and two names differ only in case.
    NFileBrowserRow::List rows = {Row("b", 5, 0, 10),         Row("a", 9, kEntryFolder, 20), Bare("m"),
                                  Row("c", 5, 0, 10),         Row("z", 1, 0, 30),            Row("..", 0, kEntryFolder),
                                  Row("B", 5, kEntryLink, 10), Bare("k"),                     Row("d", 9, kEntryFolder, 10),
                                  Row("e", 1, 0, 30),         Row("A", 5, 0, 20),            Row("b", 7, 0, 40),
                                  Row("..", 0, kEntryFolder), Bare("")};
    for (int column : {kColumnName, kColumnSize, kColumnDate}) {
        // The third bit adds case sensitivity: eight settings for each of three columns, 24 sorts
        // in all.
        for (int flags = 0; flags < 8; ++flags) {
            SSortContext c;
            c.column = column;
            c.descending = flags & 1;
            c.foldersFirst = flags & 2;
            c.caseSensitive = flags & 4;
            // Both sorts have to start from the same order, because a stable sort leaves ties as
            // it found them.
            NFileBrowserRow::List expected = rows;
            std::stable_sort(expected.begin(), expected.end(), [&](const auto& x, const auto& y) {
                return NFileBrowserSortFunction(x.get(), y.get(), c) < 0;
            });
            EXPECT_EQ(Sorted(rows, c), panetest::Names(expected)) << "column " << column << " flags " << flags;
        }
    }
}

// Rows appended a sorted batch at a time are merged, not sorted again: the
// order must still be the comparison's own and stable, however many batches
// of whatever lengths, whatever the column and direction.
TEST_F(RowOrder, SortedBatchesMergeIntoTheComparisonsOwnStableOrder) {
    // Few names, sizes and times, so that ties abound across the batches.
    static const char* const kNames[] = {"b", "B", "a", "c", "A", "b", "d"};
    NFileBrowserRow::List pool;
    // 5 and 7 share no factor, so the index goes through all seven names before it repeats. Names,
    // sizes and times together repeat every 84 rows: rows 1 and 85 agree in all three and neither
    // is a folder, so only stability decides between them.
    for (int i = 0; i < 240; ++i)
        pool.push_back(Row(kNames[(i * 5) % 7], std::uint64_t(i % 4), (i % 9 == 0) ? kEntryFolder : 0u,
                           1600000000 + (i % 3)));
    // The lengths of each set add up to the 240 rows of the pool. They cover a single batch that
    // is already sorted, two equal halves, a batch of one row, and a short batch before a long
    // one.
    const std::vector<std::vector<std::size_t>> batchings = {{240}, {120, 120}, {50, 1, 80, 70, 39}, {7, 233}};
    // Compares rows by address: the pool has few names, so a list of names would not show two tied
    // rows that had changed places.
    const auto ids = [](const NFileBrowserRow::List& rows) {
        std::vector<const NFileBrowserRow*> out;
        for (const auto& row : rows) out.push_back(row.get());
        return out;
    };
    for (int column : {kColumnName, kColumnSize, kColumnDate}) {
        for (int flags = 0; flags < 8; ++flags) {
            SSortContext c;
            c.column = column;
            c.descending = flags & 1;
            c.foldersFirst = flags & 2;
            c.caseSensitive = flags & 4;
            const auto before = [&](const auto& x, const auto& y) {
                return NFileBrowserSortFunction(x.get(), y.get(), c) < 0;
            };
            for (const auto& batching : batchings) {
                NFileBrowserRow::List rows;
                std::size_t at = 0;
                for (const std::size_t length : batching) {
                    NFileBrowserRow::List batch(pool.begin() + std::ptrdiff_t(at),
                                                pool.begin() + std::ptrdiff_t(at + length));
                    // Each slice is sorted with the same context as the final sort, so the joined
                    // list is made of runs that are already in order.
                    SortRows(batch, c);
                    rows.insert(rows.end(), batch.begin(), batch.end());
                    at += length;
                }
                // Copied before SortRows changes rows, so the reference sort sees the same joined
                // batches.
                NFileBrowserRow::List expected = rows;
                std::stable_sort(expected.begin(), expected.end(), before);
                SortRows(rows, c);
                EXPECT_EQ(ids(rows), ids(expected))
                    << "column " << column << " flags " << flags << ", " << batching.size() << " batches";
            }
        }
    }
}

TEST_F(RowOrder, TheBaseOrderComparesTheShownTexts) {
    NFileBrowserRow::List rows = {Row("x", 0, 0), Row("y", 0, 0)};
    // Both entries have size 0, so only the texts can decide. "9" comes after "1" as a character,
    // so "9 B" sorts after "10 B" and the result is positive.
    rows[0]->iSize = QStringLiteral("9 B");
    rows[1]->iSize = QStringLiteral("10 B");  // smaller as text
    EXPECT_GT(NBrowserSortFunction(rows[0].get(), rows[1].get(), kColumnSize, false), 0);
}

}  // namespace
