// The interface layer's string and collection helpers.
#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <QTextDocumentFragment>
#include <QUrl>

#include <vector>

#include "core/qt/NCollections.h"
#include "core/qt/NString.h"

namespace {

QString Repeat(QChar c, qsizetype n) { return QString(n, c); }

}  // namespace

TEST(NStringPaths, RemoteRulesOnQString) {
    // The path's form decides the guess: a drive letter with a colon and backslash gives DOS, a
    // bracketed directory gives VMS, and a bare file name fits too many systems to settle on one.
    EXPECT_EQ(NString::GuessPathType(QStringLiteral("C:\\DATA")), kSrvTypeDOS);
    EXPECT_EQ(NString::GuessPathType(QStringLiteral("[USER.WORK]")), kSrvTypeVMS);
    EXPECT_EQ(NString::GuessPathType(QStringLiteral("readme.txt")), kSrvTypeGuess);
    // Brackets alone do not make a VMS path absolute: a leading dot inside them means a directory
    // below the current one.
    EXPECT_FALSE(NString::IsAbsolutePath(QStringLiteral("[.SUB]"), kSrvTypeVMS));
    EXPECT_TRUE(NString::IsAbsolutePath(QStringLiteral("DISK:[USER]"), kSrvTypeVMS));
    // A drive root has no component below it, so it comes back whole. In the next check the
    // trailing backslash is skipped rather than giving an empty name.
    EXPECT_EQ(NString::LastRemotePathComponent(QStringLiteral("C:\\"), kSrvTypeDOS), QStringLiteral("C:\\"));
    EXPECT_EQ(NString::LastRemotePathComponent(QStringLiteral("C:\\DIR\\"), kSrvTypeDOS), QStringLiteral("DIR"));
    // VMS keeps the whole directory chain inside one pair of brackets, so going up drops the last
    // dotted part and going down adds one before the closing bracket.
    EXPECT_EQ(NString::SuperRemotePathComponent(QStringLiteral("[A.B.C]"), kSrvTypeVMS), QStringLiteral("[A.B]"));
    EXPECT_EQ(NString::StringByAppendingRemotePathComponent(QStringLiteral("[A.B]"), QStringLiteral("C"), kSrvTypeVMS),
              QStringLiteral("[A.B.C]"));
    // With true in place of a server type the name is placed behind the bracket, as a VMS file,
    // and not inside it as a further directory.
    EXPECT_EQ(NString::StringByAppendingRemotePathComponent(QStringLiteral("[A]"), QStringLiteral("F.TXT"), true),
              QStringLiteral("[A]F.TXT"));
    EXPECT_EQ(NString::StringByAddingFinishedSlash(QStringLiteral("/ü")), QStringLiteral("/ü/"));
    EXPECT_EQ(NString::StringByAddingFinishedSlash(QStringLiteral("x"), kSrvTypeDOS), QStringLiteral("x\\"));
    // The result gains a leading slash and keeps the separators, while the space and both UTF-8
    // bytes of the umlaut are escaped.
    EXPECT_EQ(NString::PathWithPercents(QStringLiteral("a b/ü")), QStringLiteral("/a%20b/%C3%BC"));
}

TEST(NStringAbbreviate, LongTextsKeepHeadAndTail) {
    const QString head = Repeat(QLatin1Char('h'), 20);
    const QString tail = Repeat(QLatin1Char('t'), 49);
    const QString exactly73 = head + Repeat(QLatin1Char('m'), 4) + tail;
    ASSERT_EQ(exactly73.size(), 73);
    EXPECT_EQ(NString::StringByAbbreviating(exactly73), exactly73);
    // One character more than the longest text left alone: 20 + 5 + 49 = 74. The shortened form
    // has 20 + 3 + 49 = 72.
    const QString exactly74 = head + Repeat(QLatin1Char('m'), 5) + tail;
    EXPECT_EQ(NString::StringByAbbreviating(exactly74), head + QStringLiteral("...") + tail);
}

