/*
 * Maps an engine command number to what the window shows while that command runs. Small builders
 * give the common shapes, and StatusForCommand picks one and adjusts single fields for the
 * exceptions. CommandLeavesPaneUnlocked reads the same table, but CommandIsBusyTransfer keeps its
 * own list, which must name the same commands as the rows built with Busy, or a busy mark and its
 * clearing would no longer match.
 */
#include "window/CommandStatus.h"

#include "engine/FtpClient.h"

namespace window {

namespace {

constexpr const char* kConnectIcon = "Aconnect";
constexpr const char* kListIcon = "Adownloadlist";
constexpr const char* kDownIcon = "Aarrowdown";
constexpr const char* kUpIcon = "Aarrowup";
constexpr const char* kDeleteIcon = "Adelete";
constexpr const char* kSyncIcon = "Asynchro";

// The lock comes from the default of `locks`, which is left untouched here. Passing false for
// `progress` keeps the lock and drops only the busy progress bar.
SCommandStatus Locking(const char* key, const char* icon = nullptr, bool progress = true) {
    SCommandStatus row;
    row.statusKey = key;
    row.icon = icon;
    row.progressBusy = progress;
    return row;
}

// Folder changes leave the pane usable, and their progress is the delayed one, so `progressBusy`
// stays false.
SCommandStatus Folder(const char* key) {
    SCommandStatus row;
    row.statusKey = key;
    row.locks = false;
    row.delayedProgress = true;
    return row;
}

// Works on its own copy of the row, so it can wrap any builder's result without changing the other
// fields.
SCommandStatus Busy(SCommandStatus row) {
    row.busy = true;
    return row;
}

}  // namespace

SCommandStatus StatusForCommand(int command) {
    switch (command) {
        case cmdConnect: {
            SCommandStatus row = Locking("StatCONN", kConnectIcon);
            row.tabTitle = true;
            row.storesRecent = true;
            return row;
        }
        // Differs from cmdConnect only in leaving `storesRecent` false, so a reconnect adds no
        // recent entry.
        case cmdReconnect: {
            SCommandStatus row = Locking("StatCONN", kConnectIcon);
            row.tabTitle = true;
            return row;
        }
        case cmdLogin: return Locking("StatLOGN", kConnectIcon);
        case cmdList: case cmdList2: case cmdListAgain: return Locking("StatLIST", kListIcon);
        case cmdCwd: return Folder("StatCWD");
        case cmdCdup: return Folder("StatCDUP");
        case cmdPwd: return Folder("StatPWD");
        case cmdCwdPwd: return Folder("StatCWD");
        case cmdGetFiles: return Busy(Locking("StatGET", kDownIcon));
        case cmdPutFiles: return Busy(Locking("StatPUT", kUpIcon));
        case cmdMkd: return Locking("StatMKD");
        case cmdRemoveFiles: return Locking("StatRMV", kDeleteIcon);
        case cmdRename: return Locking("StatREN");
        case cmdMoveFiles: return Locking("StatMOV");
        case cmdFolderSize: case cmdFileSize: case cmdMultiFolderSize: return Locking("StatSIZE");
        case cmdFindFile: return Locking("StatFIND");
        case cmdChangePerm: case cmdChangeMultiPerm: return Locking("StatPERM");
        case cmdChangeOwner: return Locking("StatOGSET");
        case cmdDefPerm: return Locking("StatSDEFP");
        case cmdDefPerm2: return Locking("StatGDEFP");
        // Marked busy like cmdGetFiles, but with its own text and without the busy progress bar.
        case cmdGetFiles2: return Busy(Locking("StatGETBBE", kDownIcon, false));
        case cmdPutFilesDelayed: return Busy(Locking("StatPUTBBE", kUpIcon, false));
        case cmdCwd2: return Locking("StatCDIFDIR");
        // Not built with Folder, because that would also turn on the delayed progress; this row
        // shows its text alone.
        case cmdNoop: {
            SCommandStatus row;
            row.statusKey = "StatNOOP";
            row.locks = false;
            return row;
        }
        case cmdRawCommand: case cmdRawCommand2: return Locking("StatRAWCMD");
        // Has the download arrow but is not marked busy, which is why CommandIsBusyTransfer leaves
        // it out too.
        case cmdRetrieveSegment: return Locking("StatSEGGET", kDownIcon, false);
        case cmdSyncList: return Locking("StatSYNGET", kSyncIcon);
        case cmdPutFilesAll: return Locking("StatSYNPUT", kSyncIcon);
        case cmdSynchronize: {
            SCommandStatus row = Busy(Locking("StatSynchro", kSyncIcon));
            row.progressBeforeIcon = true;
            return row;
        }
        case cmdSiteToSite: case cmdCopyIn: return Busy(Locking("StatPUT", kUpIcon));
        case cmdSiteToSiteGet: return Busy(Locking("StatGET", kDownIcon));
        // With a null key and icon nothing is displayed, yet the pane is locked and the
        // application is marked busy.
        case cmdGetOneItem: case cmdPutOneItem: return Busy(Locking(nullptr, nullptr, false));
        // Needs a row of its own, since the default case would lock the pane although no command
        // runs.
        case cmdNone: {
            SCommandStatus row;
            row.locks = false;
            return row;
        }
        default:
            // 24 shows the stored command's row instead; 32, 33, 39 and
            // unknown numbers show nothing.
            return Locking(nullptr, nullptr, false);
    }
}

// True for the four Folder rows, cmdNoop and cmdNone. An unknown number falls to the default row
// and gives false.
bool CommandLeavesPaneUnlocked(int command) { return !StatusForCommand(command).locks; }

// A new command wrapped in Busy above has to be added here as well.
bool CommandIsBusyTransfer(int command) {
    switch (command) {
        case cmdGetFiles: case cmdPutFiles: case cmdGetFiles2: case cmdPutFilesDelayed:
        case cmdSynchronize: case cmdSiteToSite: case cmdSiteToSiteGet: case cmdGetOneItem:
        case cmdPutOneItem: case cmdCopyIn:
            return true;
        default:
            return false;
    }
}

}  // namespace window
