// The file server's user table read from a System V segment the test writes,
// under the key of the test's own so tests side by side do not meet.
#include <gtest/gtest.h>

#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "services/FileServerUsers.h"

namespace {

// A key no other process of the suite uses: this process's id and a number.
key_t TestKey(int which) { return static_cast<key_t>((::getpid() << 4) | which) & 0x7FFFFFFF; }

// Plays the server's part: it owns a zeroed shared memory segment under the given key and removes
// it at the end. System V objects outlive the process that made them, so without the destructor
// they would stay on the machine.
class UserTableSegment {
public:
    explicit UserTableSegment(key_t key) : key_(key) {
        // IPC_EXCL makes this fail on a key already in use instead of sharing somebody else's
        // segment.
        id_ = ::shmget(key, kCtCUserTableBytes, IPC_CREAT | IPC_EXCL | 0600);
        EXPECT_GE(id_, 0) << std::strerror(errno);
        bytes_ = static_cast<unsigned char*>(::shmat(id_, nullptr, 0));
        std::memset(bytes_, 0, kCtCUserTableBytes);
    }
    ~UserTableSegment() {
        ::shmdt(bytes_);
        ::shmctl(id_, IPC_RMID, nullptr);
        // The semaphore may come from GetLoggedUsers or from the test itself. Without IPC_CREAT
        // this only looks it up, so nothing is made just to be removed.
        const int set = ::semget(key_, 1, 0600);
        if (set >= 0) ::semctl(set, 0, IPC_RMID);
    }
    // Writes slot `i` byte for byte as the server lays it out.
    void Slot(std::size_t i, std::int32_t state, std::int32_t login, const std::string& host, const std::string& second,
              std::uint16_t value) {
        // A slot is 92 bytes with no padding: state at 0, login at 4, host at 8 (64 bytes), second
        // at 72 (17), value at 89 (2) and one spare byte at 91. The value sits at an odd offset,
        // so it is copied with memcpy and not through a typed pointer.
        unsigned char* at = bytes_ + i * 92;
        std::memcpy(at + 0, &state, 4);
        std::memcpy(at + 4, &login, 4);
        std::memset(at + 8, 'x', 64 + 17);  // what lies behind a text's zero byte is never read
        // The extra 1 takes in the zero byte: "desk-3" copies 7 bytes. A text of 64 characters or
        // more is cut to 64 and leaves no zero byte in the field.
        std::memcpy(at + 8, host.data(), std::min<std::size_t>(host.size() + 1, 64));
        std::memcpy(at + 72, second.data(), std::min<std::size_t>(second.size() + 1, 17));
        std::memcpy(at + 89, &value, 2);
        at[91] = 0xEE;
    }

private:
    key_t key_;
    int id_ = -1;
    unsigned char* bytes_ = nullptr;
};

// Fills every byte with 0x7A, so a field nobody wrote is recognisable afterwards: an untouched
// 32-bit field reads 0x7A7A7A7A.
CtCUserTable Prefilled() {
    CtCUserTable table;
    std::memset(table.data(), 0x7A, sizeof(CtCUserWatch_) * kCtCUserSlots);
    return table;
}

TEST(FileServerUsers, NoSegmentAnswersNoAndMakesNoSemaphore) {
    // TestKey keeps its low four bits for this number, so each test takes its own and it must stay
    // below 16.
    const key_t key = TestKey(1);
    CtCUserTable table = Prefilled();
    EXPECT_FALSE(GetLoggedUsers(table, key));
    EXPECT_LT(::semget(key, 1, 0600), 0) << "no semaphore is made";
    EXPECT_EQ(table[0].state, 0x7A7A7A7A) << "the caller's table is untouched";
}

TEST(FileServerUsers, FreeSlotsGiveTwelveFreeStatesAndTheSemaphoreIsMadeWithOne) {
    const key_t key = TestKey(2);
    UserTableSegment segment(key);
    // The login time 99 and the texts are there to be noticed if they were copied from a free
    // slot.
    for (std::size_t i = 0; i < kCtCUserSlots; ++i) segment.Slot(i, kCtCFreeSlot, 99, "h", "s", 7);
    CtCUserTable table = Prefilled();
    ASSERT_TRUE(GetLoggedUsers(table, key));
    for (const CtCUserWatch_& slot : table) {
        EXPECT_EQ(slot.state, kCtCFreeSlot);
        EXPECT_EQ(slot.loginTime, 0x7A7A7A7A) << "the rest of a free slot is left alone";
    }
    const int set = ::semget(key, 1, 0600);
    ASSERT_GE(set, 0);
    EXPECT_EQ(::semctl(set, 0, GETVAL), 1) << "made with 1 and unlocked again";
}

TEST(FileServerUsers, AFullTableIsCopiedWithTextsKeptInsideTheirFields) {
    const key_t key = TestKey(3);
    UserTableSegment segment(key);
    for (std::size_t i = 0; i < kCtCUserSlots; ++i)
        segment.Slot(i, static_cast<std::int32_t>(i), 1700000000 + static_cast<std::int32_t>(i),
                     "desk-" + std::to_string(i), "second" + std::to_string(i), static_cast<std::uint16_t>(2000 + i));
    // Replaces the last slot from the loop. Slot cuts 80 and 30 characters to 64 and 17, so
    // neither text has a zero byte inside its field, and 65535 is the largest value that two bytes
    // hold.
    segment.Slot(11, 5, 1, std::string(80, 'H'), std::string(30, 'S'), 65535);  // texts that fill their fields
    CtCUserTable table = Prefilled();
    ASSERT_TRUE(GetLoggedUsers(table, key));
    for (std::size_t i = 0; i < 11; ++i) {
        EXPECT_EQ(table[i].state, static_cast<std::int32_t>(i));
        EXPECT_EQ(table[i].loginTime, 1700000000 + static_cast<std::int32_t>(i));
        EXPECT_STREQ(table[i].host, ("desk-" + std::to_string(i)).c_str());
        EXPECT_STREQ(table[i].second, ("second" + std::to_string(i)).c_str());
        EXPECT_EQ(table[i].value, 2000 + i);
        // These host texts are short, so the last byte of the field must still be the prefill, not
        // the 'x' that Slot put behind the text.
        EXPECT_EQ(static_cast<unsigned char>(table[i].host[sizeof table[i].host - 1]), 0x7A)
            << "nothing behind the text's zero byte is copied";
        EXPECT_EQ(static_cast<unsigned char>(table[i].unused), 0x7A);
    }
    // The length is given because the first 64 bytes hold no zero byte to stop at.
    EXPECT_EQ(std::string(table[11].host, 64), std::string(64, 'H'));
    EXPECT_EQ(std::string(table[11].second, 17), std::string(17, 'S'));
    EXPECT_EQ(table[11].value, 65535);
}

TEST(FileServerUsers, ASemaphoreTheServerMadeIsUsedAsItIs) {
    const key_t key = TestKey(4);
    UserTableSegment segment(key);
    segment.Slot(0, 1, 2, "a", "b", 3);
    for (std::size_t i = 1; i < kCtCUserSlots; ++i) segment.Slot(i, kCtCFreeSlot, 0, "", "", 0);
    const int set = ::semget(key, 1, IPC_CREAT | IPC_EXCL | 0600);
    ASSERT_GE(set, 0);
    // The starting value of a new semaphore is not portable, so it is set to 1, meaning unlocked.
    // It must read 1 again after the call, which shows that the lock was given back.
    ASSERT_EQ(::semctl(set, 0, SETVAL, 1), 0);
    CtCUserTable table = Prefilled();
    ASSERT_TRUE(GetLoggedUsers(table, key));
    EXPECT_STREQ(table[0].host, "a");
    EXPECT_EQ(::semctl(set, 0, GETVAL), 1);
}

}  // namespace
