#include "engine/SitePairing.h"

#include <chrono>
#include <utility>

#include "engine/FtpClient.h"
#include "engine/SitePeerRequest.h"

namespace sitetosite {

namespace {

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

bool CSiteEnd::OpenForPeer() {
    std::lock_guard lock(fMutex);
    if (fPeer) return false;
    fOpen = true;
    fState = kGoOn;
    fOffset = 0;
    fAnswerReady = false;
    fMessage = SMessage();
    return true;
}

void CSiteEnd::CloseForPeer() {
    std::lock_guard lock(fMutex);
    fOpen = false;
}

CSitePair::CSitePair(ZIziClient& client) : c(client), fEnd(client.SiteEnd()) {}

CSitePair::~CSitePair() {
    if (!fFinished) StopPeer();
    {
        std::lock_guard lock(fEnd.fMutex);
        fEnd.fPeer.reset();
        fEnd.fOpen = false;
        fEnd.fState = kGoOn;
        fEnd.fOffset = 0;
        fEnd.fAnswerReady = false;
        fEnd.fMessage = SMessage();
        fEnd.fBlock.reset();
    }
    // Turns left over from this pairing; one given later is waited past by the next.
    while (fEnd.fLock.TryTake()) {
    }
}

std::shared_ptr<ZIziClient> CSitePair::Peer() {
    std::lock_guard lock(fEnd.fMutex);
    return fEnd.fPeer;
}

bool CSitePair::Linked() { return Peer() != nullptr; }

CSitePair::EWait CSitePair::WaitForTurn(double seconds) {
    const CHandOffLock::ETake taken = fEnd.fLock.Take(c.StopEvents(), seconds);
    // The peer's stop raises this client's stop request too: the state tells the two apart.
    if (PeerStopped()) return EWait::kPeerStop;
    if (taken == CHandOffLock::ETake::kStopped || c.UserStopRequest()) return EWait::kUserStop;
    if (taken == CHandOffLock::ETake::kTimedOut) return EWait::kTimedOut;
    if (taken != CHandOffLock::ETake::kTaken) return EWait::kFailed;
    return EWait::kTurn;
}

CSitePair::EWait CSitePair::AwaitPeer() {
    {
        std::lock_guard lock(fEnd.fMutex);
        // Not opened by an owner for a destination's request: no destination can link itself.
        if (!fEnd.fOpen && !fEnd.fPeer) return EWait::kFailed;
    }
    const double deadline = Now() + fEnd.fTimings.pairingWait;
    for (;;) {
        if (Linked()) return PeerStopped() ? EWait::kPeerStop : EWait::kTurn;
        const EWait waited = WaitForTurn(deadline - Now() > 0 ? deadline - Now() : 0);
        if (waited == EWait::kTurn) continue;
        std::lock_guard lock(fEnd.fMutex);
        // A destination that linked itself just as the wait ended still counts.
        if (fEnd.fPeer) return fEnd.fState == kStop ? EWait::kPeerStop : EWait::kTurn;
        fEnd.fOpen = false;
        return waited;
    }
}

bool CSitePair::Link(ZIziClient* source) {
    if (!source || source == &c || !CanPair(*source) || !CanPair(c)) return false;
    auto peer = std::static_pointer_cast<ZIziClient>(source->weak_from_this().lock());
    auto self = std::static_pointer_cast<ZIziClient>(c.weak_from_this().lock());
    if (!peer || !self) return false;
    CSiteEnd& other = peer->SiteEnd();
    // This side first: a source that ends the moment it is linked then finds
    // this side linked to it and stops it.
    {
        std::lock_guard lock(fEnd.fMutex);
        fEnd.fPeer = peer;
    }
    bool linked = false;
    {
        std::lock_guard lock(other.fMutex);
        linked = other.fOpen && !other.fPeer;
        if (linked) {
            other.fPeer = self;
            other.fOpen = false;
            other.fLock.Give();
        }
    }
    if (!linked) {
        std::lock_guard lock(fEnd.fMutex);
        fEnd.fPeer.reset();
    }
    return linked;
}

void CSitePair::GivePeerTurn() {
    const std::shared_ptr<ZIziClient> peer = Peer();
    if (!peer) return;
    CSiteEnd& other = peer->SiteEnd();
    std::lock_guard lock(other.fMutex);
    if (other.fPeer.get() == &c) other.fLock.Give();
}

char* CSitePair::Block() {
    std::lock_guard lock(fEnd.fMutex);
    // Left unfilled: a read fills what it counts, and a small file touches a page, not 4 MiB.
    if (!fEnd.fBlock) fEnd.fBlock = std::make_unique_for_overwrite<char[]>(CSiteEnd::kBlockSize);
    return fEnd.fBlock.get();
}

void CSitePair::Send(const SMessage& message) {
    {
        std::lock_guard lock(fEnd.fMutex);
        // Only an answer given after this message answers it.
        fEnd.fAnswerReady = false;
        fEnd.fMessage = message;
    }
    GivePeerTurn();
}

CSitePair::EWait CSitePair::AwaitAnswer(EState* answer) {
    for (;;) {
        const EWait waited = WaitForTurn(CHandOffLock::kNoLimit);
        if (waited != EWait::kTurn) return waited;
        std::lock_guard lock(fEnd.fMutex);
        if (fEnd.fState == kStop) return EWait::kPeerStop;
        if (!fEnd.fAnswerReady) continue;  // a turn without an answer: from before this message
        fEnd.fAnswerReady = false;
        *answer = static_cast<EState>(fEnd.fState);
        fEnd.fState = kGoOn;
        fAnsweredOffset = fEnd.fOffset;
        fEnd.fOffset = 0;
        return EWait::kTurn;
    }
}

CSitePair::EWait CSitePair::AwaitMessage(SMessage* message) {
    for (;;) {
        const EWait waited = WaitForTurn(CHandOffLock::kNoLimit);
        if (waited != EWait::kTurn) return waited;
        const std::shared_ptr<ZIziClient> peer = Peer();
        if (!peer) return EWait::kFailed;
        CSiteEnd& other = peer->SiteEnd();
        std::lock_guard lock(other.fMutex);
        if (other.fPeer.get() != &c) return EWait::kPeerStop;
        if (other.fMessage.kind == EMessage::kNone) continue;  // a turn without a message: from before
        *message = std::move(other.fMessage);
        other.fMessage = SMessage();
        return EWait::kTurn;
    }
}

char* CSitePair::TakeBlock() {
    const std::shared_ptr<ZIziClient> peer = Peer();
    if (!peer) return nullptr;
    CSiteEnd& other = peer->SiteEnd();
    std::unique_ptr<char[]> filled;
    {
        std::lock_guard lock(other.fMutex);
        filled = std::move(other.fBlock);
    }
    std::unique_ptr<char[]> spare;
    char* taken = nullptr;
    {
        std::lock_guard lock(fEnd.fMutex);
        spare = std::move(fEnd.fBlock);
        fEnd.fBlock = std::move(filled);
        taken = fEnd.fBlock.get();
    }
    // The source reads its next block into this end's former one.
    std::lock_guard lock(other.fMutex);
    other.fBlock = std::move(spare);
    return taken;
}

void CSitePair::Reply(EState answer, std::uint64_t offset) {
    const std::shared_ptr<ZIziClient> peer = Peer();
    if (!peer) return;
    CSiteEnd& other = peer->SiteEnd();
    std::lock_guard lock(other.fMutex);
    // A source that left the pair may run another command by now.
    if (other.fPeer.get() != &c) return;
    // A late answer never takes a stop back.
    if (other.fState != kStop) other.fState = answer;
    other.fOffset = offset;
    other.fAnswerReady = true;
    other.fLock.Give();
}

void CSitePair::StopPeer() {
    const std::shared_ptr<ZIziClient> peer = Peer();
    if (!peer) return;
    CSiteEnd& other = peer->SiteEnd();
    std::lock_guard lock(other.fMutex);
    if (other.fPeer.get() != &c) return;
    other.fState = kStop;
    other.fLock.Give();
    peer->StopThread();
}

bool CSitePair::PeerStopped() {
    std::lock_guard lock(fEnd.fMutex);
    return fEnd.fState == kStop;
}

}  // namespace sitetosite
