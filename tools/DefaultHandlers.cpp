/*
 * Finds and changes which program opens a file type or a URL scheme on an XDG desktop. Lookups
 * read the MIME and desktop-entry files in the data folders, the user's folder first, while
 * defaults are asked for and set through plat::RunMimeProgram. The batch readers take a text file,
 * a plist or a folder of both, and bring each setting to duti_handler_set, which works out the
 * type and calls set_url_handler or set_uti_handler. SetOwnURLHandler uses the same path and keeps
 * the former handlers in the store, to put them back when it is turned off.
 */
#include "tools/DefaultHandlers.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/DefaultHandler.h"
#include "platform/UserDefaults.h"

// The mask goes as far as set_uti_handler, which ignores it, so a role decides only whether a
// setting is accepted as a file type.
const SHandlerRole rtm[] = {
    {"none", 1}, {"viewer", 2}, {"editor", 4}, {"shell", 8}, {"all", 0xffffffffu},
};
const int nroles = static_cast<int>(sizeof rtm / sizeof rtm[0]);

namespace defaulthandlers {

namespace {

constexpr const char* kSchemeTypePrefix = "x-scheme-handler/";
constexpr const char* kDesktopSuffix = ".desktop";
constexpr const char* kDefaultsGroup = "[Default Applications]";

std::string EnvOr(const char* name, const std::string& fallback) {
    const char* value = getenv(name);
    // An empty variable counts as unset, as the XDG folder rules have it.
    return value && *value ? std::string(value) : fallback;
}

std::string Home() { return EnvOr("HOME", std::string()); }

// The XDG data folders, the user's first.
std::vector<std::string> DataFolders() {
    std::vector<std::string> folders{EnvOr("XDG_DATA_HOME", Home() + "/.local/share")};
    std::stringstream dirs(EnvOr("XDG_DATA_DIRS", "/usr/local/share:/usr/share"));
    std::string folder;
    while (std::getline(dirs, folder, ':'))
        if (!folder.empty()) folders.push_back(folder);
    return folders;
}

std::string Lower(std::string text) {
    // The cast matters for UTF-8 text: std::tolower is not defined for the negative values its
    // bytes have where char is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "viewer" becomes "viewer.desktop" and a name that ends so already is kept. An empty one stays
// empty, so it does not turn into a bare suffix.
std::string EntryId(const std::string& bundle) {
    const std::size_t n = std::strlen(kDesktopSuffix);
    if (bundle.size() >= n && bundle.compare(bundle.size() - n, n, kDesktopSuffix) == 0) return bundle;
    return bundle.empty() ? bundle : bundle + kDesktopSuffix;
}

// The "Key=" value of the desktop file's main group.
std::string EntryValue(const std::string& file, const std::string& key) {
    std::ifstream in(file);
    std::string line;
    bool mainGroup = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') {
            // Other groups of a desktop file, such as its actions, may repeat keys like "Name", so
            // lines count only while the main group lasts.
            mainGroup = line == "[Desktop Entry]";
            continue;
        }
        // The "=" is part of the comparison, so asking for "Name" passes over a translated
        // "Name[de]=" line. The first match is returned.
        if (mainGroup && line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
    }
    return {};
}

}  // namespace

// Takes the extension without its dot. From the line "50:image/png:*.png" come weight 50, type
// "image/png" and glob "*.png", and the extension "PNG" meets it because both sides are lowered.
// Within a folder the highest weight wins, and among equal weights the line read first. Empty when
// no folder knows the extension.
std::string MimeTypeOfExtension(const std::string& extension) {
    const std::string wanted = "*." + Lower(extension);
    int bestWeight = -1;
    std::string best;
    for (const std::string& folder : DataFolders()) {
        std::ifstream globs(folder + "/mime/globs2");
        std::string line;
        while (std::getline(globs, line)) {
            if (line.empty() || line[0] == '#') continue;
            // weight:type:glob[:flags]
            const std::size_t first = line.find(':');
            // A missing first colon hands npos on to `second`, so the one test below drops lines
            // with no colon and lines with only one.
            const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
            if (second == std::string::npos) continue;
            std::string glob = line.substr(second + 1);
            const std::size_t flags = glob.find(':');
            const bool caseSensitive = flags != std::string::npos && glob.find("cs", flags) != std::string::npos;
            if (flags != std::string::npos) glob.resize(flags);
            // With the "cs" flag both sides keep their case: "*.C" is then met by "C" but not by
            // "c".
            if ((caseSensitive ? glob : Lower(glob)) != (caseSensitive ? "*." + extension : wanted)) continue;
            const int weight = std::atoi(line.substr(0, first).c_str());
            if (weight > bestWeight) {
                bestWeight = weight;
                best = line.substr(first + 1, second - first - 1);
            }
        }
        if (!best.empty()) return best;  // the first folder that knows it wins
    }
    return best;
}

bool MimeTypeKnown(const std::string& type) {
    for (const std::string& folder : DataFolders()) {
        for (const char* name : {"/mime/types", "/mime/aliases"}) {
            std::ifstream list(folder + name);
            std::string line;
            while (std::getline(list, line)) {
                // An alias line is "alias type", so the alias before the space counts as known.
                // Without a space, find gives npos and the whole line is compared.
                const std::string first = line.substr(0, line.find(' '));
                if (first == type) return true;
            }
        }
    }
    return false;
}

// The full path of an entry id, taken from the first data folder that has it, so a user's copy
// goes before the system's. Links are followed, and a folder of that name is passed over.
std::string DesktopFileOf(const std::string& entry) {
    if (entry.empty()) return {};
    for (const std::string& folder : DataFolders()) {
        const std::string path = folder + "/applications/" + entry;
        struct stat info {};
        if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return path;
    }
    return {};
}

std::string DisplayNameOf(const std::string& entry) {
    const std::string file = DesktopFileOf(entry);
    return file.empty() ? std::string() : EntryValue(file, "Name");
}

std::string EntryFieldOf(const std::string& entry, const std::string& key) {
    const std::string file = DesktopFileOf(entry);
    return file.empty() ? std::string() : EntryValue(file, key);
}

// The result follows the order of the data folders and, inside each, the byte order of the names.
// A folder that cannot be opened is skipped.
std::vector<std::string> HandlersOf(const std::string& type) {
    std::vector<std::string> handlers;
    for (const std::string& folder : DataFolders()) {
        const std::string applications = folder + "/applications";
        DIR* dir = opendir(applications.c_str());
        if (!dir) continue;
        // readdir promises no order, so lladd sorts the names to make the result the same from
        // call to call.
        std::vector<std::string> names;
        while (dirent* each = readdir(dir)) {
            const std::string name = each->d_name;
            if (name.size() > std::strlen(kDesktopSuffix) &&
                name.compare(name.size() - std::strlen(kDesktopSuffix), std::string::npos, kDesktopSuffix) == 0)
                lladd(names, name.c_str());
        }
        closedir(dir);
        for (const std::string& name : names) {
            bool known = false;
            for (const std::string& seen : handlers) known = known || seen == name;
            if (known) continue;  // the first folder's entry hides the others
            const std::string file = applications + "/" + name;
            if (EntryValue(file, "Hidden") == "true" || EntryValue(file, "NoDisplay") == "true") continue;
            std::stringstream types(EntryValue(file, "MimeType"));
            std::string each;
            while (std::getline(types, each, ';'))
                if (each == type) {
                    handlers.push_back(name);
                    // Stopping at the first hit adds an entry once even if its MimeType list
                    // repeats the type.
                    break;
                }
        }
    }
    return handlers;
}

// Rewrites the user's mimeapps.list without the lines that set a default for `type`. Lines of
// other groups, such as added associations, stay even when they name the same type.
bool ForgetUserDefault(const std::string& type) {
    const std::string path = EnvOr("XDG_CONFIG_HOME", Home() + "/.config") + "/mimeapps.list";
    std::ifstream in(path);
    if (!in) return true;  // nothing of the user's own
    std::string kept;
    std::string line;
    bool defaults = false;
    while (std::getline(in, line)) {
        // A header only switches the state; it is written back below with the other kept lines.
        if (!line.empty() && line[0] == '[') defaults = line == kDefaultsGroup;
        if (defaults && line.compare(0, type.size() + 1, type + "=") == 0) continue;
        kept += line + "\n";
    }
    // The whole text is in `kept` by now, so the file can be closed and opened again with its
    // content cut off.
    in.close();
    std::ofstream out(path, std::ios::trunc);
    out << kept;
    return static_cast<bool>(out);
}

// On: remembers each scheme's present handler, then sets `entry`. Off: puts the remembered one
// back, or drops the user's own default when there is none, and forgets it. The store holds one
// former handler per scheme.
void SetOwnURLHandler(plat::UserDefaults& store, const std::string& entry, bool on) {
    plat::Dictionary former = store.GetDictionary(kFormerHandlersKey).value_or(plat::Dictionary());
    for (const char* scheme : kOwnSchemes) {
        const std::string type = std::string(kSchemeTypePrefix) + scheme;
        if (on) {
            std::string before;
            // Asked before duti_handler_set below runs; afterwards the answer would be this
            // program's own entry and the former one would be lost.
            plat::RunMimeProgram({"query", "default", type}, &before);
            const std::size_t end = before.find_last_not_of(" \t\r\n");
            before = end == std::string::npos ? std::string() : before.substr(0, end + 1);
            // Turned on twice: the one before this program stays remembered.
            if (before != entry && !before.empty()) former[scheme] = plat::Value(before.c_str());
            else if (before.empty()) former.erase(scheme);
            duti_handler_set(entry.c_str(), scheme, nullptr);
            continue;
        }
        const auto found = former.find(scheme);
        const plat::UString* kept = found == former.end() ? nullptr : found->second.AsString();
        // A remembered name equal to `entry` would only set this program again, so that case also
        // falls to removing the user's line.
        if (kept && !kept->Empty() && kept->ToUTF8() != entry) duti_handler_set(kept->ToUTF8().c_str(), scheme, nullptr);
        else ForgetUserDefault(type);
        former.erase(scheme);
    }
    // With nothing left to put back the key itself goes, and the next call starts from an empty
    // dictionary.
    if (former.empty()) store.Remove(kFormerHandlersKey);
    else store.Set(kFormerHandlersKey, plat::Value(former));
}

}  // namespace defaulthandlers

