/*
 * Turns an address-book server and a remote folder into a droplet on disk. SaveDroplet checks the
 * template, has SaveIndexForServer record a new index name, copies the template, writes the name
 * into the copy and puts the desktop entry in place last. The name joins the parts, so it must be
 * settled before the copy is made. The text helpers build the entry's Exec line from the paths of
 * the copy and of the program.
 */
#include "app/DropletSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/DropletHelper.h"
#include "core/DropletName.h"
#include "services/NAppHelp.h"

namespace dropletsave {

namespace {

constexpr const char* kEntrySuffix = ".desktop";
// Characters that make an Exec argument need quotes.
constexpr const char* kReservedInExec = " \t\n\"'\\><~|&;$*?#()`";
constexpr mode_t kCopyMode = 0700;

// Text that is not valid UTF-8 becomes an empty string instead of an error.
plat::UString UStringOf(const std::string& text) { return plat::UString::FromUTF8(text).value_or(plat::UString()); }

struct FileCloser {
    int fd;
    ~FileCloser() {
        if (fd >= 0) close(fd);
    }
};

// Starts at the descriptor's current offset and goes on after short writes: of 100 bytes with 60
// taken, the next call offers the other 40. A write that takes nothing counts as a failure, which
// keeps the loop from running forever.
bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

}  // namespace

std::string ProgramPath() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.string();
}

std::string TemplatePath() {
    const std::string program = ProgramPath();
    if (program.empty()) return {};
    const std::filesystem::path helper = std::filesystem::path(program).parent_path() / droplethelper::kHelperName;
    std::error_code error;
    return std::filesystem::is_regular_file(helper, error) ? helper.string() : std::string();
}

// Each round moves `now` on by one second: when the names for 1000 and 1001 are taken, the one for
// 1002 is stored.
std::optional<std::string> SaveIndexForServer(const std::string& objectURI, const std::string& folder,
                                              std::time_t now) {
    // Two droplets saved in one second would share a name, and the first
    // would then upload to the second one's server.
    std::string name = droplet::GetIndexName(now);
    while (NAppHelp::LoadDropletEntry(UStringOf(name))) name = droplet::GetIndexName(++now);
    if (!NAppHelp::SaveDroplet(UStringOf(name), UStringOf(objectURI), UStringOf(folder))) return std::nullopt;
    return name;
}

