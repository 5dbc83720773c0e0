// Times the transfer queue's window on a large batch, offscreen: 10,000
// rows handed over in one list (as a pane hands over 10,000 selected files)
// until the window has painted them, the memory that took, and what one
// progress message costs with the window showing (the message handled and
// its row repainted). Prints the figures against the goals (1 s, 200 MB,
// 1 ms). The rows' tasks are the program's own: one of them connects to a
// server that never answers, the others wait.
//
//   bench_queue_window [ROWS]
#include <QApplication>
#include <QFont>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/NClientManager.h"
#include "seams/ClientFactory.h"
#include "seams/FakeDesktopSignals.h"
#include "seams/FakeSettings.h"
#include "seams/QtScheduler.h"
#include "seams/Strings.h"
#include "core/PortComm.h"
#include "core/ServerInfo.h"
#include "core/XFileInfo.h"
#include "engine/FtpClient.h"
#include "engine/FtpSession.h"
#include "platform/qt/MainRunLoopBridge.h"
#include "queue/NMTM.h"
#include "queue/QueueFace.h"
#include "queue/ui/NMTMWindow.h"

namespace {

constexpr int kDefaultRows = 10000;
constexpr int kMessages = 2000;
constexpr int kRowsInSight = 20;
constexpr double kShowGoalSeconds = 1.0;
constexpr double kMemoryGoalMiB = 200;
constexpr double kMessageGoalMillis = 1.0;

class PlainFactory final : public seams::ClientFactory {
public:
    std::shared_ptr<ZIziClient> makeClient(std::int16_t) override { return std::make_shared<CFtpSession>(); }
};

class QuietFace final : public QueueFace {
public:
    bool windowVisible() const override { return true; }
    bool panelHasSheet() const override { return false; }
    void showPanel(bool) override {}
    void ask(const seams::SheetRequest&, seams::SheetContinuation then) override { then(seams::SheetAnswer{}); }
    void setBadge(const QString&) override {}
    void showStatusIcon(int) override {}
};

// The resident memory of this process, in MiB.
double ResidentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// A port on which connections are taken (by the kernel) and never answered.
int SilentPort(int* fd) {
    *fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (*fd < 0 || ::bind(*fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(*fd, 8) != 0 ||
        ::getsockname(*fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

CFileInfoList Files(int count) {
    CFileInfoList list;
    auto* header = new FileInfoClass();
    header->name = "/pub/batch";
    header->attributes = 0x04;
    header->size = 2;
    list.Add(header);
    char name[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "file-%05d.bin", i);
        list.Add(new FileInfoClass(name, 4096 + std::uint64_t(i), 0, static_cast<const plat::UTCDateTime*>(nullptr),
                                   nullptr, nullptr, "-rw-r--r--"));
    }
    return list;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRows;
    plat::MainRunLoopBridge bridge;
    // A server that takes the connection and never greets: the running row stays connecting.
    int silent = -1;
    CServerInfo record;
    record.addr = ("127.0.0.1:" + std::to_string(SilentPort(&silent))).c_str();
    record.user = "bench";
    record.pass = "bench";

    seams::QtScheduler scheduler;
    seams::FakeSettings settings;
    seams::TableStrings strings;
    seams::FakeNotifications notifications;
    PlainFactory factory;
    NClientManager pool(scheduler, factory);
    QuietFace face;
    NMTM queue(NMTM::Services{scheduler, settings, strings, notifications, pool, face});
    NMTMWindow window(queue, settings, strings);
    window.resize(1280, 800);
    window.show();
    QCoreApplication::processEvents();
    const CFileInfoList list = Files(rows);
    const double before = ResidentMiB();

    const auto start = std::chrono::steady_clock::now();
    queue.AddTasks(0, &list, &record, QStringLiteral("/pub/batch"), QStringLiteral("/tmp"));
    window.repaint();
    QCoreApplication::processEvents();
    const double shown = Seconds(start);
    const double memory = ResidentMiB() - before;

    // Progress messages, half to rows in sight and half to rows all over the
    // queue, each handled and painted.
    std::vector<double> costs;
    costs.reserve(kMessages);
    for (int i = 0; i < kMessages; ++i) {
        const int index = i % 2 ? (i * 7919) % rows : (i / 2) % std::min(rows, kRowsInSight);
        NMTMRow& row = *queue.Rows()[std::size_t(index)];
        const std::uint32_t percent = std::uint32_t(i % 100);
        const plat::Data word = PortPayload::Words((30u << 16) | (percent << 8) | percent, 250000);
        const auto sent = std::chrono::steady_clock::now();
        queue.FtpTask_Progress(&word, *row.Task(), kMsgProgressRate);
        QCoreApplication::processEvents();
        costs.push_back(Seconds(sent) * 1000);
    }
    std::sort(costs.begin(), costs.end());
    double sum = 0;
    for (double cost : costs) sum += cost;

    std::printf("%d rows shown in %.3f s (goal %.1f s), %.1f MiB more (goal %.0f MB)\n", rows, shown, kShowGoalSeconds,
                memory, kMemoryGoalMiB);
    std::printf("a progress message: mean %.3f ms, median %.3f ms, 99th %.3f ms (goal %.1f ms)\n", sum / kMessages,
                costs[costs.size() / 2], costs[costs.size() * 99 / 100], kMessageGoalMillis);
    const bool met = shown < kShowGoalSeconds && memory < kMemoryGoalMiB && sum / kMessages < kMessageGoalMillis;
    queue.StopAll();
    ::close(silent);
    return met ? 0 : 1;
}
