/*
 * Turns the sync arguments into two folders and a set of options, then has the engine compare the
 * folders and carry out the result. The options go to the client first, then one command lists
 * both sides and leaves its counts as text, which is printed as the plan. The second command takes
 * no parameter, so it must follow the first on the same session. Bad arguments or a missing local
 * folder end the run before any command is sent.
 */
#include "enginectl/CtlSync.h"

#include <sys/stat.h>

#include <charconv>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "engine/FtpClient.h"
#include "enginectl/CtlOptions.h"
#include "enginectl/CtlSession.h"

namespace enginectl {
namespace {

using EDirection = SSynchroOptions::EDirection;

std::optional<EDirection> DirectionNamed(const std::string& name) {
    if (name == "up") return EDirection::kUpload;
    if (name == "down") return EDirection::kDownload;
    if (name == "both") return EDirection::kBoth;
    return std::nullopt;
}

// The local folder made absolute; empty with *error when it is no folder.
std::string LocalFolderPath(const std::string& given, std::string* error) {
    struct stat info {};
    // stat follows symbolic links, so a link to a folder is accepted as well.
    if (::stat(given.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *error = "sync: \"" + given + "\" is no local folder";
        return {};
    }
    std::error_code failed;
    // The path is tidied as text, without resolving links: "/tmp/a/./b/" becomes "/tmp/a/b/", and
    // the loop below then drops the last slash. The size check there keeps "/" itself from
    // becoming empty.
    std::string path = std::filesystem::absolute(given, failed).lexically_normal().string();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (failed) *error = "sync: no absolute path for \"" + given + "\"";
    return failed ? std::string() : path;
}

// Zones lie within this many minutes of UTC, so two of them within twice as many of each other.
constexpr int kListingOffsetLimitMinutes = 2 * 15 * 60;

std::optional<int> MinutesNamed(const std::string& text) {
    int minutes = 0;
    const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), minutes);
    // from_chars takes a minus sign but no plus sign or leading space, and it must use up the
    // whole text: "-90" passes, while "+90", "90m" and an empty text do not.
    if (failed != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (minutes < -kListingOffsetLimitMinutes || minutes > kListingOffsetLimitMinutes) return std::nullopt;
    return minutes;
}

}  // namespace

std::optional<SSyncArguments> ParseSyncArguments(const std::vector<std::string>& args, std::string* error) {
    std::vector<std::string> folders;
    EDirection direction = EDirection::kDownload;
    bool removeLone = false;
    bool sizeOnly = false;
    std::optional<int> offsetMinutes;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--delete") {
            removeLone = true;
        } else if (arg == "--size-only") {
            sizeOnly = true;
        } else if (arg == "--direction") {
            // A missing value and an unknown word both end up as nullopt, so one message serves
            // for both.
            const std::optional<EDirection> named = i + 1 < args.size() ? DirectionNamed(args[i + 1]) : std::nullopt;
            if (!named) {
                *error = "sync: --direction wants up, down or both";
                return std::nullopt;
            }
            direction = *named;
            ++i;
        } else if (arg == "--listing-offset") {
            // The next argument is taken as the value whatever it starts with, so "-60" is read as
            // minutes here.
            offsetMinutes = i + 1 < args.size() ? MinutesNamed(args[i + 1]) : std::nullopt;
            if (!offsetMinutes) {
                *error = "sync: --listing-offset wants the minutes the server's listed times run ahead (-1800 to 1800)";
                return std::nullopt;
            }
            ++i;
        } else if (arg.starts_with("--")) {
            *error = "sync: unknown option " + arg;
            return std::nullopt;
        } else {
            folders.push_back(arg);
        }
    }
    // Checked after the loop, so the order in which the two options were given does not matter.
    if (removeLone && direction == EDirection::kBoth) {
        // Both ways, what one side lacks is copied from the other: there is nothing alone to remove.
        *error = "sync: --delete cannot be used with --direction both (what one side lacks is copied to it)";
        return std::nullopt;
    }
    if (folders.size() != 2) {
        *error = "sync wants LOCALDIR REMOTEDIR";
        return std::nullopt;
    }
    SSyncArguments parsed;
    parsed.localFolder = folders[0];
    parsed.remoteFolder = folders[1];
    // For builds the whole option set from the direction, so the single settings below have to
    // come after it.
    parsed.options = SSynchroOptions::For(direction, removeLone);
    parsed.options.sizeOnly = sizeOnly;
    // Minutes become seconds: 90 gives 5400, and the limit of 1800 gives 108000. Without the
    // option, the value that For chose stays.
    if (offsetMinutes) parsed.options.listingOffsetSeconds = *offsetMinutes * 60;
    return parsed;
}

int SyncFolders(CEngineSession& session, const std::vector<std::string>& args) {
    std::string error;
    std::optional<SSyncArguments> parsed = ParseSyncArguments(args, &error);
    const std::string local = parsed ? LocalFolderPath(parsed->localFolder, &error) : std::string();
    // An empty path stands for either failure, bad arguments or a bad folder; the error text was
    // filled by whichever step failed.
    if (local.empty()) {
        std::cerr << "enginectl: " << error << "\n";
        return kExitUsage;
    }
    session.Client().SetSynchroOptions(parsed->options);
    // The local folder first, then the server's folder, as the window lists them.
    CFileInfoList list;
    auto* carrier = new FileInfoClass();
    const plat::FSRef ref{local};
    carrier->SetRef(&ref);
    list.Add(carrier);
    list.Add(new FileInfoClass(parsed->remoteFolder.c_str(), 0, kFileAttrFolder, static_cast<const FTIME_T*>(nullptr),
                               nullptr, nullptr, nullptr));
    if (const int status = session.Run(cmdSyncList, &list)) return status;
    // "BYTES FILES DOWNLOADS UPLOADS DELETIONS": the first two are what is fetched, the rest the plan.
    std::istringstream counts(session.Result().resultText.str());
    // Read as words, not numbers, since they are only printed; a count absent from the text prints
    // as nothing.
    std::string bytes, files, downloads, uploads, deletions;
    counts >> bytes >> files >> downloads >> uploads >> deletions;
    std::cout << "to download (bytes files): " << bytes << " " << files << "\n";
    std::cout << "plan (downloads uploads deletions): " << downloads << " " << uploads << " " << deletions << "\n";
    // Runs even if the plan shows only zeros, and its status becomes that of the whole sync.
    return session.Run(cmdSynchronize, nullptr);
}

}  // namespace enginectl
