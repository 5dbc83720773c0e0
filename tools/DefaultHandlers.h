// The desktop's default handlers, the freedesktop.org way: which desktop
// entry opens URLs of a scheme (the type "x-scheme-handler/<scheme>") or
// files of a MIME type. Setting and asking go through "xdg-mime default"
// and "xdg-mime query default" (argument lists, never a shell line); the
// MIME database (shared-mime-info's "globs2", "types" and "aliases") turns
// file-name extensions into types, and the "applications" folders of the
// XDG data folders list every handler.
//
// A "bundle identifier" here is a desktop entry's name; ".desktop" is added
// when it is missing. A role is checked against the role table, but the
// desktop keeps one default per type, so every role sets the same default.
//
// Every operation takes NUL-terminated UTF-8 texts and returns a status:
// 0 done, 1 nothing found or an invalid input, 2 a failure; messages go to
// standard error. Not thread-safe (parseline keeps its fields in one static
// array): callers use the module from the main thread.
#pragma once

#include <plist/plist.h>

#include <string>
#include <vector>

// Role names and their masks, looked up without regard to case.
struct SHandlerRole {
    const char* name;
    unsigned mask;
};
extern const SHandlerRole rtm[];
extern const int nroles;

inline constexpr int kHandlerNameBuffer = 1024;
inline constexpr int kHandlerRoleBuffer = 255;
inline constexpr int kHandlerLineBuffer = 2048;

// Makes `bundle` the default of the type (an extension, with or without its
// ".", a MIME type or a name used as it is) for the role, or of the URL
// scheme `type` when there is no role.
int duti_handler_set(const char* bundle, const char* type, const char* role);
int set_url_handler(const std::string& bundle, const std::string& scheme);
int set_uti_handler(const std::string& bundle, const std::string& type, unsigned roleMask);
// The default handler of a MIME type, else of a URL scheme: printed on a
// line of its own, or copied into `out` (at least 1024 bytes) when given.
// With `all`, every handler is printed.
int uti_handler_show(const char* text, int all, char* out);
// The default application of a file name's extension: its name, its desktop
// file and its desktop entry, one a line.
int duti_default_app_for_extension(const char* name);

// Settings from a text file (null: standard input), a property list, or a
// folder of such files (taken in byte order of their names).
int fsethandler(const char* path);
int psethandler(const char* path);
int dirsethandler(const char* path);

// Support: the fields of a settings line (at most three, the third running
// to the line's end), cut in place; an ordered insert of a copy.
int parseline(char* line, char*** fields);
void lladd(std::vector<std::string>& list, const char* text);
int read_plist(const char* path, plist_t* out);

namespace plat {
class UserDefaults;
}

namespace defaulthandlers {

// The URL schemes this program opens, and where the handlers they had
// before it took them are kept.
inline constexpr const char* kOwnSchemes[] = {"ftp", "ftps", "sftp"};
inline constexpr const char* kFormerHandlersKey = "formerURLHandlers";

// On: `entry` becomes the handler of each of those schemes, the one each had
// before remembered in `store`. Off: each gets back the one remembered; with
// none, the user's own choice is forgotten, so the desktop's stands.
void SetOwnURLHandler(plat::UserDefaults& store, const std::string& entry, bool on);

// The MIME type the desktop gives a file-name extension ("" when none).
std::string MimeTypeOfExtension(const std::string& extension);
// Whether the MIME database knows the type (or it is an alias of one).
bool MimeTypeKnown(const std::string& type);
// The desktop file of a desktop entry, "" when none is installed.
std::string DesktopFileOf(const std::string& entry);
// The entry's display name ("Name="), "" when none.
std::string DisplayNameOf(const std::string& entry);
// A key of the entry's main group ("Exec", "Icon", ...), "" when none.
std::string EntryFieldOf(const std::string& entry, const std::string& key);
// Every installed desktop entry that names the type, in the desktop's order.
std::vector<std::string> HandlersOf(const std::string& type);
// Removes this type's default of the user's own ("mimeapps.list" in the
// config folder), so the desktop's own choice stands again.
bool ForgetUserDefault(const std::string& type);

}  // namespace defaulthandlers
