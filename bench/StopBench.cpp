// How long a stop takes to end a command that waits on a silent server, for
// bench/stop.sh. A local listener accepts connections and never says a word;
// each run connects to it (the command then waits for the greeting), lets a
// random part of a socket wait pass, asks the command to stop and measures
// the time from the stop request to the end-of-command message. Prints each
// run's figure, then the median and the maximum; exits 1 when a run did not
// end or ended with another error than a stop during the greeting gives
// (the connection is closed: FtpClosedErr).
//
//   bench_stop [RUNS]     (default 50)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/CmdParam.h"
#include "core/PortComm.h"
#include "engine/FtpClient.h"
#include "engine/FtpSession.h"
#include "engine/FtpTypes.h"
#include "platform/RunLoop.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultRuns = 50;
// The stop lands at a random point of one socket wait, as it would for a user.
constexpr double kLongestDelaySeconds = kSocketTimeout;
constexpr double kAcceptWaitSeconds = 5.0;
constexpr double kEndWaitSeconds = 10.0;
constexpr int kListenerPollMillis = 50;

// Accepts every connection and keeps it open without a reply.
class SilentServer {
public:
    SilentServer() {
        fListener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fListener < 0 || bind(fListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(fListener, 8) != 0 ||
            getsockname(fListener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            std::perror("bench_stop: listener");
            std::exit(1);
        }
        fPort = ntohs(address.sin_port);
        fThread = std::thread([this] { Serve(); });
    }
    ~SilentServer() {
        fDone = true;
        fThread.join();
        for (int held : fHeld) close(held);
        close(fListener);
    }
    unsigned short Port() const { return fPort; }
    int Accepted() const { return fAccepted.load(); }

private:
    void Serve() {
        while (!fDone.load()) {
            pollfd watched{fListener, POLLIN, 0};
            if (poll(&watched, 1, kListenerPollMillis) <= 0) continue;
            const int accepted = accept(fListener, nullptr, nullptr);
            if (accepted < 0) continue;
            fHeld.push_back(accepted);
            ++fAccepted;
        }
    }

    int fListener = -1;
    unsigned short fPort = 0;
    std::atomic<bool> fDone{false};
    std::atomic<int> fAccepted{0};
    std::vector<int> fHeld;
    std::thread fThread;
};

// The window's side: the end-of-command message and when it came.
struct EndWatcher {
    bool ended = false;
    Clock::time_point at;

    static void Receive(plat::LocalPort&, std::int32_t id, const plat::Data*, void* info) {
        auto* self = static_cast<EndWatcher*>(CPortComm::GetDestObject(info));
        if (self && id == kMsgEndOfJob) {
            self->ended = true;
            self->at = Clock::now();
        }
    }
};

double Milliseconds(Clock::duration span) { return std::chrono::duration<double, std::milli>(span).count(); }

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : kDefaultRuns;
    if (runs < 1) {
        std::fprintf(stderr, "usage: bench_stop [RUNS]\n");
        return 2;
    }
    SilentServer server;
    EndWatcher watcher;
    const plat::UString portName = plat::UString::Lit("bench.stop." + std::to_string(getpid()));
    CPortComm::PortRef port = CPortComm::CreateCommPort(&watcher, portName, &EndWatcher::Receive);
    auto client = std::make_shared<CFtpSession>();
    client->SetPortName(portName);
    plat::RunLoop& loop = plat::RunLoop::Current();

    const std::string address = "127.0.0.1:" + std::to_string(server.Port());
    std::mt19937 random(14);  // the same delays in every run of the program
    std::uniform_real_distribution<double> delay(0.0, kLongestDelaySeconds);
    std::vector<double> figures;
    int failures = 0;
    for (int run = 1; run <= runs; ++run) {
        const int acceptedBefore = server.Accepted();
        CCmdParam connect(address.c_str(), "");
        watcher.ended = false;
        if (!client->DoCommand(cmdConnect, &connect)) {
            std::fprintf(stderr, "run %d: the engine refused the command\n", run);
            return 1;
        }
        if (!loop.RunUntil([&] { return server.Accepted() > acceptedBefore; }, kAcceptWaitSeconds)) {
            std::fprintf(stderr, "run %d: the engine did not connect\n", run);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(delay(random)));
        const Clock::time_point stopped = Clock::now();
        (void)client->AbortTransmission();  // always true; the end message is what counts
        if (!loop.RunUntil([&] { return watcher.ended; }, kEndWaitSeconds)) {
            std::fprintf(stderr, "run %d: no end message within %.0f s of the stop\n", run, kEndWaitSeconds);
            return 1;
        }
        const double figure = Milliseconds(watcher.at - stopped);
        figures.push_back(figure);
        const bool stoppedAsAsked = client->fError == FtpClosedErr;
        if (!stoppedAsAsked) ++failures;
        if (stoppedAsAsked)
            std::printf("run %2d  %7.1f ms\n", run, figure);
        else
            std::printf("run %2d  %7.1f ms  (ended with error %d, not the stop's)\n", run, figure,
                        static_cast<int>(client->fError));
        std::fflush(stdout);
        while (!client->CommandFinished()) loop.RunFor(0.001);
    }
    client.reset();
    CPortComm::ReleaseCommPort(port);

    std::sort(figures.begin(), figures.end());
    const std::size_t n = figures.size();
    const double median = n % 2 ? figures[n / 2] : (figures[n / 2 - 1] + figures[n / 2]) / 2;
    std::printf("stop to end message over %zu runs: median %.1f ms, max %.1f ms\n", n, median, figures.back());
    return failures == 0 ? 0 : 1;
}
