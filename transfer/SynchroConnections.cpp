#include "transfer/SynchroConnections.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "engine/EngineAccess.h"
#include "engine/FtpClient.h"

namespace {

// Only when an event could not be made: how often the client's wait looks at the requests.
constexpr int kWaitSliceMs = 100;

}  // namespace

CSynchroConnections::CSynchroConnections(ZIziClient& client, int connections)
    : c(client),
      fConnections(std::max(0, connections)),
      fMadeAgain(sameaccount::MakesLike(client)),
      fLogin(sameaccount::LoginOf(client)) {}

CSynchroConnections::~CSynchroConnections() { Finish(); }

bool CSynchroConnections::Spreads(std::size_t files) const {
    return fConnections > 0 && fMadeAgain && files >= kFewestFiles;
}

bool CSynchroConnections::Next(bool own, SAction* row) {
    std::deque<SAction>* from = own && !fOwn.empty() ? &fOwn : &fAnyone;
    if (from->empty()) return false;
    *row = std::move(from->front());
    from->pop_front();
    return true;
}

bool CSynchroConnections::Run(const std::vector<SAction>& rows, const std::function<bool(const SAction&)>& ownOnly,
                            const Step& step) {
    if (!Spreads(rows.size())) {
        for (const SAction& row : rows) {
            if (c.UserStopRequest()) {
                if (c.fError == FtpNoErr) c.fError = FtpUserErr;
                return false;
            }
            if (!step(c, row)) return false;
        }
        return true;
    }
    std::size_t shared = 0;
    for (const SAction& row : rows) {
        const bool own = ownOnly && ownOnly(row);
        (own ? fOwn : fAnyone).push_back(row);
        if (!own) ++shared;
    }
    // Never more connections than files they could take.
    const int helpers = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(fConnections), shared));
    fUnsettled = helpers;
    for (int i = 0; i < helpers; ++i) {
        fHelpers.push_back(sameaccount::MakeLike(c));
        ZIziClient* helper = fHelpers.back().get();
        // The plan announced its files and their total: no file announces its own size.
        helper->SetFilesFound(EngineAccess::Count(c).filesFound);
        helper->SetJobTotal(c.JobTotal());
        fThreads.emplace_back([this, helper, &step] { Work(helper, step); });
    }
    bool done = true;
    for (;;) {
        SAction row;
        bool taken = false;
        {
            std::lock_guard<std::mutex> guard(fLock);
            // The window's progress counts what the other connections brought too.
            if (fArrived > 0) {
                c.SetJobBytes(c.JobBytes() + fArrived);
                fArrived = 0;
            }
            // Until every other connection logged in or was turned away the files are theirs:
            // each one that logged in fetches from the first file left.
            taken = !fOwn.empty() || fUnsettled == 0 ? Next(true, &row) : false;
            if (!taken && fAnyone.empty() && fOwn.empty() && fBusy == 0) break;
        }
        if (c.UserStopRequest()) {
            done = false;
            break;
        }
        if (taken) {
            if (!step(c, row)) {
                done = false;
                break;
            }
            continue;
        }
        // Every file is under way elsewhere: wait for one of them, or for a stop.
        if (!WaitForWake()) {
            done = false;
            break;
        }
    }
    Finish();
    if (!done && c.fError == FtpNoErr) c.fError = c.UserStopRequest() ? FtpUserErr : FtpUnknownErr;
    return done;
}

bool CSynchroConnections::WaitForWake() {
    const SStopEvents stops = c.StopEvents();
    pollfd watched[1 + SStopEvents::kCount];
    nfds_t count = 0;
    watched[count++] = pollfd{fWake.Fd(), POLLIN, 0};
    for (const int fd : stops.fds)
        if (fd >= 0) watched[count++] = pollfd{fd, POLLIN, 0};
    const bool events = fWake.Fd() >= 0;
    if (poll(watched, count, events ? -1 : kWaitSliceMs) < 0 && errno != EINTR) return false;
    // A file done after this is seen at the next wait: its event is raised once more.
    fWake.Set(false);
    return true;
}

void CSynchroConnections::Work(ZIziClient* helper, const Step& step) {
    // A connection the server turns away (a limit of connections) simply takes no part.
    const bool in = sameaccount::LogIn(*helper, fLogin);
    std::unique_lock<std::mutex> held(fLock);
    --fUnsettled;
    fWake.Set(true);
    bool fetched = false;
    while (in) {
        SAction row;
        fChanged.wait(held, [&] { return fEnd || !fAnyone.empty(); });
        if (fEnd || !Next(false, &row)) break;
        ++fBusy;
        held.unlock();
        // What the connection's own progress counted of the file, either way it went.
        const double before = helper->JobBytes();
        const bool arrived = step(*helper, row);
        const double moved = helper->JobBytes() - before;
        held.lock();
        --fBusy;
        if (arrived) {
            fArrived += std::max(0.0, moved);
            if (!fetched) ++fHelped;
            fetched = true;
        } else if (!helper->UserStopRequest()) {
            // The client's own connection tries it, and says why it cannot when it cannot either.
            fOwn.push_back(std::move(row));
        }
        fWake.Set(true);
        // A connection refused one file is not trusted with the next.
        if (!arrived) break;
    }
    held.unlock();
    fWake.Set(true);
    if (helper->Connected().Get()) (void)helper->Disconnect();
}

void CSynchroConnections::Finish() {
    {
        std::lock_guard<std::mutex> guard(fLock);
        fEnd = true;
    }
    fChanged.notify_all();
    // The files under way arrive, unless the client stops while they do.
    for (;;) {
        if (c.UserStopRequest()) {
            for (const auto& helper : fHelpers) helper->DisconnectRequest().Set(true);
            break;
        }
        {
            std::lock_guard<std::mutex> guard(fLock);
            if (fBusy == 0) break;
        }
        if (!WaitForWake()) break;
    }
    for (std::thread& thread : fThreads) thread.join();
    fThreads.clear();
}
