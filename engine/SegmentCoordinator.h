// What the engine asks of the coordinator of segmented downloads, which
// transfer/ implements (FTPSegments). A client with a coordinator attached
// fetches a binary file over up to four connections; the coordinator runs
// the whole download on the client's own command thread.
#pragma once

#include <cstdint>
#include <string>

#include "core/ServerInfo.h"
#include "core/XFileInfo.h"
#include "core/XString.h"
#include "engine/FtpTypes.h"
#include "platform/UString.h"

class ZIziClient;

class SegmentCoordinatorService {
public:
    struct SRequest {
        // The remote file: its name in the current folder and its size.
        const FileInfoClass* entry = nullptr;
        // The connection record with the log-in in use and the destination
        // file as its local file.
        const CServerInfo* record = nullptr;
        bool resume = false;
        XString remoteFolder;
        ETraceType trace = kTraceNone;
        // Shown in the current-name message.
        plat::UString displayName;
    };

    SegmentCoordinatorService() = default;
    SegmentCoordinatorService(const SegmentCoordinatorService&) = delete;
    SegmentCoordinatorService& operator=(const SegmentCoordinatorService&) = delete;
    virtual ~SegmentCoordinatorService() = default;

    // Runs the download on the calling thread (the parent's command thread),
    // every range written straight into the destination's working file. The
    // parent's error says why it failed.
    virtual bool runSegmenting(ZIziClient& parent, const SRequest& request) = 0;
};
