// Saving a drag into the folder it was dropped in: the desktop's direct-save
// drop, where the file manager names the place and the program writes the
// files there itself. The drag offers one name; after the drop the file
// manager's answer holds the file's URL, whose folder takes every item.
#pragma once

#include <QString>

#include <optional>

namespace seams {

class DirectSave {
public:
    // The drag format a file manager asks for to take a direct save.
    static constexpr const char* kFormat = "XdndDirectSave0";
    // What the program answers when asked for that format.
    static constexpr const char* kStarted = "S";
    static constexpr const char* kFailed = "F";

    virtual ~DirectSave() = default;
    // While a drag runs: offers `fileName` as the name the drop is to save; false where the
    // desktop has no such drops.
    virtual bool Offer(const QString& fileName) = 0;
    // After the drop, the URL the file manager chose for the file; none when it gave none.
    virtual std::optional<QString> Chosen() = 0;
};

// The local folder of a direct save's answer: the URL's folder when it is a
// file URL of this machine; none for anything else (another host, a relative
// or an empty path).
std::optional<QString> DirectSaveFolder(const QString& url, const QString& hostName);

}  // namespace seams
