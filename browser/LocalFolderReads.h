// Reads of local folders for a pane on a worker thread, so a slow or network
// folder never holds up the window: each result comes back on the main
// thread, and only while the pane that asked still exists.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "browser/LocalListing.h"
#include "platform/InotifyWatcher.h"

namespace browser {

class LocalFolderReads {
public:
    using Done = std::function<void(const SLocalFolderRead& read)>;
    // What reads a folder on the worker; tests put in one they can hold up.
    using Reader = std::function<SLocalFolderRead(const std::string& folder, const SLocalListingOptions& options)>;

    // Results are handed to `receiver`'s thread; they stop when this goes.
    explicit LocalFolderReads(QObject& receiver);
    ~LocalFolderReads();
    LocalFolderReads(const LocalFolderReads&) = delete;
    LocalFolderReads& operator=(const LocalFolderReads&) = delete;

    // Lists `folder` on a worker; `done` runs on the receiver's thread.
    void Read(const std::string& folder, const SLocalListingOptions& options, Done done);
    void SetReader(Reader reader) { fReader = std::move(reader); }
    // A short look at the disk (a stat) on a worker: `look` runs there and
    // the hand-over it returns runs on the receiver's thread.
    using Look = std::function<std::function<void()>()>;
    void Ask(Look look);
    // As Ask, but the hand-overs run in the order the looks were asked: one
    // that comes early waits for those asked before it.
    void AskInOrder(Look look);
    // A folder read of this many entries or more gets its watch prepared on the worker: the
    // window's own watch on it is then quick.
    static constexpr int kWarmWatchEntries = 20000;
    void SetWarmWatchEntries(int entries) { fWarmWatchEntries = entries; }

private:
    // What a worker reaches of the receiver: null once it is gone.
    struct Mailbox {
        std::mutex mutex;
        QObject* receiver = nullptr;
        // The last large folder's prepared watch; workers alone take this lock.
        std::mutex warmMutex;
        plat::WatchWarmer warmer;
    };
    std::shared_ptr<Mailbox> fMailbox;
    // The hand-overs of AskInOrder that came before an earlier one's; the receiver's thread alone
    // touches it, also after this went.
    struct InOrder {
        std::uint64_t asked = 0;
        std::uint64_t handedOver = 0;
        std::map<std::uint64_t, std::function<void()>> waiting;
    };
    std::shared_ptr<InOrder> fInOrder = std::make_shared<InOrder>();
    Reader fReader = &ReadLocalFolder;
    int fWarmWatchEntries = kWarmWatchEntries;
};

}  // namespace browser
