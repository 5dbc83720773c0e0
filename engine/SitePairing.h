// One client's end of a site-to-site pairing. A site-to-site transfer runs on
// two engine clients at once: the destination's command 37 and the source's
// command 38, each on its own worker thread. The source reads each file from
// its server block by block and hands every block to the destination, which
// writes it to its server; nothing touches the local disk.
//
// The two threads talk in turns. The source writes a message (the total, an
// item, a block, an end) into its own end and gives the destination's hand-off
// lock; the destination takes its lock, reads the message and answers with
// the source's state word before it gives the source's lock. Every message
// gets exactly one answer, so at most one block is in flight and neither side
// ever reads what the other is still writing. A thread waits only on its own
// lock and only gives the peer's. Either side may stop the pair at any time:
// it sets the peer's state to kStop, gives the peer's lock and raises the
// peer's stop request, so the peer wakes from any wait, network waits too.
// A turn given after its pairing ended finds no fresh message or answer and
// is waited past; a client writes into its peer's end only while the peer is
// still linked to it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "core/HandOffLock.h"
#include "platform/FileRef.h"
#include "engine/FtpErrors.h"
#include "engine/RelayPipe.h"
#include "platform/UString.h"

class ZIziClient;

namespace sitetosite {

// The state word of an end: what its peer answered, or that the pair stops.
enum EState : int {
    kGoOn = 0,         // go on as announced (a block was taken, an item is wanted)
    kAlreadyDone = 1,  // the destination had the item from an earlier run: counted, not sent
    kSkip = 2,         // the item is not sent (skipped, or it failed and the user goes on)
    kStop = 3,         // the whole transfer stops
};

// What the source tells the destination.
enum class EMessage {
    kNone,
    kTotal,      // the bytes of the job
    kItem,       // a file or a folder of the current list
    kEndOfList,  // the current list (a folder's, or the command's) is done
    kBlock,      // `count` bytes of the current file in the block
    kEndOfFile,  // the current file arrived whole and the source's server confirmed it
    kFailed,     // the source could not read the current file (`error` says why)
};

struct SMessage {
    EMessage kind = EMessage::kNone;
    double total = 0;
    // kItem
    plat::UString name;  // the display name
    std::uint64_t size = 0;
    plat::UTCDateTime date;
    bool isFolder = false;
    bool more = false;        // further items follow (the questions offer the "all" buttons)
    bool text = false;        // the file goes in text mode
    bool doneBefore = false;  // the source's resume table holds the file as done
    bool readsAtOffset = false;  // the source's server can begin the file at an offset, as far as it knows
    // kBlock
    int count = 0;
    // kBlock and kEndOfFile: where the file's bytes begin (the resume offset the
    // destination asked for, or 0 when the source's server cannot start there).
    std::uint64_t start = 0;
    // The pipe that holds the block's bytes; null when they are in the source's block.
    std::shared_ptr<CRelayPipe> pipe;
    // kFailed
    ZOvaError error = FtpNoErr;
};

class CSiteEnd {
public:
    // The source's wait for its destination to link itself: the owner starts
    // command 38 just before it answers the destination's request.
    static constexpr double kPairingWaitSeconds = 30.0;
    // Bytes of one block: a file moves in blocks of at most this size. Every
    // block wakes each thread once; on loopback 4 MiB went as fast as 16 MiB
    // at a quarter of the memory, and 256 KiB took half as long again.
    static constexpr std::size_t kBlockSize = 4 * 1024 * 1024;
    // The destination writes a block in pieces of this size, looking at its
    // requests in between, so a stop never waits for a whole block to drain.
    static constexpr std::size_t kSendPiece = 256 * 1024;

    struct STimings {
        double pairingWait = kPairingWaitSeconds;
    };

    CSiteEnd() = default;
    CSiteEnd(const CSiteEnd&) = delete;
    CSiteEnd& operator=(const CSiteEnd&) = delete;

