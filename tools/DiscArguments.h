// The argument lists of the disc recorder program, xorriso. Every run reads
// no start-up files of the user's, prints its lines tagged by channel
// ("R:1: ", "I:1: "), reports progress and gives up on the first failure.
// A drive is a device ("/dev/sr0") or, written "stdio:PATH", an image file.
#pragma once

#include <string>
#include <vector>

namespace discarguments {

inline constexpr const char* kProgram = "xorriso";
// A drive that is an image file.
inline constexpr const char* kImageDrivePrefix = "stdio:";

// The root's file-system bits: 1 ISO 9660, 2 Joliet, 4 UDF, 8 HFS+.
inline constexpr unsigned kFileSystemISO = 1;
inline constexpr unsigned kFileSystemJoliet = 2;
inline constexpr unsigned kFileSystemUDF = 4;
inline constexpr unsigned kFileSystemHFSPlus = 8;
inline constexpr unsigned kAllFileSystems = 15;

struct SBurnItem {
    std::string path;  // a local file or folder
    std::string name;  // its name at the disc's top
};

struct SBurnSetup {
    std::string drive;
    std::string volumeName = "Disc";
    unsigned fileSystems = kAllFileSystems;
    bool testBurn = false;    // the drive goes through the motions without writing
    bool appendable = false;  // the medium stays open for a later session
};

// "stdio:" followed by the path.
std::string ImageDrive(const std::string& path);
bool IsImageDrive(const std::string& drive);

std::vector<std::string> Devices();
// The medium in the drive: its kind, state, blocks and the room left.
std::vector<std::string> MediumInfo(const std::string& drive);
// ISO 9660 with Rock Ridge always (xorriso writes no UDF); Joliet and HFS+
// by their bits. A name at the top is the item's own, never a pattern.
std::vector<std::string> Burn(const SBurnSetup& setup, const std::vector<SBurnItem>& items);
// Makes a used rewritable medium blank (an image file: its file system is
// made unreadable); a blank one is left as it is.
std::vector<std::string> Erase(const std::string& drive);

}  // namespace discarguments
