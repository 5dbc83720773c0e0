#include "tools/DiscArguments.h"

namespace discarguments {

namespace {

// Read the user's start-up files never; tag the lines; report progress;
// stop at the first failure, and end with a non-zero code for a refusal.
std::vector<std::string> Start() {
    return {kProgram,      "-no_rc",   "-pkt_output", "on",  "-report_about", "UPDATE",
            "-abort_on",   "FAILURE",  "-return_with", "SORRY", "32"};
}

void Append(std::vector<std::string>& to, std::initializer_list<std::string> more) {
    to.insert(to.end(), more.begin(), more.end());
}

const char* OnOff(bool on) { return on ? "on" : "off"; }

}  // namespace

std::string ImageDrive(const std::string& path) { return kImageDrivePrefix + path; }

bool IsImageDrive(const std::string& drive) { return drive.rfind(kImageDrivePrefix, 0) == 0; }

std::vector<std::string> Devices() {
    std::vector<std::string> arguments = Start();
    Append(arguments, {"-devices"});
    return arguments;
}

std::vector<std::string> MediumInfo(const std::string& drive) {
    std::vector<std::string> arguments = Start();
    Append(arguments, {"-outdev", drive, "-toc", "-tell_media_space"});
    return arguments;
}

std::vector<std::string> Burn(const SBurnSetup& setup, const std::vector<SBurnItem>& items) {
    std::vector<std::string> arguments = Start();
    Append(arguments, {"-outdev", setup.drive, "-volid", setup.volumeName, "-rockridge", "on", "-joliet",
                       OnOff(setup.fileSystems & kFileSystemJoliet), "-hfsplus",
                       OnOff(setup.fileSystems & kFileSystemHFSPlus), "-dummy", OnOff(setup.testBurn), "-close",
                       OnOff(!setup.appendable)});
    // -map takes exactly two words: a name beginning with "-" is no option there.
    for (const SBurnItem& item : items) Append(arguments, {"-map", item.path, "/" + item.name});
    Append(arguments, {"-commit"});
    return arguments;
}

std::vector<std::string> Erase(const std::string& drive) {
    std::vector<std::string> arguments = Start();
    Append(arguments, {"-outdev", drive, "-blank", "as_needed"});
    return arguments;
}

}  // namespace discarguments
