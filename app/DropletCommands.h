// The four commands a droplet sends the running program over its event
// socket: upload what was dropped, show the droplet's folder, download items,
// and the version of the droplet interface. Each carries its arguments as
// keyed parameters; which keys are present decides how the server is found.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/AppEvent.h"

namespace dropletcmd {

inline constexpr std::uint32_t kClass = FourCC("Drop");
inline constexpr std::uint32_t kUpload = FourCC("upld");
inline constexpr std::uint32_t kBrowse = FourCC("brws");
inline constexpr std::uint32_t kDownload = FourCC("down");
inline constexpr std::uint32_t kVersion = FourCC("vers");

// "Elements", "Folder" (upload into / download into), "folder" (to show),
// "index", "host", "bookmark".
inline constexpr std::uint32_t kElementsKey = FourCC("Elem");
inline constexpr std::uint32_t kFolderKey = FourCC("Fldr");
inline constexpr std::uint32_t kShowFolderKey = FourCC("fldr");
inline constexpr std::uint32_t kIndexKey = FourCC("indx");
inline constexpr std::uint32_t kHostKey = FourCC("host");
inline constexpr std::uint32_t kBookmarkKey = FourCC("bkmk");

inline constexpr std::size_t kMaxTextBytes = 4096;
// The interface's version, as the version command answers it.
inline constexpr double kInterfaceVersion = 2.0;

struct Arguments {
    std::optional<std::vector<std::string>> elements;
    std::optional<std::string> folder;      // "Folder"
    std::optional<std::string> showFolder;  // "folder"
    std::optional<std::string> index;
    std::optional<std::string> host;
    std::optional<std::string> bookmark;
};

// Nothing when the event carries no parameters at all.
std::optional<Arguments> ReadArguments(const appevent::Event& event);
appevent::Event MakeEvent(std::uint32_t id, const Arguments& arguments);

// The case of a command's arguments: -1 none; 0 index ("index" with "host"
// or "bookmark"); 1 host URL; 2 address-book server by name; 3 argument list.
int AnalizeRecivedCommand(const Arguments* arguments);

// The version command's answer: the text "2.0" as its direct parameter.
appevent::Event VersionReply();
std::string VersionText();

// The argument list of case 3 stands for an absent value with this text.
inline constexpr const char* kNoValue = "_kwel_noval_";

}  // namespace dropletcmd
