// What the end of a transfer or file command brings besides the pane's own
// refresh: the desktop notice, the sound, and whether the folder is listed
// again. Decided here from plain facts so the rules are tested as a table.
#pragma once

#include <QString>

struct SAfterTransferFacts {
    int command = 0;
    int error = 0;
    bool appInFront = true;
    bool notifyTransfers = false;   // user default "notifTransfer2"
    bool beepWhenDone = false;      // "BeepWhenDone"
    bool altSound = false;          // "AltSound"
    bool soundFileExists = false;   // a file exists at "Sound"
    bool needRefresh = false;       // the pane asked to be listed again
};

struct SAfterTransfer {
    enum ESound { kNoSound, kBeep, kSoundFile };
    // Empty when no notice is shown.
    QString notificationName;
    QString titleKey;
    ESound sound = kNoSound;
    bool relist = false;
    // Keeps the rows chosen across the new listing.
    bool keepSelection = false;
};

SAfterTransfer AfterTransferFor(const SAfterTransferFacts& facts);
