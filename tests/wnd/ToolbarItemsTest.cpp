// The toolbar's table of identifiers, labels, images and tags, its default
// and allowed sets, and the arrangement kept in the settings store.
#include "app/wnd/ToolbarItems.h"

#include <QSet>

#include <gtest/gtest.h>

#include "seams/FakeSettings.h"

namespace {

// One expected item; the tag and the identifier are both keys to it.
struct Row {
    int tag;
    const char* identifier;
    const char* label;
    const char* image;
    EToolAction action;
};

// The table is written out here a second time so that a changed tag, identifier, label, image or
// action in the toolbar's own table fails the test.
TEST(Toolbar, ItemsFollowTheTable) {
    const Row table[] = {
        {0, "-*MWSMg^", "ABook", "toolAB", EToolAction::kShowAddrBook},
        {1, "-*MFStop^", "AStop", "toolStop", EToolAction::kStopFtp},
        {2, "-*MFRefr^", "ARefr", "toolRefresh", EToolAction::kRefresh},
        {3, "-*MFCopy^", "ACopy", "toolCopy", EToolAction::kUpDownCopy},
        {4, "-*MFNFol^", "ANFol", "toolNewfolder", EToolAction::kNewFolder},
        {5, "-*MFCalc^", "ACalc", "toolCalc", EToolAction::kCalcDirSize},
        {6, "-*MFView^", "AView", "toolView", EToolAction::kViewFile},
        {7, "-*MFDele^", "ADel", "toolDelete", EToolAction::kDeleteItem},
        {8, "-*MFFind^", "AFind", "toolFind", EToolAction::kFindFile},
        {9, "-*MFEdit^", "AEdit", "toolEdit", EToolAction::kEdit},
        {10, "-*MFInfo^", "AInfo", "toolInfo", EToolAction::kGetInfo},
        {11, "-*MFSync^", "ASync", "toolSynchro", EToolAction::kNothing},
        {12, "-*MFQCon^", "AQConn", "toolQuick", EToolAction::kQuickConnect},
        {14, "-*MFQBrn^", "ABurn", "toolBurn", EToolAction::kNothing},
        {15, "-*MFQDis^", "ADisc", "toolDisc", EToolAction::kDisconnectFtp},
        {16, "-*MFQMal^", "AMail", "toolMail", EToolAction::kSendMailWithLink},
    };
    // The equal counts together with the lookups below show that the toolbar has no item beyond
    // these rows. Tag 13 is absent from them, so a tag is not an index into the items.
    ASSERT_EQ(toolbar::Items().size(), std::size(table));
    QSet<QString> names;
    QSet<QString> shortcuts;
    for (const Row& row : table) {
        const ToolbarItemSpec* item = toolbar::ItemForIdentifier(QString::fromLatin1(row.identifier));
        ASSERT_TRUE(item) << row.identifier;
        EXPECT_EQ(item->tag, row.tag);
        EXPECT_STREQ(item->labelKey, row.label);
        EXPECT_STREQ(item->imageName, row.image);
        EXPECT_EQ(item->action, row.action);
        // Compares pointers: both lookups must lead to the same item, not to equal copies.
        EXPECT_EQ(toolbar::ItemForTag(row.tag), item);
        names.insert(QString::fromLatin1(item->objectName));
        // An empty shortcut means none and stays out of the set; the pointer itself must not be
        // null.
        if (*item->shortcut) shortcuts.insert(QString::fromLatin1(item->shortcut));
    }
    // Every item is found by its own name; no two share a shortcut.
    EXPECT_EQ(names.size(), static_cast<int>(std::size(table)));
    // A set drops duplicates, so two items with one shortcut would leave it smaller than this
    // count of items that have one.
    int withShortcut = 0;
    for (const Row& row : table) withShortcut += *toolbar::ItemForTag(row.tag)->shortcut ? 1 : 0;
    EXPECT_EQ(shortcuts.size(), withShortcut);
    // The identifier without a label gives no item.
    EXPECT_FALSE(toolbar::ItemForIdentifier(QStringLiteral("-*MFCrNs^")));
    // One past the highest tag of the table.
    EXPECT_FALSE(toolbar::ItemForTag(17));
}

// The server's identifier stands between the two fixed items only when the flag is false and the
// identifier is not empty; an empty one must not leave a blank entry.
TEST(Toolbar, DefaultAndAllowedSets) {
    EXPECT_EQ(toolbar::DefaultItemIdentifiers(true, QStringLiteral("srv-1")),
              QStringList({"-*MWSMg^", "-*MFFind^"}));
    EXPECT_EQ(toolbar::DefaultItemIdentifiers(false, QStringLiteral("srv-1")),
              QStringList({"-*MWSMg^", "srv-1", "-*MFFind^"}));
    EXPECT_EQ(toolbar::DefaultItemIdentifiers(false, QString()), QStringList({"-*MWSMg^", "-*MFFind^"}));

    // The order is nine fixed items, then the servers as given, then three spacers: 9 + 2 + 3 =
    // 14.
    const QStringList allowed = toolbar::AllowedItemIdentifiers({"srv-a", "srv-b"});
    EXPECT_EQ(allowed.mid(0, 9), QStringList({"-*MWSMg^", "-*MFNFol^", "-*MFCalc^", "-*MFView^", "-*MFDele^",
                                              "-*MFFind^", "-*MFEdit^", "-*MFInfo^", "-*MFQMal^"}));
    EXPECT_EQ(allowed.mid(9, 2), QStringList({"srv-a", "srv-b"}));
    ASSERT_EQ(allowed.size(), 14);
    // The spacers are checked by kind only, so their order among themselves is free.
    for (int i = 11; i < 14; ++i) EXPECT_TRUE(toolbar::IsSpacer(allowed[i]));
}

// What is saved must come back in the same order, with the spacer among the items.
TEST(Toolbar, SavedArrangementComesBack) {
    seams::FakeSettings store;
    const QStringList defaults = toolbar::DefaultItemIdentifiers(true, QString());
    // With nothing saved yet, the defaults passed in are the answer.
    EXPECT_EQ(toolbar::LoadConfiguration(store, defaults), defaults);
    const QStringList arranged{"-*MFFind^", "NSToolbarSpaceItem", "-*MFDele^", "-*MWSMg^"};
    ASSERT_TRUE(toolbar::SaveConfiguration(store, arranged));
    EXPECT_EQ(toolbar::LoadConfiguration(store, defaults), arranged);
    // An empty arrangement is an arrangement too.
    ASSERT_TRUE(toolbar::SaveConfiguration(store, {}));
    // Loading has to tell a saved empty list from no saved list; taking one for the other would
    // bring back the items the user removed.
    EXPECT_TRUE(toolbar::LoadConfiguration(store, defaults).isEmpty());
}

}  // namespace
