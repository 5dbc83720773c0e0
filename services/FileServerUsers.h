// The file server's table of logged-in users, which that server keeps in
// System V shared memory guarded by a System V semaphore: 12 slots of 92
// bytes in the server's byte order. Its layout is shared with the server.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>

inline constexpr key_t kCtCUserTableKey = 0x6E8C5;
inline constexpr std::size_t kCtCUserSlots = 12;
inline constexpr std::size_t kCtCUserTableBytes = 1104;
inline constexpr std::int32_t kCtCFreeSlot = -1;

struct __attribute__((packed)) CtCUserWatch_ {
    std::int32_t state;      // -1 free; anything else in use
    std::int32_t loginTime;  // seconds since 1970
    char host[64];           // zero-ended
    char second[17];         // zero-ended
    std::uint16_t value;
    char unused;
};
static_assert(sizeof(CtCUserWatch_) == 92);
static_assert(sizeof(CtCUserWatch_) * kCtCUserSlots <= kCtCUserTableBytes);

using CtCUserTable = std::array<CtCUserWatch_, kCtCUserSlots>;

// Copies the table into `table` under the semaphore (made with the value 1
// when the server has not made it yet). False when there is no segment (no
// semaphore is made then), or the segment or the semaphore cannot be had or
// used. A free slot has only its state written.
bool GetLoggedUsers(CtCUserTable& table, key_t key = kCtCUserTableKey);

// One wait and one signal on semaphore `number` of the set; false when the
// operation fails.
bool sem_lock(int set, int number);
bool sem_unlock(int set, int number);