// Percent signs are doubled first and quotes added only where needed: 50% becomes 50%%, a b
// becomes "a b" and a$b becomes "a\$b". An empty argument becomes "", since without quotes it
// would vanish from the line.
std::string QuoteExecArgument(const std::string& argument) {
    std::string text;
    for (const char c : argument) {
        // A literal percent sign is doubled: the launcher reads %F and the like.
        if (c == '%') text += '%';
        text += c;
    }
    if (!text.empty() && text.find_first_of(kReservedInExec) == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// Applied to the finished Exec line, so a backslash from QuoteExecArgument is doubled once more:
// "a\$b" is stored as "a\\$b". The entry's reader undoes this layer first, then the quoting.
std::string EscapeStringValue(const std::string& value) {
    std::string text;
    for (const char c : value) {
        switch (c) {
            case '\\': text += "\\\\"; break;
            case '\n': text += "\\n"; break;
            case '\t': text += "\\t"; break;
            case '\r': text += "\\r"; break;
            default: text += c;
        }
    }
    return text;
}

std::string DesktopEntryText(const std::string& name, const std::string& copyPath, const std::string& programPath) {
    std::string exec = QuoteExecArgument(copyPath);
    if (!programPath.empty())
        exec += std::string(" ") + droplethelper::kProgramOption + " " + QuoteExecArgument(programPath);
    // Added after the quoting, which would have doubled its percent sign and made it plain text.
    exec += " %F";
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name=" + EscapeStringValue(name) + "\n"
           "Comment=Uploads the files dropped on it with Ostrel\n"
           "Exec=" + EscapeStringValue(exec) + "\n"
           "Icon=ostrel\n"
           "Terminal=false\n"
           "NoDisplay=true\n";
}

std::optional<Saved> SaveDroplet(const SaveRequest& request, std::string* why) {
    auto fail = [why](const std::string& text) -> std::optional<Saved> {
        if (why) *why = text;
        return std::nullopt;
    };
    if (request.objectURI.empty()) return fail("the server is not in the address book");
    // The template must carry its marker exactly once: written once, nothing of it is left over.
    FileCloser source{open(request.templatePath.c_str(), O_RDONLY | O_CLOEXEC)};
    if (source.fd < 0) return fail("the droplet template " + request.templatePath + " cannot be read");
    const int markers = droplet::CountMarkers(source.fd);
    if (markers == 0) return fail("the droplet template " + request.templatePath + " has no marker");
    if (markers > 1) return fail("the droplet template " + request.templatePath + " has more than one marker");

    const std::string support = NAppHelp::MainAppSuppFolder();
    if (support.empty()) return fail("there is no folder for the droplet");
    const std::string folder = support + "/" + kCopiesFolderName;
    // Makes the last folder level only, so the support folder must exist already; a folder from an
    // earlier save is accepted.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail("cannot make " + folder);

    const std::optional<std::string> name = SaveIndexForServer(request.objectURI, request.folder, request.now);
    if (!name) return fail("the droplet index cannot be written");
    Saved saved;
    saved.indexName = *name;
    // The file name drops the index name's last character and its leading spaces, and inner spaces
    // become dashes: " 1 2x" would give "1-2".
    std::string stem = Trimmed(name->substr(0, name->size() - 1));
    for (char& c : stem)
        if (c == ' ') c = '-';
    saved.copyPath = folder + "/" + stem;

    // The copy: the template's bytes, then the widened name over the marker.
    std::error_code error;
    // copy_file without options refuses an existing target, so an old copy has to go first. The
    // outcome of remove is not looked at, as copy_file sets `error` anew.
    std::filesystem::remove(saved.copyPath, error);
    std::filesystem::copy_file(request.templatePath, saved.copyPath, error);
    if (error) return fail("cannot copy the droplet template to " + saved.copyPath + ": " + error.message());
    // The copy takes over the template's mode, which may be read-only. It needs write permission
    // for the open below and the execute bit to be started.
    chmod(saved.copyPath.c_str(), kCopyMode);
    {
        FileCloser copy{open(saved.copyPath.c_str(), O_RDWR | O_CLOEXEC)};
        // The order of the tests matters: WriteAll writes wherever the template check leaves the
        // descriptor's offset.
        if (copy.fd < 0 || !droplet::IsTemplateInFile(copy.fd) || !WriteAll(copy.fd, droplet::WidenedSlot(*name)))
            return fail("cannot write the droplet's name into " + saved.copyPath);
    }

    saved.entryPath = request.entryPath;
    // The length test comes first: for a shorter path the subtraction would wrap round and compare
    // would throw.
    if (saved.entryPath.size() < std::strlen(kEntrySuffix) ||
        saved.entryPath.compare(saved.entryPath.size() - std::strlen(kEntrySuffix), std::string::npos, kEntrySuffix) != 0)
        saved.entryPath += kEntrySuffix;
    const std::string entryName = std::filesystem::path(saved.entryPath).stem().string();
    // Written beside the target, so the rename stays within one folder and replaces an old entry
    // in one step; no reader sees half an entry.
    const std::string part = saved.entryPath + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << DesktopEntryText(entryName, saved.copyPath, request.programPath);
        if (!out.flush()) return fail("cannot write " + part);
    }
    // A launcher file managers run: executable by its owner.
    chmod(part.c_str(), 0700);
    std::filesystem::rename(part, saved.entryPath, error);
    if (error) return fail("cannot write " + saved.entryPath + ": " + error.message());
    return saved;
}

}  // namespace dropletsave
