// Application helpers that belong to no window: the program's folders, typed
// preference readers and writers with fallbacks, byte counts and permission
// texts, the machine's address and the user's e-mail address, the droplet
// index, and the plain functions the engine calls for the same services.
//
// Plain C++; the window-side helpers (menus, icons, progress indicators)
// come with the windows. Everything here may be called from any thread.
#pragma once

#include <netinet/in.h>
#include <sys/time.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/XString.h"
#include "platform/FileRef.h"
#include "platform/UString.h"
#include "platform/Value.h"

class CServerInfo;

namespace plat {
class UserDefaults;
}

// A colour as its red, green and blue components (0 to 1) in calibrated RGB.
struct CalibratedColor {
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 1;
    bool operator==(const CalibratedColor&) const = default;
};

namespace NAppHelp {

// --- Folders ---

// Name of the program's folder inside the user's data and cache folders.
inline constexpr const char* kAppFolderName = "Ostrel";
// Mode of the folders the program makes for itself.
inline constexpr mode_t kAppFolderMode = 0700;

// $XDG_DATA_HOME/Ostrel (else ~/.local/share/Ostrel, the home folder taken
// from $HOME, else from the password database); the temporary folder +
// "Ostrel" when no home is known. Not created.
std::string ApplicationSupportFolder();
// The same folder, created with its missing parents (mode 0700) and kept for
// the program's life once made.
std::string MainAppSuppFolder();
// The work folder: the same folder; "" when no home is known.
std::string GetKWELWorkFolder();
// $XDG_CACHE_HOME/Ostrel (else ~/.cache/Ostrel), created (mode 0700) when
// missing; nothing when no home is known.
std::optional<std::string> MainCacheFolder();
// The user's data and caches folders themselves ($XDG_DATA_HOME or
// ~/.local/share, $XDG_CACHE_HOME or ~/.cache); nothing when no home is known.
std::optional<std::string> UserDataBaseFolder();
std::optional<std::string> UserCachesBaseFolder();
// Forgets the kept folder paths so that tests can change the environment.
void ResetFolderCacheForTesting();

// --- Preference readers: the default when the key is missing or holds
// another kind; a number is a boolean, integer or real value. They never
// write anything back. ---

bool GetBoolFromPrefsOrSetDef(const plat::Dictionary& prefs, const std::string& key, bool def);
int GetIntFromPrefsOrSetDef(const plat::Dictionary& prefs, const std::string& key, int def);
unsigned GetUIntFromPrefsOrSetDef(const plat::Dictionary& prefs, const std::string& key,
                                  unsigned def);
float GetFloatFromPrefsOrSetDef(const plat::Dictionary& prefs, const std::string& key, float def);
std::optional<plat::UString> GetStringFromPrefsOrSetDef(const plat::Dictionary& prefs,
                                                        const std::string& key,
                                                        std::optional<plat::UString> def);
// The clear text of a scrambled password (any stored form is accepted).
std::optional<plat::UString> GetPasswordFromPrefsOrSetDef(const plat::Dictionary& prefs,
                                                          const std::string& key,
                                                          std::optional<plat::UString> def);
// The colour under key+"R", key+"G", key+"B" with alpha 1; the default when
// any of the three is missing or not a number.
std::optional<CalibratedColor> GetColorFromPrefsOrSetDef(const plat::Dictionary& prefs,
                                                         const std::string& key,
                                                         std::optional<CalibratedColor> def);

// The same readers over the top level of a user-defaults store (stored, then
// registered values).
bool GetBoolFromPrefsOrSetDef(const plat::UserDefaults& prefs, const std::string& key, bool def);
int GetIntFromPrefsOrSetDef(const plat::UserDefaults& prefs, const std::string& key, int def);
unsigned GetUIntFromPrefsOrSetDef(const plat::UserDefaults& prefs, const std::string& key,
                                  unsigned def);
float GetFloatFromPrefsOrSetDef(const plat::UserDefaults& prefs, const std::string& key, float def);
std::optional<plat::UString> GetStringFromPrefsOrSetDef(const plat::UserDefaults& prefs,
                                                        const std::string& key,
                                                        std::optional<plat::UString> def);

// --- Preference writers ---

// The password's scrambled form as a string under the key; false (nothing
// stored) when it is too long to scramble.
bool SetPasswordIntoPrefs(plat::Dictionary& prefs, const std::string& key,
                          const plat::UString& password);
// Red, green and blue as real numbers under key+"R", key+"G", key+"B".
void SetColorToPrefs(plat::Dictionary& prefs, const CalibratedColor& color, const std::string& key);

// --- File references in preferences ---

// Reads the item stored under the key: a POSIX path (the localized
// "MsgDisksView" text for the root of all volumes), or the older form of
// three keys key+"N" (name), key+"V" (volume), key+"P" (parent folder).
// The FSSpec's volume is cleared first. True for the disks-root text or a path
// that names an existing item; for the older form, true when the name key
// exists and, with `fullPath` given, a path can be made of it.
bool GetSpecFromPrefs(const plat::Dictionary& prefs, plat::FSSpec& spec, const std::string& key,
                      plat::UString* fullPath = nullptr);
// Stores the item's POSIX path under the key (the disks-root text for volume
// 0); false when the FSSpec has no path. The older keys stay as they are.
bool SetSpecIntoPrefs(plat::Dictionary& prefs, const plat::FSSpec& spec, const std::string& key);
// Removes the three keys of the older form.
void RemoveOldSpecFormat(plat::Dictionary& prefs, const std::string& key);

// The older form's name holds at most this many characters.
inline constexpr std::size_t kOldSpecNameMax = 62;

// --- Values and texts ---

// 1000 gives "1000 B", 1001 "1 kB", 1,572,864 "1.5 MB", 1,610,612,736 "1.50 GB".
std::string BytesToString(double bytes);
// The byte count as BytesToString shows it: every size text of the program
// (panes, queue, status views) is this one.
std::string ConvertSize(std::uint64_t bytes);
// The time left of a transfer: "%u:%02u:%02u" from an hour on, "%u:%02u min"
// from a minute on, else "%u sec". Every view that shows one uses this.
std::string ConvertTimeLeft(std::uint16_t seconds);
// The rate word the engine sends while it follows a link.
inline constexpr std::uint32_t kRateFollowingLink = 0xFFFFFFFEu;
// A transfer rate: "%.1f %s/s" in B up to 511, kB up to 524287 and MB above;
// the link word shows `linkingText` (the preference "LinkingStr").
std::string ConvertTransRate(std::uint32_t bytesPerSecond, const std::string& linkingText);

// The ten-character text of a file mode: 0x41ED gives "drwxr-xr-x".
std::string GetPermString(unsigned mode);
// The permission bits of such a text; a null text gives 0.
std::uint16_t GetPermCode(const char* text);

// prefix (empty for none) + the current time's seconds and microseconds and a count of the
// calls so far, in hexadecimal, joined by "-": no two calls in one process give the same text.
plat::UString CreateUniqueString(const plat::UString* prefix);
// The same for the time `now`.
plat::UString CreateUniqueString(const plat::UString* prefix, const timeval& now);
// The current time as "hh:mm dd.mm.yyyy" in UTC+1.
std::string GetStandarizedDateTime();
// The current time with its seconds cut to the minute.
plat::Date CurrentDateWithZeroSec();

// The image name a toolbar button shows: names beginning "M_" stay; with the
// reduced set a name of the changeable list gets "5_"; otherwise "I_" while
// the application is inactive, else "M_".
std::string ThemeButtonFileName(const std::string& name, bool reducedSet);
void SetAppInactive(bool inactive);

// --- The machine and the user ---

// The IPv4 address of the first interface that is up and not a loopback.
bool GetMyIPAddress(in_addr* address);
// $EMAIL, else user@host; "" when neither user nor host is known.
plat::UString GetUserEmail();
// The number of a running process whose name is `name`; 0 when none.
pid_t GetPID(const std::string& name);
// The program file of a running process whose name is `name`.
std::optional<std::string> GetProcessPath(const std::string& name);

// This program's desktop entry, as installed for the desktop.
inline constexpr const char* kDesktopEntryName = "ostrel.desktop";
// True when the desktop opens "ftp" URLs with this program; false also when
// the desktop cannot be asked.
bool IsCurrentAppFTPHelper();

// --- Droplet index: "Ostrel ScriptIdx.plist" in MainAppSuppFolder ---

inline constexpr const char* kDropletIndexFileName = "Ostrel ScriptIdx.plist";

struct DropletEntry {
    plat::UString objectId;  // URI text of the address-book server object
    plat::UString folder;    // remote folder to upload into
    bool operator==(const DropletEntry&) const = default;
};

// The index file's path.
std::string DropletIndexPath();
// Records the entry under the index name and writes the file atomically
// (mode 0600); an unreadable file counts as empty. False when the write fails.
bool SaveDroplet(const plat::UString& indexName, const plat::UString& objectId,
                 const plat::UString& folder);
// The entry of the index name; nothing when the file or the entry is missing
// or its "objectId" is not a non-empty string.
std::optional<DropletEntry> LoadDropletEntry(const plat::UString& indexName);
// Fills `server` with the address book's record of the entry's object, its
// remote folder set to the entry's folder. False when the file, the entry,
// the object, the address book or `server` is missing.
bool LoadDroplet(const plat::UString& indexName, CServerInfo* server);

}  // namespace NAppHelp

