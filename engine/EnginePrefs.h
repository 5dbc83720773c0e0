// The preferences a command reads, copied from the preference accessors on
// the thread that issues the command (the main thread, which is also the only
// writer of the preferences model). The worker then reads its own copy, so a
// change made in the preferences window while a command runs neither races
// with the worker nor changes the command half-way: every command sees the
// values as they were when it was issued.
#pragma once

#include <string>

#include "core/XString.h"
#include "engine/ListingParser.h"

struct SEnginePrefs {
    // --- Listings and links
    bool showPer = false;          // hidden items on servers; "." names in sent folders
    bool showHidden = false;       // hidden items of local folders that are listed for sending
    bool showAlias = false;        // aliases and links in listings
    bool showLinkDest = false;     // keep "-> target" in display names
    bool resolveLinks = false;     // resolve remote links when listing
    bool followLinks = false;      // remote links when sizing and downloading
    bool localLinks = false;       // local links when sizing and sending
    bool informLinkErrors = false; // ask about links that cannot be followed
    // --- Transfers
    bool forceAscii = false;       // downloads in text mode
    bool optTextFiles = false;     // binary text transfers with Unix servers
    bool leUnix = false;           // LF line ends for received text
    bool presDate = false;         // keep modification dates
    bool defPermissions = false;   // default permissions for new files
    bool dsStore = false;          // transfer ".DS_Store" files
    bool preCalcSize = false;      // size a download list before it starts
    bool makeDefAct = false;       // the default action on finished downloads
    XString asTextTemplates;       // file-name patterns transferred as text
    XString defActionTemplates;    // patterns of downloads that get the default action
    // --- Size texts of the questions
    char thSep = ' ';              // thousands separator
    std::string byteText = "B";    // the byte sign, UTF-8

    // Reads every value from the preference accessors. Only on the thread
    // that writes the preferences (the main thread), or while nothing does.
    static SEnginePrefs Take();

    // What the listing parser reads of them.
    SListingPrefs Listing() const { return {showPer, showAlias, showLinkDest}; }
};
