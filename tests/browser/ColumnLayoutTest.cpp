// The column layout in the settings: the round trip, removed columns and
// stored layouts that no longer fit.
#include <gtest/gtest.h>

#include "seams/FakeSettings.h"
#include "seams/UStringQt.h"
#include "browser/ColumnLayout.h"

namespace {

using namespace browser;

const plat::Dictionary& Stored(const seams::FakeSettings& settings, const char* key) {
    // Static because the function returns a reference: the empty dictionary has to outlive the
    // call.
    static const plat::Dictionary none;
    auto it = settings.values.find(key);
    if (it == settings.values.end() || !it->second.AsDictionary()) return none;
    return *it->second.AsDictionary();
}

QString Text(const plat::Dictionary& d, const char* key) {
    auto it = d.find(key);
    if (it == d.end() || !it->second.AsString()) return QStringLiteral("<none>");
    return seams::ToQString(*it->second.AsString());
}

TEST(ColumnLayout, RoundTripKeepsOrderWidthsAndSortUnderTheWindowsKey) {
    seams::FakeSettings settings;
    SColumnLayout layout = SColumnLayout::Designed();
    std::swap(layout.shown[1], layout.shown[2]);  // date before size
    layout.shown[0].width = 321;
    layout.sortColumn = 3;
    layout.descending = true;
    ASSERT_TRUE(SaveLayoutWithPrefix(layout, settings, QStringLiteral("B3")));
    const plat::Dictionary& stored = Stored(settings, "B3Browser2");
    // The number in the key is the position and the value is the column: after the swap, position
    // 1 holds column 3.
    EXPECT_EQ(Text(stored, "XCol1Id"), QStringLiteral("3"));
    EXPECT_EQ(Text(stored, "XSort"), QStringLiteral("3"));

    SColumnLayout restored = SColumnLayout::Designed();
    const SRestoredSort sort = RestoreLayoutWithPrefix(restored, settings, QStringLiteral("B3"));
    EXPECT_EQ(restored.shown, layout.shown);
    EXPECT_EQ(sort.column, 3);
    EXPECT_TRUE(sort.descending);
}

// A column saved at no width (folded away in the view) comes back at its designed width, and one
// put back by the preferences is wide enough to see.
TEST(ColumnLayout, AColumnStoredAtNoWidthComesBackWideEnoughToSee) {
    // Zero, a negative width and a sliver of 3 must all give way to the designed width on restore.
    for (const double stored : {0.0, -5.0, 3.0}) {
        SCOPED_TRACE(stored);
        seams::FakeSettings settings;
        SColumnLayout layout = SColumnLayout::Designed();
        const double designed = layout.shown[3].width;
        layout.shown[3].width = stored;
        ASSERT_TRUE(SaveLayoutWithPrefix(layout, settings, QStringLiteral("B1")));
        SColumnLayout restored = SColumnLayout::Designed();
        RestoreLayoutWithPrefix(restored, settings, QStringLiteral("B1"));
        EXPECT_EQ(restored.shown[3].width, designed);

        // The bad width is also planted in the kept list, the place a hidden column's width is
        // remembered, to test the second way back into view.
        restored.kept.push_back({restored.shown[3].id, stored});
        // Read before the erase, after which index 3 would name the following column.
        const int id = restored.shown[3].id;
        restored.shown.erase(restored.shown.begin() + 3);
        bool shown[4] = {true, true, true, true};
        ApplyColumnPreferences(restored, shown);
        ASSERT_GE(restored.IndexOf(id), 0);
        EXPECT_GE(restored.shown[restored.IndexOf(id)].width, kNarrowestColumnWidth);
    }
}

TEST(ColumnLayout, NothingStoredSortsByNameAscending) {
    seams::FakeSettings settings;
    SColumnLayout layout = SColumnLayout::Designed();
    const SRestoredSort sort = RestoreLayoutWithPrefix(layout, settings, QStringLiteral("B1"));
    EXPECT_EQ(sort.column, 1);
    EXPECT_FALSE(sort.descending);
    EXPECT_EQ(layout.shown, SColumnLayout::Designed().shown);
}

TEST(ColumnLayout, ARemovedColumnIsSavedAtTheEndWithItsIdentifierAndWidth100) {
    seams::FakeSettings settings;
    SColumnLayout layout = SColumnLayout::Designed();
    layout.shown.erase(layout.shown.begin() + layout.IndexOf(4));
    ASSERT_TRUE(SaveLayoutWithPrefix(layout, settings, QStringLiteral("B1")));
    const plat::Dictionary& stored = Stored(settings, "B1Browser2");
    EXPECT_EQ(Text(stored, "XCol0Id"), QStringLiteral("1"));
    EXPECT_EQ(Text(stored, "XCol3Id"), QStringLiteral("5"));
    // Without column 4 the visible ones fill positions 0 to 3, so the removed one follows at
    // position 4.
    EXPECT_EQ(Text(stored, "XCol4Id"), QStringLiteral("4"));
    ASSERT_TRUE(stored.at("XCol4Width").AsReal());
    EXPECT_EQ(*stored.at("XCol4Width").AsReal(), 100.0);
    EXPECT_EQ(stored.count("XSort"), 0u);  // never sorted
}

TEST(ColumnLayout, UnknownColumnsInTheStoreAreSkippedAndUnplacedColumnsKeepTheirPlace) {
    seams::FakeSettings settings;
    plat::Dictionary stored;
    stored["XCol0Width"] = plat::Value(90.0);
    stored["XCol0Id"] = plat::Value("9");  // no such column any more
    stored["XCol1Width"] = plat::Value(55.0);
    stored["XCol1Id"] = plat::Value("5");
    settings.setValue("B2Browser2", plat::Value(stored));
    SColumnLayout layout = SColumnLayout::Designed();
    QStringList unplaced;
    RestoreLayoutWithPrefix(layout, settings, QStringLiteral("B2"), &unplaced);
    EXPECT_EQ(layout.shown[1].id, 5);
    EXPECT_EQ(layout.shown[1].width, 55.0);
    EXPECT_EQ(layout.shown[0].id, 1);
    // Only column 5 was placed by the store; the other four of the five designed columns are
    // reported.
    EXPECT_EQ(unplaced.size(), 4);
}

TEST(ColumnLayout, UnusedIdentifiers) {
    EXPECT_EQ(GetUnusedColId({QStringLiteral("1"), QStringLiteral("2")}, 5), 3);
    // The second argument is the highest identifier allowed: 1 is taken and nothing above it may
    // be used, hence -1.
    EXPECT_EQ(GetUnusedColId({QStringLiteral("1")}, 1), -1);
    EXPECT_EQ(GetUnusedColId({}, 0), -1);
}

TEST(ColumnLayout, PreferencesHideAndPutBackColumnsSizeSecondOthersLast) {
    SColumnLayout layout = SColumnLayout::Designed();
    // The flags at index 0 and 2 stand for columns 2 and 4, so three of the five columns stay.
    const bool hideSizeAndKind[4] = {false, true, false, true};
    EXPECT_TRUE(ApplyColumnPreferences(layout, hideSizeAndKind));
    ASSERT_EQ(layout.shown.size(), 3u);
    const bool all[4] = {true, true, true, true};
    EXPECT_TRUE(ApplyColumnPreferences(layout, all));
    ASSERT_EQ(layout.shown.size(), 5u);
    EXPECT_EQ(layout.shown[1].id, 2);
    // Column 4 goes behind column 5 instead of back to its designed position, giving 1, 2, 3, 5,
    // 4.
    EXPECT_EQ(layout.shown[4].id, 4);
    // The answer tells whether the layout changed; applying the same flags again changes nothing.
    EXPECT_FALSE(ApplyColumnPreferences(layout, all));
}

}  // namespace
