// The local copier against the clock, for bench/localcopy.sh.
//
//   bench_localcopy make-tree FOLDER FILES BIG_MIB
//       makes FOLDER/tree: FILES small files (100 to 8,000 bytes, in folders
//       of 100, some with a user attribute) and big.bin of BIG_MIB MiB
//   bench_localcopy copy SOURCE DESTINATION_FOLDER
//       copies SOURCE into the folder the way a pane does (the copier's
//       messages go to a port on this thread's run loop, as to a window),
//       prints the wall time in seconds and exits 1 when a question came or
//       the run did not end
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/PortComm.h"
#include "platform/RunLoop.h"
#include "transfer/local/LocalCopier.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFilesPerFolder = 100;
constexpr std::size_t kSmallestFile = 100;
constexpr std::size_t kLargestFile = 8000;
constexpr int kAttributeEvery = 10;  // one small file in this many carries a user attribute
constexpr std::size_t kWriteBlock = 1u << 20;
constexpr double kRunLimitSeconds = 3600;

// A single write may take fewer bytes than asked, so the loop moves on by what was taken until
// nothing is left. A return of 0 or less counts as failure, and a size of 0 succeeds without any
// call.
bool WriteAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t wrote = write(fd, bytes, size);
        if (wrote <= 0) return false;
        bytes += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return true;
}

// O_EXCL makes an existing file a failure instead of overwriting it. The close stands first in the
// result so that the descriptor is closed even after a failed write, and its own error counts
// because a file system may report a late write error only there.
bool WriteFile(const std::string& path, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = WriteAll(fd, bytes.data(), bytes.size());
    return close(fd) == 0 && written;
}

int MakeTree(const std::string& folder, int files, long bigMib) {
    const std::string root = folder + "/tree";
    // The fixed seed gives the same sizes and bytes for the same arguments on every run with the
    // same standard library, so timings of different runs compare.
    std::mt19937_64 random(12345);
    std::uniform_int_distribution<std::size_t> sizes(kSmallestFile, kLargestFile);
    // mkdir fails on a folder that exists and makes no parents: FOLDER must be there already,
    // without a tree in it.
    if (mkdir(root.c_str(), 0755) != 0 || mkdir((root + "/small").c_str(), 0755) != 0) {
        std::perror("bench_localcopy: mkdir");
        return 1;
    }
    std::string sub;
    for (int n = 0; n < files; ++n) {
        // File 0 opens d0 before sub is first used, and file 100 opens d1; file 250 thus becomes
        // small/d2/f250.
        if (n % kFilesPerFolder == 0) {
            sub = root + "/small/d" + std::to_string(n / kFilesPerFolder);
            if (mkdir(sub.c_str(), 0755) != 0) return 1;
        }
        std::string bytes(sizes(random), '\0');
        for (char& byte : bytes) byte = static_cast<char>(random());
        const std::string path = sub + "/f" + std::to_string(n);
        if (!WriteFile(path, bytes)) {
            std::perror("bench_localcopy: write");
            return 1;
        }
        // Files 0, 10, 20 and so on get the attribute, ten in each full folder. A file system that
        // refuses user attributes ends the run here.
        if (n % kAttributeEvery == 0) {
            const std::string value = "note " + std::to_string(n);
            if (setxattr(path.c_str(), "user.note", value.data(), value.size(), 0) != 0) {
                std::perror("bench_localcopy: setxattr");
                return 1;
            }
        }
    }
    const int fd = open((root + "/big.bin").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return 1;
    std::vector<char> block(kWriteBlock);
    for (long mib = 0; mib < bigMib; ++mib) {
        // The block size must stay a multiple of 8, or the last copy would run past its end; 1 MiB
        // takes 131,072 draws. Refilling for each MiB keeps the blocks from repeating.
        for (std::size_t i = 0; i < block.size(); i += sizeof(std::uint64_t)) {
            const std::uint64_t value = random();
            std::copy_n(reinterpret_cast<const char*>(&value), sizeof value, block.data() + i);
        }
        if (!WriteAll(fd, block.data(), block.size())) return 1;
    }
    return close(fd) == 0 ? 0 : 1;
}

// Receive writes these while Copy runs the loop and waits for ended.
struct SReceiver {
    bool ended = false;
    int questions = 0;
};

void Receive(plat::LocalPort&, std::int32_t id, const plat::Data* payload, void* info) {
    auto* receiver = static_cast<SReceiver*>(CPortComm::GetDestObject(info));
    if (!receiver) return;
    if (id == kMsgEndOfJob) receiver->ended = true;
    if (id != kMsgQuestion) return;
    // Counted before the payload is read, so that even an unreadable question fails the run.
    ++receiver->questions;
    CPortComm* sender = nullptr;
    void* request = nullptr;
    std::uint32_t number = CPortComm::kNoQuestion;
    // A fresh destination asks nothing: any question is a failed run.
    if (PortPayload::ReadQuestion(payload, &sender, &request, &number)) sender->Signal(kAnswerCancel, 0, nullptr, number);
}

int Copy(const std::string& source, const std::string& destination) {
    SReceiver receiver;
    // The port and the copier must share this name for the messages to arrive; the process id
    // keeps benches running side by side apart.
    const plat::UString portName = plat::UString::Lit("bench-localcopy." + std::to_string(getpid()));
    CPortComm::PortRef port = CPortComm::CreateCommPort(&receiver, portName, &Receive);
    auto copier = std::make_shared<CLocalCopier>();
    copier->SetPortName(portName);
    CFileInfoList items;
    if (!CLocalCopier::AddItem(items, source)) {
        std::fprintf(stderr, "bench_localcopy: cannot read %s\n", source.c_str());
        return 1;
    }
    const plat::FSSpec folder{1, destination};
    const auto start = Clock::now();
    if (!copier->MoveOrCopy(items, &folder, false)) return 1;
    // The result can be dropped, since ended still tells below whether the job finished or the
    // limit passed.
    plat::RunLoop::Current().RunUntil([&] { return receiver.ended; }, kRunLimitSeconds);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    copier->Release();
    CPortComm::ReleaseCommPort(port);
    // Printed for failed runs too, so a caller must check the exit status before using the time.
    std::printf("%.3f\n", seconds);
    if (!receiver.ended || receiver.questions != 0) {
        std::fprintf(stderr, "bench_localcopy: %s, %d questions\n", receiver.ended ? "ended" : "did not end",
                     receiver.questions);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    // The count includes the program name and the mode. Text that is no number reads as 0, which
    // makes no small files or an empty big.bin.
    if (mode == "make-tree" && argc == 5) return MakeTree(argv[2], std::atoi(argv[3]), std::atol(argv[4]));
    if (mode == "copy" && argc == 4) return Copy(argv[2], argv[3]);
    std::fprintf(stderr, "usage: bench_localcopy make-tree FOLDER FILES BIG_MIB | copy SOURCE DESTINATION_FOLDER\n");
    return 2;
}
