// One level of a walk down remote folders (sizes, downloads, removal,
// permissions, search). A server can list folders without end, or lead a
// folder back into one of its parents: each walk stops at a fixed depth and
// at a folder it is already inside, with a clear error, so no such tree can
// exhaust the stack or the memory.
#pragma once

#include <string>
#include <vector>

#include "core/XString.h"

class ZIziClient;

class CRemoteWalkLevel {
public:
    // Deeper walks stop here.
    static constexpr int kDepthLimit = 256;
    // The transcript lines of the two limits (the folder walker writes the same).
    static constexpr const char* kTooDeepLine = "The folder tree is deeper than 256 levels; the walk stops here.\r";
    static constexpr const char* kLoopLine = "The folder leads back into a folder the walk is inside; the walk stops here.\r";

    // Made just before the walk changes into `folder` (a name in the current
    // folder or an absolute path); the level lasts while the object does.
    CRemoteWalkLevel(ZIziClient& client, const XString& folder);
    ~CRemoteWalkLevel();
    CRemoteWalkLevel(const CRemoteWalkLevel&) = delete;
    CRemoteWalkLevel& operator=(const CRemoteWalkLevel&) = delete;

    // The one test of both limits, for this guard and the folder walker: null when a walk inside
    // `inside` (outermost first) may enter `path` ("" when unknown), else the line to warn with.
    static const char* Refusal(const std::vector<std::string>& inside, const std::string& path);

    // False when the folder must not be entered: error FtpCdListErr and a
    // transcript warning are set, and the walk should end.
    bool Allowed() const { return fAllowed; }

private:
    ZIziClient& c;
    bool fAllowed = false;
};
