/*
 * Runs the external diff program on two files or two folders and turns what it prints into results
 * for the caller. For files, the mode picks the options, the output is collected line by line, and
 * the lines become either one message item, when diff only reports on the pair, or one item per
 * side-by-side line. In all-text mode the files may first be replaced by temporary copies with
 * uniform line ends, which must last until diff has finished. Folder comparison skips the copies
 * and the items and gives back diff's lines as plain text.
 */
#include "tools/DiffCompare.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "tools/ChildProcess.h"
#include "transfer/local/UniqueFd.h"

namespace diffcompare {

namespace {

constexpr const char* kDiff = "diff";
constexpr const char* kCopyTemplate = "/ostrel-diff.XXXXXX";
constexpr std::size_t kReadBytes = 65536;
// diff's exit code of files that are the same.
constexpr int kDiffSame = 0;

std::string Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// Runs diff and gives its output lines; false when it could not run.
bool RunDiff(const std::vector<std::string>& argv, const SToolEnvironment& environment,
             std::vector<std::string>& lines, int& exitCode) {
    CChildProcess child;
    if (!child.Start(argv, environment, {}, {.output = true})) return false;
    std::string pending;
    std::vector<char> buffer(kReadBytes);
    // Output is drained to its end before Wait is called, since a child blocked on a full pipe
    // would never exit.
    for (;;) {
        childio::WaitFor(child.OutputFd(), -1, -1, 1000);
        std::size_t got = 0;
        const childio::EIo io = childio::ReadSome(child.OutputFd(), buffer.data(), buffer.size(), &got);
        if (io == childio::EIo::kEnd) break;
        pending.append(buffer.data(), got);
        // A read can stop in the middle of a line, so only complete lines are taken: "ab\ncd"
        // yields "ab" and leaves "cd" in pending for the next read to continue.
        std::size_t start = 0;
        for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(pending.substr(start, end - start));
        pending.erase(0, start);
    }
    // Keeps a last line that has no line feed.
    if (!pending.empty()) lines.push_back(pending);
    child.CloseOutput();
    exitCode = child.Wait();
    return true;
}

// Temporary copies go when the comparison is done.
struct SCopies {
    std::vector<std::string> paths;
    ~SCopies() {
        for (const std::string& path : paths) unlink(path.c_str());
    }
    // Falls back to the original path when no copy was made, so only real copies are listed for
    // deletion.
    std::string Use(const std::string& path) {
        std::optional<std::string> copy = LineFeedCopy(path);
        if (!copy) return path;
        paths.push_back(*copy);
        return *copy;
    }
};

}  // namespace

// With "a" and "b", "Files a and b differ" has the pair at 6, the rest from 14, and becomes "Files
// differ."; nullopt means the line doesn't contain the pair.
std::optional<std::string> ReportWithoutNames(const std::string& line, const std::string& left,
                                              const std::string& right) {
    const std::string both = left + " and " + right;
    const std::size_t at = line.find(both);
    if (at == std::string::npos) return std::nullopt;
    const std::string before = Trimmed(std::string_view(line).substr(0, at));
    // Capped because substr throws on a start beyond the end, which a line ending in the right
    // name would cause.
    const std::size_t after = std::min(line.size(), at + both.size() + 1);  // the blank after the right name
    return before + " " + Trimmed(std::string_view(line).substr(after)) + ".";
}

std::optional<std::string> LineFeedCopy(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    if (static_cast<std::uint64_t>(st.st_size) >= kLineEndCheckLimit || st.st_size == 0) return std::nullopt;
    CUniqueFd source(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!source.Valid()) return std::nullopt;
    std::vector<char> buffer(std::max(kReadBytes, kLineEndCheckBytes));
    // Only this first block decides: a file whose first carriage return comes later is compared as
    // it is.
    const ssize_t head = read(source.Get(), buffer.data(), kLineEndCheckBytes);
    if (head <= 0 || std::find(buffer.begin(), buffer.begin() + head, '\r') == buffer.begin() + head)
        return std::nullopt;

    std::string copyPath = TemporaryFolder() + kCopyTemplate;
    // mkostemp replaces the X's in place, so copyPath holds the real name from here on.
    CUniqueFd copy(mkostemp(copyPath.data(), O_CLOEXEC));
    if (!copy.Valid()) return std::nullopt;
    // A carriage return ends a line, and so does one followed by a line feed: both become one line feed.
    bool written = true;
    // Kept across reads, so a pair split between two blocks still counts as one line end;
    // "a\r\n\nb" becomes "a\n\nb".
    bool afterReturn = false;
    std::string converted;
    // Begins with the block already read for the check, which the descriptor has moved past.
    for (ssize_t got = head; written && got > 0; got = read(source.Get(), buffer.data(), buffer.size())) {
        converted.clear();
        for (ssize_t i = 0; i < got; ++i) {
            const char c = buffer[static_cast<std::size_t>(i)];
            if (c == '\n' && afterReturn) {
                afterReturn = false;
                continue;
            }
            afterReturn = c == '\r';
            converted.push_back(afterReturn ? '\n' : c);
        }
        written = write(copy.Get(), converted.data(), converted.size()) == static_cast<ssize_t>(converted.size());
    }
    // A failed close can report a lost write, so it also discards the copy.
    if (!written || copy.Close() != 0) {
        unlink(copyPath.c_str());
        return std::nullopt;
    }
    return copyPath;
}

std::vector<NDiffItem> CompareFiles(const std::string& left, const std::string& right, int mode,
                                    const SToolEnvironment& environment) {
    SCopies copies;
    // Side by side, 200 columns wide, tabs expanded to blanks, and a report when the files are the
    // same.
    std::vector<std::string> argv = {kDiff, "-y", "-W200", "-t", "-s"};
    std::string leftPath = left, rightPath = right;
    if (mode == kDiffModeAllText) {
        argv.push_back("-a");
        leftPath = copies.Use(left);
        rightPath = copies.Use(right);
    } else if (mode == kDiffModeBrief) {
        argv.push_back("-q");
    }
    // The "--" keeps a path that begins with a dash from being read as an option.
    argv.insert(argv.end(), {"--", leftPath, rightPath});

    std::vector<std::string> lines;
    int exitCode = -1;
    if (!RunDiff(argv, environment, lines, exitCode)) return {};
    // The report of identical files follows their lines; it stands alone.
    if (exitCode == kDiffSame && !lines.empty()) lines.erase(lines.begin(), lines.end() - 1);
    // A single line may be diff's report about the two files (binary files that differ end with 1 or 2).
    if (!lines.empty() && (lines.size() == 1 || mode == kDiffModeBrief)) {
        // Searches for the paths given to diff, which may be those of the copies, because these
        // are the names it prints.
        if (std::optional<std::string> report = ReportWithoutNames(lines.front(), leftPath, rightPath))
            return {NDiffItem::InitWithMessage(*report)};
    }
    std::vector<NDiffItem> items;
    items.reserve(lines.size());
    for (const std::string& line : lines) items.push_back(NDiffItem::InitWithString(line));
    return items;
}

std::string CompareFolders(const std::string& left, const std::string& right, const SToolEnvironment& environment) {
    std::vector<std::string> lines;
    int exitCode = -1;
    // Lists differing files by name, through all subfolders; the result is empty if diff can't be
    // started.
    if (!RunDiff({kDiff, "-rq", "--", left, right}, environment, lines, exitCode)) return {};
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

}  // namespace diffcompare