    void SetTimings(const STimings& timings) { fTimings = timings; }
    const STimings& Timings() const { return fTimings; }

    // The owner, before it starts command 38 on this client: a destination may
    // link itself from now on. False while the client is paired.
    bool OpenForPeer();
    // The owner, when command 38 did not start after all.
    void CloseForPeer();

private:
    friend class CSitePair;

    CHandOffLock fLock;  // taken by this end's thread, given by the peer's
    STimings fTimings;
    // Guards what follows. Never held while waiting, never together with the peer's.
    std::mutex fMutex;
    std::shared_ptr<ZIziClient> fPeer;  // the other client while paired
    bool fOpen = false;                 // a source waits for its destination to link itself
    int fState = kGoOn;                 // the peer's answer, or kStop
    std::uint64_t fOffset = 0;          // with a destination's answer to a file: where the copy goes on
    bool fAnswerReady = false;          // the peer answered the last message
    SMessage fMessage;                  // a source's message, kNone once its destination read it
    std::unique_ptr<char[]> fBlock;     // a source's block (swapped with the destination's)
};

// One command's use of its client's end: made by command 37 on the
// destination and by command 38 on the source, on their worker threads.
class CSitePair {
public:
    // What a wait for the turn ended on.
    enum class EWait {
        kTurn,      // the peer gave the turn (or linked itself, for a source's first wait)
        kUserStop,  // this client's stop or disconnect request
        kPeerStop,  // the peer stopped the pair
        kTimedOut,
        kFailed,    // the lock cannot be used
    };

    // Starts the command's use of the end: no leftover token, state, message or link.
    explicit CSitePair(ZIziClient& client);
    // Unlinks; a pair that did not end with its last answer is stopped first.
    ~CSitePair();
    CSitePair(const CSitePair&) = delete;
    CSitePair& operator=(const CSitePair&) = delete;

    // False when the end's hand-off lock could not be made.
    bool Usable() const { return fEnd.fLock.Valid(); }
    // Source: waits, for the pairing time-out at most, until a destination linked
    // itself; kFailed at once for an end the owner did not open for a peer.
    EWait AwaitPeer();
    // Destination: links this client and `source` both ways and wakes the source.
    // False when `source` is this client, is not shared-owned or does not wait for a peer.
    bool Link(ZIziClient* source);
    bool Linked();
    // The linked peer; null before the link and after it ended.
    std::shared_ptr<ZIziClient> Peer();

    // Source: waits for the destination's answer to the last message; kSkip
    // and kAlreadyDone answer one message, kStop holds for good.
    EWait AwaitAnswer(EState* answer);
    // Source: the offset that came with the last answer (0 but for a resumed file).
    std::uint64_t AnsweredOffset() const { return fAnsweredOffset; }
    // Destination: waits for the source's next message.
    EWait AwaitMessage(SMessage* message);

    // ---- Source
    // The block the next read fills (kBlockSize bytes); it changes after every answer to a block.
    char* Block();
    // Writes the message into this end and gives the destination the turn.
    void Send(const SMessage& message);

    // ---- Destination
    // Swaps this end's block with the source's filled one and returns it.
    char* TakeBlock();
    // Answers the source's message and gives it the turn; `offset` tells the
    // source where a wanted file goes on (a resume).
    void Reply(EState answer, std::uint64_t offset = 0);

    // Stops the pair: the peer's state becomes kStop, it gets the turn and its
    // stop request is raised. Nothing when the peer has left the pair already.
    void StopPeer();
    // The pair ended with its last answer: no stop when this command ends.
    void Finished() { fFinished = true; }
    // The peer stopped the pair.
    bool PeerStopped();

private:
    EWait WaitForTurn(double seconds);
    // Gives the peer the turn, when it is still linked to this client.
    void GivePeerTurn();

    ZIziClient& c;
    CSiteEnd& fEnd;
    bool fFinished = false;
    std::uint64_t fAnsweredOffset = 0;
};

}  // namespace sitetosite
