// The local size pass against the clock, for bench/sizes.sh.
//
//   bench_sizes FOLDER
//       sizes FOLDER on the counter's worker thread, as Get Info does, and
//       prints the wall time in seconds, then the bytes, files and folders
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "transfer/local/LocalCounter.h"

namespace {

using Clock = std::chrono::steady_clock;

// How often the finished flag is read; short, so the figure is the walk's.
constexpr std::chrono::microseconds kPollInterval{200};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_sizes FOLDER\n");
        return 2;
    }
    auto counter = std::make_shared<CLocalCounter>();
    const auto start = Clock::now();
    if (!counter->CalculateSize(plat::FSSpec{1, argv[1]}, kSizeBothLogical)) {
        std::fprintf(stderr, "bench_sizes: the counter did not start\n");
        return 1;
    }
    while (!counter->IsFinished()) std::this_thread::sleep_for(kPollInterval);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (counter->Size() == CLocalCounter::kSizeUnknown) {
        std::fprintf(stderr, "bench_sizes: %s cannot be sized\n", argv[1]);
        return 1;
    }
    std::printf("%.3f %llu %u %u\n", seconds, static_cast<unsigned long long>(counter->Size()), counter->Files(),
                counter->Folders());
    return 0;
}
