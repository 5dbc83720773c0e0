// The one decision about an item the destination holds already, for every
// copy, move, extraction and rename: the item's facts, the user's answer and
// the "to all" answer its batch remembers give what happens to the item and,
// for a resume, where the copy goes on.
#pragma once

#include <cstdint>

namespace existing {

enum class EAction {
    kAsk,      // no answer yet: the question goes to the user
    kReplace,  // the item is sent over the existing one (from offset 0)
    kResume,   // the copy goes on at the existing item's end
    kSkip,     // the item stays out; its source is not done
    kNewName,  // the item goes under the name the user typed, asked about again
    kCancel,   // the whole command ends here
};

struct SFacts {
    // The existing item can be continued: a file, shorter than the source, on
    // a destination that writes from an offset, from a source that reads from
    // one, in a mode that keeps the byte count (see MayResume).
    bool resumable = false;
    std::uint64_t existingSize = 0;
    // All the destination holds under the name is the part an earlier copy of
    // ours left beside it: nobody's file, so one that cannot be continued is
    // replaced without a question, whatever the batch answered before.
    bool ownPartOnly = false;
};

// What a resume of a file the destination holds needs before any server is asked.
struct SResumeNeeds {
    bool keepsByteCount = false;  // the copy writes the source's bytes unchanged (no text conversion)
    bool writesAtOffset = false;  // the destination location goes on writing a file at an offset
    bool readsAtOffset = false;   // the source location begins a file's bytes at an offset
    std::uint64_t existingSize = 0;
    std::uint64_t sourceSize = 0;
};

// Whether the question about the item may offer Resume at all: a shorter
// existing file, a copy that keeps the byte count, a destination that can
// continue it and a source that can start where it ends. Without this the
// button cannot act and is not offered.
bool MayResume(const SResumeNeeds& needs);

struct SDecision {
    EAction action = EAction::kAsk;
    std::uint64_t offset = 0;  // where the copy starts: the existing size for a resume, else 0
};

// `answer`: the user's answer to this item's question, 0 before it was asked.
// `remembered`: the "to all" answer of the item's batch, 0 when there is none.
// Our own part that cannot go on is replaced before anything is asked or
// remembered; else a remembered answer stands before any other; a resume that the item cannot
// take is asked about (remembered) or replaces it (answered: the user chose
// to send it); an answer no button gives cancels.
SDecision Decide(const SFacts& facts, unsigned answer, unsigned remembered);

// True for the answers that hold for the rest of their batch.
bool IsToAll(unsigned answer);

// The "to all" answer of one batch (one command, one extraction, one copy):
// a batch starts with none, and an answer for one item never holds for another.
class CBatchAnswer {
public:
    unsigned Remembered() const { return fAnswer; }
    // Keeps `answer` when it holds for the rest of the batch.
    void Note(unsigned answer) {
        if (IsToAll(answer)) fAnswer = answer;
    }
    void Forget() { fAnswer = 0; }

private:
    unsigned fAnswer = 0;
};

// The batch's remembered answer decides; without one, `ask` puts the question (and gives its
// answer), which the batch notes before it decides.
template <class Ask>
SDecision DecideAsking(const SFacts& facts, CBatchAnswer& batch, Ask&& ask) {
    const SDecision remembered = Decide(facts, 0, batch.Remembered());
    if (remembered.action != EAction::kAsk) return remembered;
    const unsigned answer = static_cast<unsigned>(ask());
    batch.Note(answer);
    return Decide(facts, answer, 0);
}

}  // namespace existing
