#include "protocols/s3/S3Checksum.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace s3 {

namespace {

constexpr std::size_t kMd5HexDigits = 32;
// Bytes handed to the hashing thread at a time, and how many such batches may
// wait for it: a lock per batch, and at most this much held while the hash
// catches up.
constexpr std::size_t kBatchBytes = 256 * 1024;
constexpr std::size_t kWaitingBatches = 8;

using Batch = std::vector<char>;

}  // namespace

struct CMd5::SHasher {
    SHasher() : context(EVP_MD_CTX_new()) {}
    ~SHasher() {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            ending = true;
        }
        changed.notify_all();
        if (thread.joinable()) thread.join();
        EVP_MD_CTX_free(context);
    }

    // While a batch waits or is hashed the context is the thread's; the
    // caller touches it only once all are done (Drained), or with no thread.
    void Update(const Batch& batch) {
        if (!failed && !batch.empty() && EVP_DigestUpdate(context, batch.data(), batch.size()) != 1) failed = true;
    }

    void Run() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return ending || !waiting.empty(); });
            if (ending) return;
            Batch batch = std::move(waiting.front());
            waiting.pop_front();
            busy = true;
            lock.unlock();
            Update(batch);
            batch.clear();
            lock.lock();
            busy = false;
            spare.push_back(std::move(batch));
            changed.notify_all();
        }
    }

    Batch TakeSpare() {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (!spare.empty()) {
                Batch batch = std::move(spare.back());
                spare.pop_back();
                return batch;
            }
        }
        Batch batch;
        batch.reserve(kBatchBytes);
        return batch;
    }

    bool StartThread() {
        if (thread.joinable()) return true;
        try {
            thread = std::thread([this] { Run(); });
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    }

    // The full batch goes to the thread (or is hashed here when none can run).
    void Hand() {
        if (!StartThread()) {
            Update(filling);
            filling.clear();
            return;
        }
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [this] { return waiting.size() < kWaitingBatches; });
            waiting.push_back(std::move(filling));
        }
        changed.notify_all();
        filling = Batch();
    }

    // Everything added is in the context once this returns.
    void Drain() {
        if (thread.joinable()) {
            if (!filling.empty()) Hand();
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [this] { return waiting.empty() && !busy; });
        }
        // A short object never starts the thread: its bytes are hashed here.
        Update(filling);
        filling.clear();
    }

    void Restart() {
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [this] { return !busy; });
            // Batches not hashed yet are dropped with the hash they belonged to.
            while (!waiting.empty()) {
                waiting.front().clear();
                spare.push_back(std::move(waiting.front()));
                waiting.pop_front();
            }
        }
        filling.clear();
        failed = !context || EVP_DigestInit_ex(context, EVP_md5(), nullptr) != 1;
    }

    EVP_MD_CTX* context;
    bool failed = false;
    Batch filling;  // the caller's batch, not yet handed over
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Batch> waiting;
    std::vector<Batch> spare;
    bool busy = false;
    bool ending = false;
    std::thread thread;  // started by the first full batch
};

CMd5::CMd5() : fHasher(std::make_unique<SHasher>()) { Reset(); }

CMd5::~CMd5() = default;

void CMd5::Reset() { fHasher->Restart(); }

void CMd5::Add(const char* bytes, std::size_t count) {
    SHasher& h = *fHasher;
    while (count > 0) {
        if (h.filling.capacity() < kBatchBytes) h.filling = h.TakeSpare();
        const std::size_t room = kBatchBytes - h.filling.size();
        const std::size_t taken = std::min(room, count);
        h.filling.insert(h.filling.end(), bytes, bytes + taken);
        bytes += taken;
        count -= taken;
        if (h.filling.size() == kBatchBytes) h.Hand();
    }
}

std::string CMd5::Hex() {
    SHasher& h = *fHasher;
    h.Drain();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool made = !h.failed && EVP_DigestFinal_ex(h.context, digest, &length) == 1;
    Reset();
    if (!made) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

std::string ETagDigest(const std::string& eTag) {
    std::string text = eTag;
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    if (text.size() != kMd5HexDigits) return {};
    for (char& c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

}  // namespace s3
