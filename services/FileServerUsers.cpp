/*
 * Copies the shared table slot by slot while holding semaphore 0 of the set that has the same key.
 * The segment is attached first, read-only, and each later way out detaches it. The copy counts
 * only when the unlock succeeds as well.
 */
#include "services/FileServerUsers.h"

#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int kPermissions = 0600;

bool SemaphoreStep(int set, int number, short step) {
    sembuf operation{static_cast<unsigned short>(number), step, 0};
    // A signal can interrupt the wait before anything was applied, so the step is simply repeated.
    while (::semop(set, &operation, 1) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

// A zero-ended text of at most `width` bytes, never read past its field.
void CopyText(char* to, const char* from, std::size_t width) {
    const void* end = std::memchr(from, '\0', width);
    // The + 1 takes the zero along: "ab" copies 3 bytes.
    const std::size_t length = end != nullptr ? static_cast<const char*>(end) - from + 1 : width;
    std::memcpy(to, from, length);
}

}  // namespace

bool sem_lock(int set, int number) { return SemaphoreStep(set, number, -1); }
bool sem_unlock(int set, int number) { return SemaphoreStep(set, number, 1); }

bool GetLoggedUsers(CtCUserTable& table, key_t key) {
    const int segment = ::shmget(key, kCtCUserTableBytes, kPermissions);
    if (segment < 0) return false;
    void* attached = ::shmat(segment, nullptr, SHM_RDONLY);
    if (attached == reinterpret_cast<void*>(-1)) return false;
    // IPC_EXCL lets only the maker of the set give it the value 1. Whoever finds it made opens it
    // below and leaves the count alone, since another process may hold it.
    int set = ::semget(key, 1, IPC_CREAT | IPC_EXCL | kPermissions);
    if (set >= 0) {
        if (::semctl(set, 0, SETVAL, 1) != 0) {
            ::shmdt(attached);
            return false;
        }
    } else {
        set = ::semget(key, 1, kPermissions);
    }
    if (set < 0) {
        ::shmdt(attached);
        return false;
    }
    // A failed semaphore operation answers no: the table may be mid-write.
    if (!sem_lock(set, 0)) {
        ::shmdt(attached);
        return false;
    }
    const auto* slots = static_cast<const unsigned char*>(attached);
    for (std::size_t i = 0; i < kCtCUserSlots; ++i) {
        CtCUserWatch_ slot;
        // Slot i starts at byte i * 92; the last one, 11, starts at 1012 and ends at 1104, the
        // segment's size.
        std::memcpy(&slot, slots + i * sizeof slot, sizeof slot);
        CtCUserWatch_& to = table[i];
        to.state = slot.state;
        if (slot.state == kCtCFreeSlot) continue;
        to.loginTime = slot.loginTime;
        CopyText(to.host, slot.host, sizeof slot.host);
        CopyText(to.second, slot.second, sizeof slot.second);
        to.value = slot.value;
    }
    const bool unlocked = sem_unlock(set, 0);
    ::shmdt(attached);
    return unlocked;
}
