// The engine's view of the preferences: plain functions that take no
// arguments and keep no state. Each reads the one model (gPrefs) or, while no
// model exists, the values an empty store gives, so engine code and its tests
// need no window layer. Apart from the three texts they read the model
// without a lock, so they belong on the thread that writes it (the main
// thread); engine commands read the copy SEnginePrefs takes there.
#pragma once

#include <cstdint>

#include "core/XString.h"

// The one-character abbreviation of "byte" in size texts: "B" unless the
// localized "ByteShort" says otherwise (set when the model loads). It holds
// that character whole, in UTF-8 (up to four bytes) and a terminator.
extern char gByteChar[5];

// --- Switches ---
bool gpShowPer();          // hidden items on servers; "." names in sent folders
bool gpShowHidden();       // hidden items in local folders that are sent or sized
bool gpShowAlias();        // aliases and links in listings
bool gpResolveLinks();     // resolve remote links when listing
bool gpDefPermissions();   // default permissions for new files
bool gpShowLinkDest();     // always false
bool gpPresDate();         // keep modification dates after a transfer
bool gpPreCalcSize();      // always true
bool gpSegmentsInTM();     // always false
bool gpMakeDefAct();       // always false
bool gpCacheLimit();
bool gpForceAscii();       // downloads
bool gpFollowLinks();      // remote links when sizing and downloading
bool gpLocalLinks();       // local links when sizing and sending
bool gpShowAttr();         // the attributes column
bool gpAutoMacB();
bool gpDSStore();          // transfer ".DS_Store" files
bool gpSetTxt();           // always false
bool gpOptTextFiles();

// --- Values ---
// The smallest segment of a segmented download in bytes (64-bit: the stored
// unit count times 524,288 overflows 32 bits from 4096 units on).
std::int64_t gpMinSegmentSize();
std::int32_t gpConnRetry();       // always 1
std::int32_t gpConnRetryDelay();  // always 0
char gpThSep();                   // thousands separator
char gpByteChar();                // first byte of gByteChar
const char* gpByteText();         // gByteChar whole, for size texts
bool gpLEUnix();                  // Unix line ends for text transfers
std::uint32_t gpTxtCre();         // creator code of files received as text
std::uint32_t gpTxtTyp();         // file type of files received as text
bool gpInformLinkErrors();        // top-level "linkErrors"; false when absent
bool gpSegmenting();              // top-level "turboMode"; false when absent

// --- Texts (UTF-8 copies) ---
XString gpAsTextTmpl();   // file-name patterns transferred as text
XString gpDefActTempl();  // patterns of downloads that get the default action
XString gpAnonPass();     // the anonymous log-in password

// Writes the text unchanged to the diagnostic log; a tracing aid.
void timeMark(const char* text);
