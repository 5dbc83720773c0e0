#include "enginectl/CtlSegGet.h"

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "enginectl/CtlGet.h"
#include "enginectl/CtlOptions.h"
#include "enginectl/CtlSession.h"
#include "transfer/FTPSegments.h"

namespace enginectl {
namespace {

std::optional<std::uint64_t> ReadCount(const std::string& text) {
    if (text.empty() || text[0] == '-') return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || !end || *end != '\0') return std::nullopt;
    return value;
}

}  // namespace

bool ParseSegGetArguments(const std::vector<std::string>& args, SSegGetArguments* out, std::string* error) {
    std::vector<std::string> plain;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg != "--segments" && arg != "--min-segment") {
            plain.push_back(arg);
            continue;
        }
        const std::optional<std::uint64_t> value = i + 1 < args.size() ? ReadCount(args[i + 1]) : std::nullopt;
        ++i;
        if (arg == "--segments") {
            if (!value || *value < 1 || *value > segmentparts::kMaxSegments) {
                *error = "--segments takes a number from 1 to 4";
                return false;
            }
            out->segments = static_cast<int>(*value);
        } else {
            if (!value) {
                *error = "--min-segment takes a number of bytes";
                return false;
            }
            out->minSegment = *value;
        }
    }
    if (plain.size() != 2) {
        *error = "segget takes REMOTE LOCALDIR";
        return false;
    }
    out->remote = plain[0];
    out->localFolder = plain[1];
    return true;
}

int SegGet(CEngineSession& session, const SSegGetArguments& arguments) {
    auto coordinator = std::make_shared<FTPSegments>();
    FTPSegments::SOptions options = coordinator->Options();
    if (arguments.segments) options.maxSegments = *arguments.segments;
    if (arguments.minSegment) options.minSegmentSize = *arguments.minSegment;
    coordinator->SetOptions(options);
    ZIziClient& client = session.Client();
    client.SetSegmentCoordinator(coordinator);
    // The segments' own dialogue shows only at this level.
    client.SetSendToTranscript(kTraceWithSegments);
    const int status = GetItems(session, {arguments.remote}, arguments.localFolder);
    client.SetSendToTranscript(kTraceAll);
    client.SetSegmentCoordinator(nullptr);
    return status;
}

}  // namespace enginectl
