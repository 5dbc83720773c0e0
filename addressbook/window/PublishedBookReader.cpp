/*
 * Runs one detached thread per host and brings its result back through a message port. Read
 * registers a job and starts the worker; the worker stores its result in the job and sends an end
 * message, which leads through Receive and EngineEnded to Finished, where the job is dropped and
 * the callback called. Map and thread share ownership of the job, so either may let go first.
 */
#include "addressbook/window/PublishedBookReader.h"

#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "core/EngineEvents.h"
#include "core/PortComm.h"

namespace {

// The process id separates running programs and the counter separates jobs, so two ports never ask
// for the same name.
std::string UniquePortName() {
    static std::atomic<unsigned> counter{0};
    return "ostrel-pab-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

}  // namespace

// The worker's side sends through the port; the main thread's side hears it.
struct PublishedBookReader::SJob final : CPortComm, EngineEvents, std::enable_shared_from_this<SJob> {
    SJob() : CPortComm(kPortCommLocalWorker) {}

    bool UserStopRequest() override { return stopped.load(); }
    void EngineEnded(CPortComm*) override {
        // The owner is null once the reader is gone or has finished this job; a late end message
        // then does nothing.
        if (owner) owner->Finished(*this);
    }
    static void Receive(plat::LocalPort&, std::int32_t id, const plat::Data* payload, void* info) {
        auto* job = static_cast<SJob*>(CPortComm::GetDestObject(info));
        if (!job) return;
        // The job outlives its end message even when its owner lets it go.
        const std::shared_ptr<SJob> self = job->shared_from_this();
        ReadEngineMessage(id, payload, *self);
    }

    PublishedBookReader* owner = nullptr;  // main thread only
    PortRef port;                          // main thread only
    std::atomic<bool> stopped{false};
    std::mutex guard;
    SRead read;  // the worker fills `read.read` before it tells its end
};

PublishedBookReader::PublishedBookReader(Done done, double waitSeconds)
    : fDone(std::move(done)), fWaitSeconds(waitSeconds) {}

PublishedBookReader::~PublishedBookReader() {
    for (auto& [host, job] : fJobs) {
        // Cleared so that no later message calls into the destroyed reader; the worker's own
        // reference keeps the job's memory valid.
        job->owner = nullptr;
        job->stopped = true;
        CPortComm::ReleaseCommPort(job->port);
    }
}

bool PublishedBookReader::Read(const std::string& host, const std::string& address, std::uint16_t port) {
    if (IsReading(host)) return false;
    auto job = std::make_shared<SJob>();
    job->owner = this;
    job->read.host = host;
    job->read.address = address;
    job->read.port = port;
    const std::string portName = UniquePortName();
    job->port = CPortComm::CreateCommPort(job.get(), plat::UString::Lit(portName), &SJob::Receive);
    // Nothing is registered yet, so the host stays free for another try.
    if (!job->port) return false;
    job->SetPortName(plat::UString::Lit(portName));
    fJobs[host] = job;
    // The worker keeps its job alive; it touches nothing of the window's.
    std::thread([job, address, port, wait = fWaitSeconds] {
        SPublishedBookRead read = GetABFromServer(address, port, nullptr, wait);
        {
            // Locked only for the move, not for the network wait, and released before the end
            // message because Finished takes the same lock.
            std::lock_guard lock(job->guard);
            job->read.read = std::move(read);
        }
        job->ForwardEotMsg();
    }).detach();
    return true;
}

void PublishedBookReader::Finished(SJob& job) {
    const auto found = fJobs.find(job.read.host);
    // Compares the job itself, not just the host name, so a job can only remove its own entry.
    if (found == fJobs.end() || found->second.get() != &job) return;
    const std::shared_ptr<SJob> kept = found->second;
    fJobs.erase(found);
    kept->owner = nullptr;
    CPortComm::ReleaseCommPort(kept->port);
    SRead read;
    {
        std::lock_guard lock(kept->guard);
        read = std::move(kept->read);
    }
    // Called last, with the host already out of the map, so the callback can start a new Read for
    // it.
    if (fDone) fDone(std::move(read));
}
