#include "browser/LocalFolderReads.h"

#include <QMetaObject>
#include <QThreadPool>

#include "core/XFileInfo.h"

namespace browser {

namespace {

// Folder reads get threads of their own, never the shared pool's: a read
// that hangs on a network mount must not hold up the reads after it, and the
// shared pool has only as many threads as the machine has cores. Never
// destroyed, so a read still hanging at the end cannot hold up the exit.
constexpr int kMostFolderReadsAtOnce = 64;

QThreadPool& FolderReadThreads() {
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(kMostFolderReadsAtOnce);
        return made;
    }();
    return *pool;
}

}  // namespace

LocalFolderReads::LocalFolderReads(QObject& receiver) : fMailbox(std::make_shared<Mailbox>()) {
    fMailbox->receiver = &receiver;
}

LocalFolderReads::~LocalFolderReads() {
    // A worker that has its listing now finds no one to hand it to; one
    // handed already is dropped with the receiver's posted events.
    std::lock_guard<std::mutex> lock(fMailbox->mutex);
    fMailbox->receiver = nullptr;
}

void LocalFolderReads::Read(const std::string& folder, const SLocalListingOptions& options, Done done) {
    FolderReadThreads().start([mailbox = fMailbox, reader = fReader, folder, options, warmEntries = fWarmWatchEntries,
                                          done = std::move(done)] {
        auto read = std::make_shared<SLocalFolderRead>(reader(folder, options));
        if (!folder.empty() && read->listing->GetCount() >= warmEntries) {
            // The entries just read are in the kernel's memory: a first watch marks each of them.
            std::lock_guard<std::mutex> warm(mailbox->warmMutex);
            (void)mailbox->warmer.Hold(folder);
        }
        std::lock_guard<std::mutex> lock(mailbox->mutex);
        if (!mailbox->receiver) return;
        QMetaObject::invokeMethod(
            mailbox->receiver, [read, done] { done(*read); }, Qt::QueuedConnection);
    });
}

void LocalFolderReads::Ask(Look look) {
    FolderReadThreads().start([mailbox = fMailbox, look = std::move(look)] {
        std::function<void()> handOver = look();
        std::lock_guard<std::mutex> lock(mailbox->mutex);
        if (!mailbox->receiver) return;
        QMetaObject::invokeMethod(mailbox->receiver, std::move(handOver), Qt::QueuedConnection);
    });
}

void LocalFolderReads::AskInOrder(Look look) {
    const std::uint64_t number = fInOrder->asked++;
    Ask([order = fInOrder, number, look = std::move(look)]() -> std::function<void()> {
        std::function<void()> handOver = look();
        return [order, number, handOver = std::move(handOver)]() mutable {
            order->waiting[number] = std::move(handOver);
            for (auto next = order->waiting.find(order->handedOver); next != order->waiting.end();
                 next = order->waiting.find(order->handedOver)) {
                const std::function<void()> run = std::move(next->second);
                order->waiting.erase(next);
                ++order->handedOver;
                if (run) run();
            }
        };
    });
}

}  // namespace browser