using namespace defaulthandlers;

namespace {

// The text as the handler calls see it: a copy of a NUL-terminated UTF-8 text.
int c2cf(const char* text, std::string* out) {
    if (!text) {
        fprintf(stderr, "%s: null C String\n", "c2cf");
        return -1;
    }
    *out = text;
    return 0;
}

// Copies the whole text or nothing. The closing NUL needs a place too: with a size of 8, a text of
// 7 bytes fits and one of 8 is refused.
int cf2c(const std::string& text, char* buffer, std::size_t size) {
    if (!buffer || text.size() + 1 > size) {
        fprintf(stderr, "Failed to convert CFStringRef to C String\n");
        return -1;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 0;
}

// The case of the name does not matter: "Viewer" finds the row of "viewer". Null for an unknown
// role.
const SHandlerRole* FindRole(const char* name) {
    for (int i = 0; i < nroles; ++i)
        if (strcasecmp(rtm[i].name, name) == 0) return &rtm[i];
    return nullptr;
}

std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    // For "  a b \n" the first kept character is at 2 and the last at 4, so 4 - 2 + 1 = 3
    // characters remain: "a b".
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The default handler of a type, "" when none.
std::string QueryDefault(const std::string& type) {
    std::string answer;
    // A failed query and an empty answer look the same to callers. Untrimmed, a line end would
    // become part of the file name DesktopFileOf looks for.
    if (plat::RunMimeProgram({"query", "default", type}, &answer) != 0) return {};
    return Trim(answer);
}

}  // namespace

int set_url_handler(const std::string& bundle, const std::string& scheme) {
    const std::string entry = EntryId(bundle);
    const std::string shownBundle = bundle.empty() ? std::string("bundle_id") : bundle;
    const std::string shownScheme = scheme.empty() ? std::string("url_scheme") : scheme;
    const int status = plat::RunMimeProgram({"default", entry, kSchemeTypePrefix + scheme}, nullptr);
    if (status != 0) fprintf(stderr, "failed to set %s as handler for %s:// (error %d)\n", shownBundle.c_str(),
                             shownScheme.c_str(), status);
    return status;
}

int set_uti_handler(const std::string& bundle, const std::string& type, unsigned roleMask) {
    (void)roleMask;  // one default per type on this desktop, whatever the role
    const std::string shownBundle = bundle.empty() ? std::string("bundle_id") : bundle;
    const std::string shownType = type.empty() ? std::string("UTI") : type;
    // Types are checked against the MIME files first, and an alias passes as well. Schemes go
    // through set_url_handler, which has no such check.
    if (!MimeTypeKnown(type)) {
        fprintf(stderr, "%s does not conform to any UTI hierarchy\n", shownType.c_str());
        return 1;
    }
    const int status = plat::RunMimeProgram({"default", EntryId(bundle), type}, nullptr);
    if (status != 0) fprintf(stderr, "failed to set %s as handler for %s (error %d)\n", shownBundle.c_str(),
                             shownType.c_str(), status);
    return status;
}

// A null `role` says that `type` is a URL scheme; with a role it is a file type. Returns 0 once
// the handler is set and a nonzero value otherwise, with the reason on the error output in most
// cases.
int duti_handler_set(const char* bundle, const char* type, const char* role) {
    if (!type) return 2;
    std::string bundleText;
    if (c2cf(bundle, &bundleText) != 0) return 2;
    if (!role) {
        std::string scheme;
        if (c2cf(type, &scheme) != 0) return 1;
        return set_url_handler(bundleText, scheme) != 0 ? 2 : 0;
    }
    const SHandlerRole* found = FindRole(role);
    if (!found) {
        fprintf(stderr, "role \"%s\" unrecognized\n", role);
        return 2;
    }
    const std::string text = type;
    std::string mime;
    // Takes ".png" and "png" as extensions, "image/png" as a type that must be known, and a dotted
    // name unchanged, for set_uti_handler to check. The slash is tested before the dot because
    // MIME types may hold dots themselves, as "application/vnd.ms-excel" does.
    if (!text.empty() && text[0] == '.') {
        if (text.size() == 1) {
            fprintf(stderr, "duti_handler_set: invalid empty type\n");
            return 2;
        }
        mime = MimeTypeOfExtension(text.substr(1));
    } else if (text.find('/') != std::string::npos) {
        mime = MimeTypeKnown(text) ? text : std::string();
    } else if (text.find('.') != std::string::npos) {
        mime = text;  // used as it is
    } else {
        mime = MimeTypeOfExtension(text);
    }
    if (mime.empty()) {
        fprintf(stderr, "failed to create preferred identifier for type %s\n", type);
        return 2;
    }
    return set_uti_handler(bundleText, mime, found->mask) != 0 ? 2 : 0;
}

// A text with a slash is tried as a MIME type first; without one, or when that finds nothing, it
// is tried as a URL scheme. `out` is used only when `all` is 0 and must have room for
// kHandlerNameBuffer bytes; when it is null the name is printed. Returns 0 when shown, 1 when
// there is no handler, 2 for a null text or a name that does not fit.
int uti_handler_show(const char* text, int all, char* out) {
    if (!text) {
        fprintf(stderr, "Invalid UTI.\n");
        return 2;
    }
    std::string type;
    if (c2cf(text, &type) != 0) return 2;
    const bool content = type.find('/') != std::string::npos;
    if (!all) {
        std::string handler = content ? QueryDefault(type) : std::string();
        if (handler.empty()) handler = QueryDefault(kSchemeTypePrefix + type);
        if (handler.empty()) {
            fprintf(stderr, "%s: no default handler\n", text);
            return 1;
        }
        if (out) return cf2c(handler, out, kHandlerNameBuffer) == 0 ? 0 : 2;
        char shown[kHandlerNameBuffer];
        if (cf2c(handler, shown, sizeof shown) != 0) return 2;
        printf("%s\n", shown);
        return 0;
    }
    std::vector<std::string> handlers = content ? HandlersOf(type) : std::vector<std::string>();
    if (handlers.empty()) handlers = HandlersOf(kSchemeTypePrefix + type);
    if (handlers.empty()) {
        fprintf(stderr, "%s: no handlers\n", text);
        return 1;
    }
    int status = 0;
    for (const std::string& handler : handlers) {
        char shown[kHandlerNameBuffer];
        if (cf2c(handler, shown, sizeof shown) != 0) {
            status = 2;
            // A name that does not fit is left out, but the remaining handlers are still printed.
            continue;
        }
        printf("%s\n", shown);
    }
    return status;
}

int duti_default_app_for_extension(const char* name) {
    if (!name) return 2;
    const std::string text = name;
    const std::size_t dot = text.rfind('.');
    // Catches a name that ends in its dot, such as "notes.", which would leave an empty extension.
    if (dot != std::string::npos && dot + 1 == text.size()) {
        fprintf(stderr, "no extension provided\n");
        return 2;
    }
    // Takes a file name or a bare extension: "a.tar.gz" gives "gz", and "gz" stays as it is.
    const std::string extension = dot == std::string::npos ? text : text.substr(dot + 1);
    const std::string mime = MimeTypeOfExtension(extension);
    const std::string entry = mime.empty() ? std::string() : QueryDefault(mime);
    // An empty entry gives an empty path, so an unknown extension, a type without a default and a
    // missing desktop file all meet in the test below.
    const std::string file = DesktopFileOf(entry);
    if (entry.empty() || file.empty()) {
        fprintf(stderr, "Failed to get default application for extension '%s'\n", extension.c_str());
        return 2;
    }
    const std::string shown = EntryValue(file, "Name");
    if (shown.empty()) {
        fprintf(stderr, "Failed to get display name\n");
        return 2;
    }
    printf("%s\n%s\n%s\n", shown.c_str(), file.c_str(), entry.c_str());
    return 0;
}

// ---- Batch front ends

int parseline(char* line, char*** fields) {
    // Allocated once and used again by each call, so the fields must be read before the next call
    // and from one thread at a time. They point into `line`, which is cut up in place.
    static char** slots = nullptr;
    if (!slots) {
        slots = static_cast<char**>(malloc(5 * sizeof(char*)));
        if (!slots) {
            perror("malloc");
            exit(2);
        }
    }
    int count = 0;
    char* p = line;
    slots[count++] = p;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    // Splitting stops where the third field begins, so that one may hold blanks: "a b c d" gives
    // "a", "b" and "c d".
    while (*p && count < 3) {
        if (blank(*p)) {
            *p++ = '\0';
            while (blank(*p)) ++p;
            if (*p) slots[count++] = p;
            continue;
        }
        ++p;
    }
    // The last field runs to the line's end, without the line end itself.
    char* last = slots[count - 1];
    // Measured before the first cut, so that for a "\r\n" ending `length - 2` still means the byte
    // before the line feed.
    const std::size_t length = std::strlen(last);
    if (length > 0 && last[length - 1] == '\n') last[length - 1] = '\0';
    if (length > 1 && last[length - 2] == '\r') last[length - 2] = '\0';
    // A line of nothing but blanks leaves one empty field, which is reported as no fields.
    if (count == 1 && *slots[0] == '\0') count = 0;
    *fields = slots;
    return count;
}

// Inserts in byte order, after any equal text, so a list built only through here stays sorted and
// keeps its duplicates.
void lladd(std::vector<std::string>& list, const char* text) {
    auto at = list.begin();
    while (at != list.end() && std::strcmp(at->c_str(), text) <= 0) ++at;
    list.insert(at, std::string(text));
}

int fsethandler(const char* path) {
    // A null path reads the standard input, which is left open at the end.
    FILE* in = path ? fopen(path, "r") : stdin;
    if (!in) {
        fprintf(stderr, "fopen %s: %s\n", path, strerror(errno));
        return 1;
    }
    int status = 0;
    char line[kHandlerLineBuffer];
    int number = 0;
    while (fgets(line, sizeof line, in)) {
        ++number;
        const std::size_t length = std::strlen(line);
        if (length == 0 || line[length - 1] != '\n') {
            // Without a line end, either the buffer was too short or the last line just lacks one;
            // feof tells which. A line that is too long ends the program, as its rest would be
            // read as a setting of its own.
            if (!feof(in)) {
                fprintf(stderr, "line %d: line too long\n", number);
                exit(2);
            }
        }
        if (line[0] == '\n' || line[0] == '#' || line[0] == '\0') continue;
        char** fields = nullptr;
        switch (parseline(line, &fields)) {
            case 2: duti_handler_set(fields[0], fields[1], nullptr); break;
            case 3: duti_handler_set(fields[0], fields[1], fields[2]); break;
            default:
                fprintf(stderr, "line %d: parsing failed\n", number);
                status = 1;
                break;
        }
    }
    if (ferror(in)) {
        perror("fgets");
        status = 1;
    }
    if (path && fclose(in) != 0) {
        perror("fclose");
        status = 1;
    }
    return status;
}

// On success the caller owns the tree in `out` and frees it with plist_free. On failure the result
// is -1 and `out` is left as it was.
int read_plist(const char* path, plist_t* out) {
    if (!path) {
        fprintf(stderr, "%s: Invalid plist path\n", "read_plist");
        return -1;
    }
    char absolute[PATH_MAX];
    if (!realpath(path, absolute)) {
        fprintf(stderr, "%s: realpath failed: %s\n", path, strerror(errno));
        return -1;
    }
    std::ifstream in(absolute, std::ios::binary);
    if (!in) {
        fprintf(stderr, "%s: failed to open read stream\n", path);
        fprintf(stderr, "%s: %s\n", path, strerror(errno));
        return -1;
    }
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string data = whole.str();
    plist_t list = nullptr;
    // libplist parses without a DTD and reads XML, binary and other formats alike.
    plist_from_memory(data.data(), static_cast<uint32_t>(data.size()), &list);
    // Still null when the data could not be parsed, which is how a failure shows here.
    if (!list) {
        fprintf(stderr, "%s: failed to read plist\n", path);
        return -1;
    }
    *out = list;
    return 0;
}

namespace {

// Gives an empty text both for a missing key and for a value that is not a string; Has tells these
// from an empty string. libplist hands out a copy, so it is freed here.
std::string StringOf(plist_t dict, const char* key) {
    plist_t node = plist_dict_get_item(dict, key);
    if (!node || plist_get_node_type(node) != PLIST_STRING) return {};
    char* value = nullptr;
    plist_get_string_val(node, &value);
    std::string text = value ? value : "";
    free(value);
    return text;
}

bool Has(plist_t dict, const char* key) {
    plist_t node = plist_dict_get_item(dict, key);
    return node && plist_get_node_type(node) == PLIST_STRING;
}

}  // namespace

int psethandler(const char* path) {
    if (!path) {
        fprintf(stderr, "%s: invalid argument supplied\n", "psethandler");
        return 1;
    }
    plist_t list = nullptr;
    if (read_plist(path, &list) != 0) {
        fprintf(stderr, "%s: failed to read plist\n", "psethandler");
        return 1;
    }
    if (plist_get_node_type(list) != PLIST_DICT) {
        fprintf(stderr, "%s: Invalid plist\n", "psethandler");
        plist_free(list);
        return 1;
    }
    // This node and the entries below belong to `list`: they are not freed on their own, and
    // `list` must live until the loop is done.
    plist_t settings = plist_dict_get_item(list, "DUTISettings");
    if (!settings || plist_get_node_type(settings) != PLIST_ARRAY) {
        fprintf(stderr, "%s is missing the settings array\n", path);
        plist_free(list);
        return 1;
    }
    int status = 0;
    const uint32_t count = plist_array_get_size(settings);
    for (uint32_t i = 0; i < count; ++i) {
        plist_t entry = plist_array_get_item(settings, i);
        const int number = static_cast<int>(i);
        // An entry that lacks something is reported by its index from 0 and sets the status, and
        // the loop goes on with the next.
        if (!entry || plist_get_node_type(entry) != PLIST_DICT || !Has(entry, "DUTIBundleIdentifier")) {
            fprintf(stderr, "Entry %d missing bundle ID\n", number);
            status = 1;
            continue;
        }
        const std::string bundle = StringOf(entry, "DUTIBundleIdentifier");
        // The scheme goes first: an entry that also has a type and a role is set for its scheme
        // alone.
        if (Has(entry, "DUTIURLScheme")) {
            if (duti_handler_set(bundle.c_str(), StringOf(entry, "DUTIURLScheme").c_str(), nullptr) != 0) status = 1;
            continue;
        }
        if (!Has(entry, "DUTIUniformTypeIdentifier")) {
            fprintf(stderr, "Entry %d invalid\n", number);
            status = 1;
            continue;
        }
        if (!Has(entry, "DUTIRole")) {
            fprintf(stderr, "Entry %d missing role\n", number);
            status = 1;
            continue;
        }
        std::string role = StringOf(entry, "DUTIRole");
        if (role.size() >= static_cast<std::size_t>(kHandlerRoleBuffer)) role.resize(kHandlerRoleBuffer - 1);
        if (duti_handler_set(bundle.c_str(), StringOf(entry, "DUTIUniformTypeIdentifier").c_str(), role.c_str()) != 0)
            status = 1;
    }
    plist_free(list);
    return status;
}

// Applies each regular file directly in the folder and returns 1 when one of them reports a
// failure. A folder that cannot be opened ends the program.
int dirsethandler(const char* path) {
    DIR* dir = opendir(path);
    if (!dir) {
        fprintf(stderr, "opendir %s: %s\n", path, strerror(errno));
        exit(2);
    }
    int status = 0;
    std::vector<std::string> files;
    while (dirent* each = readdir(dir)) {
        // Skips "." and ".." together with hidden files.
        if (each->d_name[0] == '.') continue;
        char full[kHandlerNameBuffer];
        // snprintf returns the length the whole path needs, so a result of the buffer's size or
        // more means it was cut, and a cut path could name another file.
        if (snprintf(full, sizeof full, "%s/%s", path, each->d_name) >= static_cast<int>(sizeof full)) {
            fprintf(stderr, "%s/%s: path too long\n", path, each->d_name);
            continue;
        }
        struct stat info {};
        if (stat(full, &info) != 0) {
            fprintf(stderr, "stat %s: %s\n", full, strerror(errno));
            continue;
        }
        // Sorted because a later setting replaces an earlier one for the same type: "10-base" is
        // applied before "20-own" whatever order readdir gives.
        if (S_ISREG(info.st_mode)) lladd(files, full);
    }
    if (closedir(dir) != 0) {
        fprintf(stderr, "closedir: %s\n", strerror(errno));
        status = 1;
    }
    for (const std::string& file : files) {
        const std::size_t dot = file.rfind('.');
        // The dot is sought in the whole path. For "/x.d/list" the rest is "d/list", which cannot
        // equal "plist", so a dot in the folder's name does no harm.
        const bool plist = dot != std::string::npos && file.compare(dot + 1, std::string::npos, "plist") == 0;
        if ((plist ? psethandler(file.c_str()) : fsethandler(file.c_str())) != 0) status = 1;
    }
    return status;
}
