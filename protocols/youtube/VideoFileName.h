// The local name a downloaded video is saved under: its title with ".mp4",
// unless the title ends with it already. The engine names the file by it and
// the window looks for the fetched copy by it.
#pragma once

#include <string>

namespace yt {

inline constexpr const char* kDownloadExtension = ".mp4";

inline std::string DownloadFileName(const std::string& title) {
    const std::string extension = kDownloadExtension;
    if (title.size() >= extension.size() && title.compare(title.size() - extension.size(), extension.size(), extension) == 0)
        return title;
    return title + extension;
}

}  // namespace yt