// A text stays whole up to pre + suff + 3 characters, the 3 being the dots. Past that, the tail
// gets one character less than suff, so 5 and 5 turn 14 characters into 5 + 3 + 4 = 12.
TEST(NStringAbbreviate, PreAndSuffix) {
    const struct {
        const char* text;
        qsizetype pre;
        qsizetype suff;
        const char* expected;
    } cases[] = {
        {"abcdefghijklm", 5, 5, "abcdefghijklm"},   // 13 characters: unchanged
        {"abcdefghijklmn", 5, 5, "abcde...klmn"},  // 14: five, "...", four
        {"abcdefgh", 2, 0, "ab..."},               // suffix counts as 1, giving no tail
        {"abcdefgh", 0, 3, "...gh"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NString::StringByAbbreviating(QString::fromUtf8(c.text), c.pre, c.suff),
                  QString::fromUtf8(c.expected))
            << c.text;
}

TEST(NStringAbbreviate, SurrogatePairsAreNeverSplit) {
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");  // two UTF-16 units
    // The text has 14 UTF-16 units, and both cuts would land inside a pair: a head of three units
    // ends after the first half of one smile, and a tail of 4 - 1 = 3 units starts at the second
    // half of the other.
    const QString text = QStringLiteral("ab") + smile + QStringLiteral("cdefgh") + smile + QStringLiteral("xy");
    QString shortened = NString::StringByAbbreviating(text, 3, 4);
    for (qsizetype i = 0; i < shortened.size(); ++i) {
        if (shortened.at(i).isHighSurrogate()) {
            ASSERT_LT(i + 1, shortened.size());
            EXPECT_TRUE(shortened.at(i + 1).isLowSurrogate());
        } else {
            EXPECT_FALSE(shortened.at(i).isLowSurrogate()) << i;
        }
    }
    // The head gives up its third unit, half a smile, and so ends up shorter than the length asked
    // for.
    EXPECT_TRUE(shortened.startsWith(QStringLiteral("ab...")));
}

// The length counts bytes, not characters, and the array has no terminating zero, so nothing past
// the given count may be read. Four bytes make three characters here.
TEST(NStringBytes, StringWithCStringReadsTheGivenBytes) {
    const char bytes[] = {'a', 'b', '\xC3', '\xBC', 'z'};
    EXPECT_EQ(NString::StringWithCString(bytes, 4), QString::fromUtf8("abü"));
    EXPECT_EQ(NString::StringWithCString(bytes, 0), QString());
    // An empty text is a valid result, distinct from the nullopt that stands for broken UTF-8 or a
    // null pointer.
    EXPECT_TRUE(NString::StringWithCString(bytes, 0)->isEmpty());
    EXPECT_EQ(NString::StringWithCString(bytes, 3), std::nullopt);  // cut inside "ü"
    EXPECT_EQ(NString::StringWithCString(nullptr, 2), std::nullopt);
}

TEST(NCollections, PathNameCompareUsesTheLastComponent) {
    // Whole paths would sort the other way round, since /z comes after /a.
    EXPECT_LT(NCollections::PathNameCompare(QUrl(QStringLiteral("file:///z/a.txt")),
                                            QUrl(QStringLiteral("file:///a/b.txt"))), 0);
    // Neither the scheme, the host nor a trailing slash counts.
    EXPECT_EQ(NCollections::PathNameCompare(QUrl(QStringLiteral("file:///x/same/")),
                                            QUrl(QStringLiteral("ftp://h/y/same"))), 0);
    // Case is not folded: a small "a" has a higher code than a capital "B".
    EXPECT_GT(NCollections::PathNameCompare(QUrl(QStringLiteral("file:///a")),
                                            QUrl(QStringLiteral("file:///B"))), 0);
}

namespace {

// Equality that only the wildcard side grants: a wildcard equals everything,
// but an ordinary item equals only its own id.
struct OneSidedItem {
    int id;
    bool wildcard;
    bool operator==(const OneSidedItem& other) const { return wildcard || id == other.id; }
};

}  // namespace

TEST(NCollections, StyledTextsCompareByTheirPlainStringsAlone) {
    const QTextDocumentFragment bold = QTextDocumentFragment::fromHtml(QStringLiteral("<b>Alpha</b>"));
    const QTextDocumentFragment plain = QTextDocumentFragment::fromPlainText(QStringLiteral("Alpha"));
    const QTextDocumentFragment later = QTextDocumentFragment::fromHtml(QStringLiteral("<i>Beta</i>"));
    const QTextDocumentFragment lower = QTextDocumentFragment::fromPlainText(QStringLiteral("alpha"));
    EXPECT_EQ(NCollections::StyledTextCompare(bold, plain), 0);  // the styles do not count
    EXPECT_LT(NCollections::StyledTextCompare(plain, later), 0);
    EXPECT_GT(NCollections::StyledTextCompare(later, bold), 0);
    EXPECT_NE(NCollections::StyledTextCompare(plain, lower), 0);  // nor is case folded
}

TEST(NCollections, IndexOfObjectAcceptsEitherSidesEquality) {
    const std::vector<OneSidedItem> items{{1, false}, {2, false}, {3, false}};
    const OneSidedItem anything{99, true};
    // No item has the id 99, so asking the items alone would find nothing.
    EXPECT_EQ(NCollections::IndexOfObject(items, anything), 0);  // the object's own test holds
    const std::vector<OneSidedItem> withWildcard{{1, false}, {7, true}};
    // The reverse case: 5 equals neither id, and only the wildcard stored at index 1 accepts it.
    EXPECT_EQ(NCollections::IndexOfObject(withWildcard, OneSidedItem{5, false}), 1);
    EXPECT_EQ(NCollections::IndexOfObject(items, OneSidedItem{4, false}), -1);
    EXPECT_TRUE(NCollections::ContainsObject(items, OneSidedItem{2, false}));
    EXPECT_FALSE(NCollections::ContainsObject(items, OneSidedItem{4, false}));
}

TEST(NCollections, FirstObject) {
    const QList<int> empty;
    // The result is a pointer, so an empty list can be told from one whose first element is 0.
    EXPECT_EQ(NCollections::FirstObject(empty), nullptr);
    const QList<int> numbers{4, 5};
    ASSERT_NE(NCollections::FirstObject(numbers), nullptr);
    EXPECT_EQ(*NCollections::FirstObject(numbers), 4);
}
