#include "core/ShownName.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/XFileInfo.h"

namespace {

FileInfoClass NamedEntry(const char* name) {
    return FileInfoClass(name, 0, 0, static_cast<const FTIME_T*>(nullptr), nullptr, nullptr, nullptr);
}

std::u16string UnitsOf(const CShownName& shown) {
    const plat::UString* text = shown.Get();
    return text ? text->Units() : u"<none>";
}

TEST(ShownName, ANameShownAsItselfReadsAsTheNameInEveryWay) {
    const struct {
        const char* label;
        std::string name;
    } cases[] = {
        {"short", "a"},
        {"past the small-string room", "file-0000001.dat"},
        {"long", std::string(300, 'x') + ".txt"},
        {"blanks and a control byte", " two  words\x01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FileInfoClass entry = NamedEntry(c.name.c_str());
        entry.displayName.ShowTheName();
        EXPECT_TRUE(entry.displayName.ShowsTheName());
        const std::u16string units(c.name.begin(), c.name.end());
        // Asked before the text is made, then made, then asked again: the same answers.
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(entry.displayName.ToUTF8(), c.name);
            EXPECT_EQ(entry.displayName.Length(), c.name.size());
            EXPECT_FALSE(entry.displayName.IsEmpty());
            EXPECT_TRUE(entry.displayName.IsValueTheSame(plat::UString(units)));
            EXPECT_FALSE(entry.displayName.IsValueTheSame(plat::UString(units + u"x")));
            EXPECT_FALSE(entry.displayName.IsValueTheSame(static_cast<const plat::UString*>(nullptr)));
            EXPECT_EQ(UnitsOf(entry.displayName), units);
        }
        EXPECT_FALSE(entry.displayName.ShowsTheName());  // made once read
        EXPECT_EQ(static_cast<CString>(entry.displayName).ToUTF8(), c.name);
    }
}

// An entry made with a name shows it when it is ASCII and has none otherwise.
TEST(ShownName, AnEntryMadeWithANameShowsItWhenItIsAscii) {
    FileInfoClass plain = NamedEntry("plain.txt");
    EXPECT_TRUE(plain.displayName.ShowsTheName());
    EXPECT_EQ(plain.displayName.ToUTF8(), "plain.txt");
    FileInfoClass latin = NamedEntry("caf\xe9");
    EXPECT_FALSE(latin.displayName.ShowsTheName());
    EXPECT_EQ(latin.displayName.Get(), nullptr);
}

TEST(ShownName, NoneGivenAndEmptyStayApart) {
    FileInfoClass entry = NamedEntry("name");
    entry.displayName = nullptr;
    EXPECT_EQ(entry.displayName.Get(), nullptr);
    EXPECT_TRUE(entry.displayName.IsEmpty());
    EXPECT_TRUE(entry.displayName.IsValueTheSame(static_cast<const plat::UString*>(nullptr)));
    entry.displayName = CString(plat::UString::Lit(""));
    ASSERT_NE(entry.displayName.Get(), nullptr);
    EXPECT_TRUE(entry.displayName.IsEmpty());
    EXPECT_FALSE(entry.displayName.IsValueTheSame(static_cast<const plat::UString*>(nullptr)));
    entry.displayName = CString(plat::UString::Lit("caf\xc3\xa9"));
    EXPECT_EQ(entry.displayName.ToUTF8(), "caf\xc3\xa9");
    EXPECT_EQ(entry.displayName.Length(), 4u);
    entry.displayName = "caf\xe9";  // a byte above 127 gives none, as CString's assignment
    EXPECT_EQ(entry.displayName.Get(), nullptr);
    entry.displayName = "plain";
    EXPECT_EQ(entry.displayName.ToUTF8(), "plain");
    entry.displayName = nullptr;
    EXPECT_EQ(entry.displayName.Get(), nullptr);
}

// Copies and moves of an entry: each shows its own name, never the one of the entry it came from.
TEST(ShownName, CopiesAndMovesOfAnEntryReadTheirOwnName) {
    auto original = std::make_unique<FileInfoClass>(NamedEntry("file-0000001.dat"));
    original->displayName.ShowTheName();

    FileInfoClass copy(*original);
    EXPECT_TRUE(copy.displayName.ShowsTheName());  // copied without making the text
    FileInfoClass moved(std::move(*original));
    original.reset();  // a shown name still reading the old entry's name would read freed memory
    EXPECT_EQ(copy.displayName.ToUTF8(), "file-0000001.dat");
    EXPECT_EQ(moved.displayName.ToUTF8(), "file-0000001.dat");

    FileInfoClass assigned = NamedEntry("other");
    assigned = copy;
    copy.name = "renamed";  // the copy's own name now
    EXPECT_EQ(copy.displayName.ToUTF8(), "renamed");
    EXPECT_EQ(assigned.displayName.ToUTF8(), "file-0000001.dat");

    FileInfoClass target = NamedEntry("target");
    target = std::move(assigned);
    EXPECT_EQ(target.displayName.ToUTF8(), "file-0000001.dat");

    // A shown name set from another entry's takes its text as it reads then.
    FileInfoClass header = NamedEntry("header");
    header.displayName = moved.displayName;
    EXPECT_FALSE(header.displayName.ShowsTheName());
    EXPECT_EQ(header.displayName.ToUTF8(), "file-0000001.dat");

    // Kept, the text no longer follows the name.
    moved.displayName.Keep();
    moved.name = "folder/";
    EXPECT_EQ(moved.displayName.ToUTF8(), "file-0000001.dat");
}

// Many threads reading one entry's shown name for the first time at once all get the one text.
TEST(ShownName, ReadersOnManyThreadsAtOnceShareOneText) {
    constexpr int kThreads = 8;
    for (int round = 0; round < 20; ++round) {
        FileInfoClass entry = NamedEntry("shared-name-0001.txt");
        entry.displayName.ShowTheName();
        std::vector<const plat::UString*> seen(kThreads, nullptr);
        std::vector<std::thread> readers;
        for (int i = 0; i < kThreads; ++i)
            readers.emplace_back([&entry, &seen, i] { seen[static_cast<std::size_t>(i)] = entry.displayName.Get(); });
        for (std::thread& reader : readers) reader.join();
        for (const plat::UString* text : seen) {
            ASSERT_EQ(text, seen[0]);
            EXPECT_EQ(text->Units(), u"shared-name-0001.txt");
        }
    }
}

// The list's search by shown name finds a name shown as itself without making its text.
TEST(ShownName, TheListFindsANameShownAsItself) {
    CFileInfoList list;
    for (const char* name : {"alpha", "beta"}) {
        auto* entry = new FileInfoClass(NamedEntry(name));
        entry->displayName.ShowTheName();
        list.Add(entry);
    }
    const plat::UString beta = plat::UString::Lit("beta");
    FileInfoClass* found = list.FileExist(&beta);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->name.c_str(), "beta");
    EXPECT_TRUE(found->displayName.ShowsTheName());
    const plat::UString gamma = plat::UString::Lit("gamma");
    EXPECT_EQ(list.FileExist(&gamma), nullptr);
}

}  // namespace
