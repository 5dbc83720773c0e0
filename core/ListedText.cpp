/*
 * Makes, shares and frees the counted blocks behind CListedText. Make returns a block with one
 * reference for its caller, either found among this thread's recent short texts or newly
 * allocated, and assignment puts it in place of the old one. The recent list is per thread and
 * needs no lock; the counts are atomic.
 */
#include "core/ListedText.h"

#include <array>
#include <cstring>
#include <new>

// The texts this thread made last, each held once more here: a listing's parser finds its
// previous lines' owner, group and permissions among them.
struct CListedTextRecent {
    static constexpr std::size_t kSlots = 8;
    std::array<CListedText::Rep*, kSlots> reps{};
    std::size_t next = 0;  // the slot the next new text takes

    ~CListedTextRecent() {
        for (CListedText::Rep* rep : reps) CListedText::Release(rep);
    }
};

namespace {

thread_local CListedTextRecent gRecent;

}  // namespace

CListedText& CListedText::operator=(const CListedText& other) noexcept {
    // Shared before the release, so that assigning a text to itself cannot free the block it
    // keeps.
    Rep* shared = Share(other.fRep);
    Release(fRep);
    fRep = shared;
    return *this;
}

CListedText& CListedText::operator=(CListedText&& other) noexcept {
    if (this == &other) return *this;
    Release(fRep);
    fRep = other.fRep;
    other.fRep = nullptr;
    return *this;
}

CListedText& CListedText::Assign(std::string_view text) {
    if (View() == text) return *this;
    // Made before the old block is released, since `text` may point into it.
    Rep* made = Make(text);
    Release(fRep);
    fRep = made;
    return *this;
}

CListedText::Rep* CListedText::Make(std::string_view text) {
    if (text.empty()) return nullptr;
    const bool shareable = text.size() <= kSharedLengthLimit;
    if (shareable) {
        for (Rep* rep : gRecent.reps) {
            if (rep && rep->length == text.size() && std::memcmp(rep->Text(), text.data(), text.size()) == 0)
                return Share(rep);
        }
    }
    void* room = ::operator new(sizeof(Rep) + text.size() + 1);
    Rep* rep = new (room) Rep{{1}, static_cast<std::uint32_t>(text.size())};
    std::memcpy(rep->Text(), text.data(), text.size());
    rep->Text()[text.size()] = '\0';
    if (shareable) {
        Rep*& slot = gRecent.reps[gRecent.next];
        // After slot 7 comes 0, so a ninth new short text drops the first.
        gRecent.next = (gRecent.next + 1) % CListedTextRecent::kSlots;
        Release(slot);
        slot = Share(rep);
    }
    return rep;
}

void CListedText::Release(Rep* rep) noexcept {
    // fetch_sub returns the count before subtracting, so 1 means the last holder let go.
    if (!rep || rep->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    rep->~Rep();
    ::operator delete(rep);
}
