// One copy out of an archive through the archive object, timed: the members
// streamed through the archive location ("location") or extracted by the
// program itself ("program"), into an empty folder. Prints the seconds and
// whether the job failed; the script beside it runs unzip or tar as the peer.
//
//   bench_archivecopy location|program ARCHIVE FOLDER MEMBER...
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/PortComm.h"
#include "platform/RunLoop.h"
#include "tools/NZIP.h"
#include "tools/ZipNames.h"

namespace {

constexpr double kLongestJobSeconds = 3600;

class CBenchOwner final : public ZipOwner {
public:
    NZIP* zip = nullptr;
    bool ended = false;
    void EngineEnded(CPortComm*) override { ended = true; }
    // Only a failure asks here (nothing exists in the folder): its notice is answered.
    void EngineQuestion(CPortComm& sender, void*, std::uint32_t number) override {
        std::fprintf(stderr, "question %d\n", zip->QuestionCode());
        sender.Signal(kAnswerYes, 0, nullptr, number);
    }
    void ZipJobStarting(EZipIcon, bool) override {}
    std::optional<std::string> FileSelAfterRemoving() override { return std::nullopt; }
    void ClearTimeStrings() override {}
    bool WarnExisting() override { return false; }
};

bool RunJob(CBenchOwner& owner) {
    owner.ended = false;
    return plat::RunLoop::Current().RunUntil([&] { return owner.ended; }, kLongestJobSeconds);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s location|program ARCHIVE FOLDER MEMBER...\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const std::string archive = argv[2];
    const std::string folder = argv[3];
    const std::string list = folder + "/../bench-archivecopy.list";
    {
        std::ofstream out(list, std::ios::trunc);
        for (int i = 4; i < argc; ++i) out << argv[i] << '\n';
    }
    CBenchOwner owner;
    NZIP zip(owner);
    owner.zip = &zip;
    zip.SetFile(&archive, plat::FSSpec{1, archive});
    zip.GetListingForFolder(nullptr, nullptr);
    if (!RunJob(owner)) return 1;
    const auto start = std::chrono::steady_clock::now();
    if (mode == "location")
        zip.CopyOutFile(list, &folder, kZipActionExtractToFolder);
    else
        zip.UnpackFile(&list, &folder, kZipActionExtractToFolder);
    if (!RunJob(owner)) return 1;
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.3f%s\n", took.count(), zip.Failed() ? " failed" : "");
    std::remove(list.c_str());
    return zip.Failed() ? 1 : 0;
}
