// The droplet template's marker and the index names written over it.
#include "core/DropletName.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/Codecs.h"

namespace {

// A file of `size` filler bytes with the marker at each of `at`, open for
// reading at its start; removed with the fixture.
class DropletTemplate : public ::testing::Test {
protected:
    // Cleans up only the file made last, so a test that calls Make again must close and unlink the
    // earlier one first. The checks cover a test that made none.
    ~DropletTemplate() override {
        if (fd >= 0) close(fd);
        if (!path.empty()) unlink(path.c_str());
    }
    // Overwrites filler rather than inserting, so the file keeps its size and each marker starts
    // exactly at its offset. Offsets must lie within size, or replace throws.
    int Make(std::size_t size, std::initializer_list<std::size_t> at) {
        std::string bytes(size, 'x');
        for (const std::size_t offset : at) bytes.replace(offset, droplet::kMarkerLength, droplet::Marker());
        // mkstemp writes the real name over the X's, so this must be a writable array and path can
        // only be taken afterwards.
        char name[] = "/tmp/droplet-template-XXXXXX";
        fd = mkstemp(name);
        path = name;
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        // Writing left the position at the end, where a search would find nothing.
        lseek(fd, 0, SEEK_SET);
        return fd;
    }
    int fd = -1;
    std::string path;
};

TEST(DropletMarker, IsTheWidenedTextWithoutItsLastHighByte) {
    const std::string_view marker = droplet::Marker();
    // The 18 characters take two bytes each, 36 in all, less the last high byte. That is why the
    // loop skips the high byte at i = 17, where 2 * 17 + 1 = 35 is past the end.
    ASSERT_EQ(marker.size(), 35u);
    const std::string text = "don't_remove_this!";
    for (std::size_t i = 0; i < text.size(); ++i) {
        EXPECT_EQ(marker[2 * i], text[i]) << i;
        if (2 * i + 1 < marker.size()) {
            EXPECT_EQ(marker[2 * i + 1], '\0') << i;
        }
    }
}

TEST_F(DropletTemplate, TheMarkerIsFoundInOnePieceAndThePositionIsLeftOnItsFirstByte) {
    // The file is searched piece by piece. A marker may begin right on a piece's edge or end right
    // on one, as with 3 * kTemplatePiece - 35, but one that starts 6 bytes before an edge is split
    // and not found.
    const struct {
        std::size_t size;
        std::size_t at;
        bool found;
    } cases[] = {{100, 0, true},
                 {1000, 300, true},
                 {200000, droplet::kTemplatePiece, true},
                 {200000, droplet::kTemplatePiece - 6, false},  // across two pieces
                 {200000, 3 * droplet::kTemplatePiece - 35, true}};
    for (const auto& c : cases) {
        if (fd >= 0) close(fd), unlink(path.c_str());
        Make(c.size, {c.at});
        EXPECT_EQ(droplet::IsTemplateInFile(fd), c.found) << c.at;
        if (c.found) {
            // A caller can write over the marker from here without seeking.
            EXPECT_EQ(lseek(fd, 0, SEEK_CUR), static_cast<off_t>(c.at)) << c.at;
        }
    }
}

TEST_F(DropletTemplate, AFileWithoutTheMarkerAnswersNoAtItsEnd) {
    Make(70000, {});
    EXPECT_FALSE(droplet::IsTemplateInFile(fd));
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 70000);
}

TEST_F(DropletTemplate, MarkersAreCountedSoAMissingOrDoubledOneIsSeen) {
    Make(5000, {10, 3000});
    EXPECT_EQ(droplet::CountMarkers(fd), 2);
    close(fd), unlink(path.c_str());
    Make(5000, {});
    EXPECT_EQ(droplet::CountMarkers(fd), 0);
    close(fd), unlink(path.c_str());
    Make(5000, {4000});
    EXPECT_EQ(droplet::CountMarkers(fd), 1);
}

TEST(DropletIndexName, AMadeNamePassesAndAChangedTimeDigitFails) {
    // The name is four characters of CRC, the time as eight hexadecimal digits and a "#". Position
    // 6 is the third time digit, so 676A1F00 turns into 677A1F00 and the CRC in front no longer
    // fits.
    const std::string name = droplet::GetIndexName(0x676A1F00);
    EXPECT_EQ(name.substr(4), "676A1F00#");
    EXPECT_TRUE(droplet::CheckIndexName(name));
    std::string changed = name;
    changed[6] = changed[6] == '6' ? '7' : '6';
    EXPECT_FALSE(droplet::CheckIndexName(changed));
}

TEST(DropletIndexName, ASmallCrcIsWrittenWithLeadingSpacesAndStillPasses) {
    // Times whose CRC is below 0x1000 get spaces in front of it.
    int seen = 0;
    // The upper bound ends the search even if no such name turns up, and the count of 3 after the
    // loop proves that the check inside really ran.
    for (std::time_t t = 1; t < 200000 && seen < 3; ++t) {
        const std::string name = droplet::GetIndexName(t);
        if (name[0] != ' ') continue;
        ++seen;
        EXPECT_TRUE(droplet::CheckIndexName(name)) << name;
    }
    EXPECT_EQ(seen, 3);
}

TEST(DropletIndexName, TheCheckTable) {
    // The first four characters are read as the CRC of what follows, padded with spaces or zeros.
    // The last literal is in two parts because "12" would otherwise be read as more digits of the
    // \xa9 escape.
    const struct {
        const char* name;
        bool passes;
    } cases[] = {{"   0", true},                 // the CRC of nothing is 0
                 {"0000", true},
                 {"   1", false},
                 {"zz12AB#", false},             // no hexadecimal number first
                 {"don't_remove_this!", false},  // a template never saved
                 {"", false},
                 {"\xc3\xa9\xc3\xa9" "12#", false}};
    for (const auto& c : cases) EXPECT_EQ(droplet::CheckIndexName(c.name), c.passes) << c.name;
    const std::string good = droplet::GetIndexName(1766620800);
    // A byte outside ASCII spoils even a name that was good before.
    EXPECT_FALSE(droplet::CheckIndexName(good + "\xe9"));
}

TEST(DropletIndexName, TheKeyIsThePartBeforeTheFirstHashWithOneHash) {
    // Whatever follows the first "#" is dropped, and a missing "#" is added, so both spellings
    // give the same key.
    EXPECT_EQ(droplet::IndexKey("ABCD1234#more#"), "ABCD1234#");
    EXPECT_EQ(droplet::IndexKey("ABCD1234"), "ABCD1234#");
}

TEST(DropletSlot, TheNameIsWidenedIntoTheSlotAndReadBack) {
    const std::string name = droplet::GetIndexName(1766620800);
    const std::string slot = droplet::WidenedSlot(name);
    ASSERT_EQ(slot.size(), droplet::kSlotBytes);
    char16_t read[droplet::kSlotBytes / 2];
    // Joins each pair of bytes with the low one first. The casts keep a byte of 0x80 or more from
    // turning negative and filling the upper bits.
    for (std::size_t i = 0; i < droplet::kSlotBytes / 2; ++i)
        read[i] = char16_t(std::uint8_t(slot[2 * i]) | (std::uint8_t(slot[2 * i + 1]) << 8));
    EXPECT_EQ(droplet::NarrowedSlot(read, droplet::kSlotBytes / 2), name);
    // The é would fit into one byte, yet one character outside ASCII makes the whole slot read as
    // empty.
    read[1] = u'\u00e9';
    EXPECT_EQ(droplet::NarrowedSlot(read, droplet::kSlotBytes / 2), "");
}

}  // namespace
