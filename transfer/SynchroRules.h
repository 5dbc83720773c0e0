// The rules of a folder synchronisation, free of any walk: why an item
// differs, how the reasons of a folder's items make the folder's own, which
// items are recorded and what the plan does with each, and the names that
// hold a copy while it is being made.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/LocalName.h"
#include "core/XString.h"
#include "engine/EngineServices.h"

namespace synchro {

// Why an item is recorded ("because" in FOLDERS and FILES).
enum EReason : int {
    kSame = 0,
    kRemoteOnly = 1,   // the server's item is missing locally
    kRemoteNewer = 2,
    kRemoteOlder = 3,
    kSizeDiffers = 4,  // sizes compared instead of dates
    kLocalOnly = 5,
    kMixed = 6,        // a folder holding items of reasons that pull both ways
};

// The reason of a folder holding items of reasons `a` and `b`.
int MergeStates(int a, int b);

// The option value that governs items of `reason`.
std::uint16_t GoverningChoice(int reason, const SSynchroOptions& options);
// Whether items of `reason` are recorded at all.
bool IsRecorded(int reason, const SSynchroOptions& options);
// The reason a recorded item is stored with: sizes that differ count as newer on the server.
int StoredReason(int reason);
// The reason an item adds to its folder: none when it is only listed.
int ReasonForFolder(int reason, const SSynchroOptions& options);
// The step the plan takes for a recorded item of `reason` (SynchroDatabase::EAction), 0 for none.
int ActionFor(int reason, bool isFolder, const SSynchroOptions& options);

// A copy is made under its part name beside its place and renamed into place
// once whole (the one rule of core/LocalName.h, which downloads keep too).
using ::IsPartName;
using ::kPartPrefix;
using ::PartName;

// The remote path of `name` in `folder`, by the server's path rules.
std::string RemotePath(const std::string& folder, const std::string& name, ESrvTypes type);

// A name a server gave that can be a local name as it stands: one path
// component ("/", NUL, "." and ".." refused) that needs no change to be
// one (control characters would be replaced, and the names would no longer
// pair up).
bool IsPairableName(std::string_view name);

}  // namespace synchro