// --- The address book's side: what these helpers ask of it ---

namespace NAddressBook {

// The name of the address book's icon for a protocol code: 0 "ftp", 1 "sftp",
// 2 "ssl", 4 "StdWebDavIcn", 10 "StdiDiskIcn", 11 "StdAmazonS3Icn",
// 12 "StdYouTubeIcn", 20 "PABServer", any other "StdSrvIcn".
const char* IconForProtocol(std::int16_t protocol);

// Fills `record` with the connection record of the address-book object that
// the URI text names; false when it names no object.
using ServerLookup = std::function<bool(const plat::UString& objectURI, CServerInfo& record)>;

// The address book installs its look-up when it opens and clears it (an
// empty function) when it closes; until then droplets cannot be loaded.
void SetServerLookup(ServerLookup lookup);
bool HasServerLookup();
bool LookUpServer(const plat::UString& objectURI, CServerInfo& record);

}  // namespace NAddressBook

// --- Plain functions for the engine ---

bool gpGetMyIPAddress(in_addr* address);
XString gpGetUserMail();
// The byte count as text (UTF-8).
XString gpConvertSize(std::uint64_t bytes);
// Creates a folder with its missing parents; true when it exists afterwards.
bool gpCreateFolder(const std::string& path);
// Removes a file, a link or a whole folder tree; true on success.
bool gpRemoveItem(const std::string& path);
inline std::uint16_t GetPermCode(const char* text) { return NAppHelp::GetPermCode(text); }
inline std::string GetPermString(unsigned mode) { return NAppHelp::GetPermString(mode); }
inline std::optional<std::string> MainCacheFolder() { return NAppHelp::MainCacheFolder(); }
// As the class forms; the path comes back only when it is not empty.
bool GetSpecFromPrefs(const plat::Dictionary& prefs, plat::FSSpec& spec, const std::string& key,
                      plat::UString* fullPath);
inline bool SetSpecIntoPrefs(plat::Dictionary& prefs, const plat::FSSpec& spec,
                             const std::string& key) {
    return NAppHelp::SetSpecIntoPrefs(prefs, spec, key);
}
