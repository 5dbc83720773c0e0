// The argument lists the archive jobs pass, as stand-in programs first in
// the search path record them: exact vectors, the working folder, the
// contents of the list files tar reads, and names that a shell would have
// run or a program taken for options.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <map>

#include "tests/tools/ZipFixture.h"
#include "tools/ZipNames.h"

namespace {

using ziptest::TempFolder;

// Records each call: "@program", "cwd=...", one "arg=..." per argument, and
// the lines of a list file given with -T or -zT as "list=...".
constexpr const char* kRecorder = R"sh(#!/bin/sh
log="$(dirname "$0")/calls.log"
{
  printf '@%s\n' "$(basename "$0")"
  printf 'cwd=%s\n' "$(pwd)"
  listnext=
  for a in "$@"; do
    printf 'arg=%s\n' "$a"
    if [ -n "$listnext" ]; then tr '\0' '\n' < "$a" | sed 's/^/list=/'; fi
    case "$a" in -T|-zT) listnext=1 ;; *) listnext= ;; esac
  done
} >> "$log"
# A listing call prints what the test put beside the program, if anything.
listing="$0.listing"
case " $* " in *" -s "*|*" -t"*) if [ -f "$listing" ]; then cat "$listing"; fi ;; esac
cat > /dev/null
exit 0
)sh";

struct SCall {
    std::string program;
    std::string cwd;
    std::vector<std::string> args;
    std::vector<std::string> list;
};

// Installs the recording script under the names of the four programs and reads its log back. The
// script finds its log and its listing through the folder it was called from, so all four write to
// one calls.log and the calls stay in the order in which they were made.
class Recorder {
public:
    explicit Recorder(const TempFolder& folder) : fFolder(folder / "bin") {
        for (const char* program : {"tar", "zip", "unzip", "zipinfo"}) {
            const std::string path = fFolder + "/" + program;
            ziptest::WriteFile(path, kRecorder);
            chmod(path.c_str(), 0755);
        }
    }
    // What `program`'s listing calls print from now on.
    void SetListing(const std::string& program, const std::string& lines) const {
        // The script looks for this file under its own path with ".listing" added, so each program
        // can have a different listing.
        ziptest::WriteFile(fFolder + "/" + program + ".listing", lines);
    }
    SToolEnvironment Environment() const {
        return SToolEnvironment{fFolder + ":" + SToolEnvironment::FromProcess().searchPath};
    }
    // The calls so far, with the given paths replaced by their names in braces.
    std::vector<SCall> Calls(const std::map<std::string, std::string>& names) const {
        std::vector<SCall> calls;
        // If nothing has been called there is no log, which reads as an empty list of calls.
        std::istringstream log(ziptest::ReadFile(fFolder + "/calls.log").value_or(""));
        std::string line;
        while (std::getline(log, line)) {
            // Replaces every occurrence and not only whole arguments, so a path inside a longer
            // word is named too. An empty path is skipped: it would be found at every position and
            // the loop would never end.
            const auto named = [&](std::string text) {
                for (const auto& [path, name] : names)
                    for (std::size_t at; !path.empty() && (at = text.find(path)) != std::string::npos;)
                        text.replace(at, path.size(), name);
                return text;
            };
            // The "@" line opens a new call and the lines after it belong to that call; the script
            // prints it first, so `calls` is never empty when back() is used. List lines are taken
            // over without replacing paths, because the tests compare those names verbatim.
            if (line.starts_with("@")) calls.push_back({line.substr(1), {}, {}, {}});
            else if (line.starts_with("cwd=")) calls.back().cwd = named(line.substr(4));
            else if (line.starts_with("arg=")) calls.back().args.push_back(named(line.substr(4)));
            else if (line.starts_with("list=")) calls.back().list.push_back(line.substr(5));
        }
        return calls;
    }

private:
    std::string fFolder;
};

// A private list tar gets is a temporary file of its own: named {P} here.
std::string PrivateList(const std::vector<std::string>& args) {
    // The file's full name is not known beforehand, so it is recognised by a fixed part of its
    // path. An empty string means that the call had no such list.
    for (const std::string& arg : args)
        if (arg.find("/ostrel-list.") != std::string::npos) return arg;
    return {};
}

struct Bench {
    // The order of these members matters: the recorder is built inside the folder, and the object
    // under test takes its environment from the recorder.
    TempFolder folder;
    Recorder recorder{folder};
    ziptest::ZipUnderTest under{recorder.Environment()};
    std::string archive;
    std::string staging = folder / "staging";

    explicit Bench(const std::string& archiveName) : archive(folder / archiveName) {
        ziptest::WriteFile(archive, "not really an archive");
        ziptest::WriteFile(staging + "/keep", "x");
        under.Open(archive);
    }
    // Gives the recorded calls with the changing paths replaced by short names, so that they can
    // be compared with fixed vectors. The temporary destination is looked up at the time of the
    // call, so this has to run after the action that sets it.
    std::vector<SCall> Calls(const std::string& list = {}) const {
        std::map<std::string, std::string> names = {{archive, "{A}"}, {staging, "{F}"}};
        if (!list.empty()) names[list] = "{L}";
        if (!under.zip.TmpDest().empty()) names[under.zip.TmpDest()] = "{X}";
        std::vector<SCall> calls = recorder.Calls(names);
        // Each call is searched separately, since every run can have a private list with a
        // different name.
        for (SCall& call : calls)
            if (const std::string privateList = PrivateList(call.args); !privateList.empty())
                for (std::string& arg : call.args)
                    if (arg == privateList) arg = "{P}";
        return calls;
    }
};

using Args = std::vector<std::string>;

}  // namespace

TEST(ZipArguments, CreateRunsTarOnceAndZipOncePerName) {
    struct SCase {
        const char* archive;
        EZipType type;
        std::vector<std::string> params;
        std::vector<Args> calls;
    };
    // One plain name, one that looks like an option, two that a shell would run as commands, and
    // one with both kinds of quotes.
    const std::vector<std::string> names = {"a.txt", "-rf", "$(touch PWNED)", "`touch PWNED2`", "q\"uo'te"};
    // tar reads all five names from the list in one call, while zip is called five times. For zip
    // a leading dash is hidden behind "./", so "-rf" becomes "./-rf". The first parameter is
    // joined to the option, "9" giving -qr9, and the second follows -P as one argument with its
    // blank intact.
    const SCase cases[] = {
        {"new.tar", kZipTar, {}, {{"-cvf", "{A}", "--verbatim-files-from", "-T", "{L}"}}},
        {"new.tgz", kZipTgz, {}, {{"-zcvf", "{A}", "--verbatim-files-from", "-T", "{L}"}}},
        {"new.tgz", kZipTgzPlain, {}, {{"-zcvf", "{A}", "--verbatim-files-from", "-T", "{L}"}}},
        {"new.tbz", kZipTbz, {}, {{"--bzip2", "-cvf", "{A}", "--verbatim-files-from", "-T", "{L}"}}},
        {"new.zip", kZipZip, {"9", "se cret"},
         {{"-qr9", "-P", "se cret", "{A}", "a.txt"}, {"-qr9", "-P", "se cret", "{A}", "./-rf"},
          {"-qr9", "-P", "se cret", "{A}", "$(touch PWNED)"}, {"-qr9", "-P", "se cret", "{A}", "`touch PWNED2`"},
          {"-qr9", "-P", "se cret", "{A}", "q\"uo'te"}}},
        {"new.zip", kZipZip, {"5"},
         {{"-qr5", "{A}", "a.txt"}, {"-qr5", "{A}", "./-rf"}, {"-qr5", "{A}", "$(touch PWNED)"},
          {"-qr5", "{A}", "`touch PWNED2`"}, {"-qr5", "{A}", "q\"uo'te"}}},
        {"new.zip", kZipZip, {},
         {{"-qr", "{A}", "a.txt"}, {"-qr", "{A}", "./-rf"}, {"-qr", "{A}", "$(touch PWNED)"},
          {"-qr", "{A}", "`touch PWNED2`"}, {"-qr", "{A}", "q\"uo'te"}}},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.archive + std::string(" type ") + std::to_string(test.type));
        Bench bench("unused.zip");
        const std::string list = ziptest::WriteList(bench.folder, "names", names);
        const std::string archive = bench.folder / test.archive;
        // The bench was opened on another archive; without this change the new one would appear
        // with its full path instead of {A}.
        bench.archive = archive;
        bench.under.zip.Create(list, bench.staging, test.type, archive, test.params);
        // The log is complete only after the last program has ended, so nothing may be read from
        // it earlier.
        ASSERT_TRUE(bench.under.pane.WaitForEnd());
        EXPECT_EQ(bench.under.zip.LastAction(), kZipActionCreate);
        EXPECT_TRUE(bench.under.zip.Archive().empty()) << "no current archive after a create";
        const std::vector<SCall> calls = bench.Calls(list);
        // The loop below indexes the expected calls by position, so the counts must agree first.
        ASSERT_EQ(calls.size(), test.calls.size());
        for (std::size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].program, test.type == kZipZip ? "zip" : "tar");
            EXPECT_EQ(calls[i].args, test.calls[i]);
            EXPECT_EQ(calls[i].cwd, "{F}") << "names are relative to the source folder";
        }
        if (test.type != kZipZip) {
            EXPECT_EQ(calls[0].list, names) << "tar reads the names verbatim";
        }
        // Had a shell seen the names, touch would have left these files in its working folder. The
        // staging folder and the one above it are both checked.
        for (const char* made : {"PWNED", "PWNED2"}) {
            EXPECT_FALSE(ziptest::Exists(bench.staging + "/" + made));
            EXPECT_FALSE(ziptest::Exists(bench.folder / made));
        }
    }
}

TEST(ZipArguments, AppendAndDeleteListAgainAfterwards) {
    struct SCase {
        const char* what;
        const char* archive;
        bool append;
        std::vector<std::string> names;
        std::vector<SCall> calls;
    };
    const SCase cases[] = {
        {"tar append", "a.tar", true, {"x/-v", "y"},
         {{"tar", "{F}", {"--append", "--verbatim-files-from", "-T", "{L}", "-vf", "{A}"}, {"x/-v", "y"}},
          {"tar", "", {"-tvf", "{A}"}, {}}}},
        {"tgz append", "a.tgz", true, {"y"},
         {{"tar", "{F}", {"--append", "--verbatim-files-from", "-T", "{L}", "-zvf", "{A}"}, {"y"}},
          {"tar", "", {"-tzvf", "{A}"}, {}}}},
        {"zip append", "a.zip", true, {"x", "-y"},
         {{"zip", "{F}", {"-qr", "{A}", "x"}, {}}, {"zip", "{F}", {"-qr", "{A}", "./-y"}, {}},
          {"zipinfo", "", {"-s", "{A}"}, {}}}},
        {"tar delete: escapes decoded for the verbatim list", "a.tar", false, {"caf\\303\\251", "dir/", "-x"},
         {{"tar", "", {"--delete", "--null", "--verbatim-files-from", "-T", "{P}"}, {"caf\xC3\xA9", "dir/", "-x"}},
          {"tar", "", {"-tvf", "{A}"}, {}}}},
        {"tbz delete", "a.tbz", false, {"f"},
         {{"tar", "", {"--delete", "--null", "--verbatim-files-from", "-T", "{P}"}, {"f"}},
          {"tar", "", {"--bzip2", "-tvf", "{A}"}, {}}}},
        {"tgz delete", "a.tgz", false, {"f"},
         {{"tar", "", {"--delete", "--null", "--verbatim-files-from", "-zT", "{P}"}, {"f"}},
          {"tar", "", {"-tzvf", "{A}"}, {}}}},
        {"zip delete: exact patterns, a folder with its content", "a.zip", false, {"a*b", "dir/", "-T", "../x"},
         {{"zip", "", {"-d", "{A}", "a\\*b"}, {}}, {"zip", "", {"-d", "{A}", "dir/*"}, {}},
          {"zip", "", {"-d", "{A}", "\\-T"}, {}}, {"zip", "", {"-d", "{A}", "../x"}, {}},
          {"zipinfo", "", {"-s", "{A}"}, {}}}},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.what);
        Bench bench(test.archive);
        // Set for the appends as well; the name has to survive until the listing that follows the
        // change.
        bench.under.pane.selectAfterRemoving = "next.txt";
        const std::string list = ziptest::WriteList(bench.folder, "names", test.names);
        if (test.append)
            bench.under.zip.AppendFile(&list, bench.staging);
        else
            bench.under.zip.DeleteFile(&list);
        ASSERT_TRUE(bench.under.pane.WaitForEnd());
        // Several programs ran, but the pane hears of the end only once, after the new listing.
        EXPECT_EQ(bench.under.pane.ends, 1);
        // The listing afterwards is an action of its own and replaces the append or delete as the
        // last one.
        EXPECT_EQ(bench.under.zip.LastAction(), kZipActionRelist);
        EXPECT_EQ(bench.under.zip.NameToSelect(), std::optional<std::string>("next.txt"));
        const std::vector<SCall> calls = bench.Calls(list);
        ASSERT_EQ(calls.size(), test.calls.size());
        for (std::size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].program, test.calls[i].program) << i;
            EXPECT_EQ(calls[i].args, test.calls[i].args) << i;
            // Only the appends and a few others name a folder here, because their names are
            // relative to it.
            if (!test.calls[i].cwd.empty()) {
                EXPECT_EQ(calls[i].cwd, test.calls[i].cwd) << i;
            }
            // For calls without a list file both sides are empty, so this also shows that no list
            // was passed where none belongs.
            EXPECT_EQ(calls[i].list, test.calls[i].list) << i;
        }
        if (test.append) {
            EXPECT_FALSE(ziptest::Exists(bench.staging)) << "the staging folder goes";
        }
    }
}

TEST(ZipArguments, ExtractAndList) {
    // Listings as the programs print them: a link, which only the program's own extraction
    // gives, and an empty file, which the copy streams.
    const std::string tarLink = "lrwxrwxrwx user/group 0 2024-01-01 10:00 lnk -> f\n";
    const std::string zipLink = "lrwxrwxrwx  3.0 unx        1 bx stor 24-Jan-01 10:00 lnk\n";
    const std::string tarFile = "-rw-r--r-- user/group 0 2024-01-01 10:00 f\n";
    const std::string zipFile = "-rw-r--r--  3.0 unx        0 bx stor 24-Jan-01 10:00 f\n";
    struct SCase {
        const char* what;
        const char* archive;
        std::optional<std::vector<std::string>> names;  // none: the whole archive
        std::vector<SCall> calls;
        std::string listing = {};  // what the listing program prints
    };
    const SCase cases[] = {
        {"tar, listed members", "a.tar", std::vector<std::string>{"dir/f", "../up", "/abs", "-x"},
         {{"tar", "", {"-xvC", "{X}", "--null", "--verbatim-files-from", "-T", "{P}"}, {"dir/f", "/abs", "-x"}}}},
        // A whole tar is read as a location first; holding a link, it is the program's to extract,
        // listed again for the sizes it announces.
        {"tar, all", "a.tar", std::nullopt,
         {{"tar", "", {"-tvf", "{A}"}, {}}, {"tar", "", {"-tvf", "{A}"}, {}}, {"tar", "", {"-xvC", "{X}"}, {}}},
         tarLink},
        {"tgz, all", "a.tar.gz", std::nullopt,
         {{"tar", "", {"-tzvf", "{A}"}, {}}, {"tar", "", {"-tzvf", "{A}"}, {}}, {"tar", "", {"-xzvC", "{X}"}, {}}},
         tarLink},
        {"tar, all, streamed", "a.tar", std::nullopt,
         {{"tar", "", {"-tvf", "{A}"}, {}},
          {"tar", "", {"-x", "-O", "-f", "{A}", "--null", "--verbatim-files-from", "-T", "-"}, {}}},
         tarFile},
        {"tbz, listed", "a.tbz", std::vector<std::string>{"f"},
         {{"tar", "", {"--bzip2", "-xvC", "{X}", "--null", "--verbatim-files-from", "-T", "{P}"}, {"f"}}}},
        {"zip, listed: one run per member", "a.zip", std::vector<std::string>{"dir/", "-T", "a[1]"},
         {{"unzip", "", {"-o", "{A}", "dir/*", "-d", "{X}"}, {}},
          {"unzip", "", {"-o", "{A}", "\\-T", "-d", "{X}"}, {}},
          {"unzip", "", {"-o", "{A}", "a\\[1]", "-d", "{X}"}, {}}}},
        {"zip, all", "a.zip", std::nullopt,
         {{"zipinfo", "", {"-s", "{A}"}, {}}, {"zipinfo", "", {"-t", "{A}"}, {}}, {"unzip", "", {"-o", "{A}", "-d", "{X}"}, {}}},
         zipLink},
        {"zip, all, streamed", "a.zip", std::nullopt,
         {{"zipinfo", "", {"-s", "{A}"}, {}}, {"unzip", "", {"-p", "{A}", "f"}, {}}}, zipFile},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.what);
        Bench bench(test.archive);
        // The third character tells the two apart: "a.zip" has a z there, the tar names used here
        // have a t.
        if (!test.listing.empty()) bench.recorder.SetListing(test.archive[2] == 'z' ? "zipinfo" : "tar", test.listing);
        const std::string destination = bench.folder / "out";
        std::filesystem::create_directory(destination);
        std::string list;
        if (test.names) list = ziptest::WriteList(bench.folder, "names", *test.names);
        // A null list asks for the whole archive, which is a different request from a list without
        // names.
        bench.under.zip.UnpackFile(test.names ? &list : nullptr, &destination, kZipActionExtractToFolder);
        const std::string partial = destination + "/tar.";
        const std::string whole = destination + "/" + zipnames::LastComponent(test.archive) + "_";
        // The program does not unpack straight into the destination but into a folder below it.
        // Listed members give a name that starts with "tar.", a whole archive one that starts with
        // its own name, such as "a.tar.gz_". The path is set as soon as UnpackFile returns.
        EXPECT_TRUE(bench.under.zip.TmpDest().starts_with(test.names ? partial : whole)) << bench.under.zip.TmpDest();
        ASSERT_TRUE(bench.under.pane.WaitForEnd());
        const std::vector<SCall> made = bench.Calls(list);
        ASSERT_EQ(made.size(), test.calls.size());
        for (std::size_t i = 0; i < made.size(); ++i) {
            EXPECT_EQ(made[i].program, test.calls[i].program) << i;
            EXPECT_EQ(made[i].args, test.calls[i].args) << i;
            // In the streamed tar case the list is "-", the standard input, which the script does
            // not record; the expected list is therefore empty.
            EXPECT_EQ(made[i].list, test.calls[i].list) << i;
        }
        EXPECT_EQ(bench.under.zip.LastAction(), kZipActionExtractToFolder);
        // Still the folder that was asked for, not the temporary one below it.
        EXPECT_EQ(bench.under.zip.DestFolder(), destination);
    }

    const std::pair<const char*, std::vector<Args>> listings[] = {
        {"a.zip", {{"-s", "{A}"}, {"-s", "{A}", "dir/*"}, {"-s", "{A}", "\\-x\\*/*"}}},
        {"a.tar", {{"-tvf", "{A}"}, {"-tvf", "{A}", "dir/"}, {"-tvf", "{A}", "--", "-x*/"}}},
        {"a.tgz", {{"-tzvf", "{A}"}, {"-tzvf", "{A}", "dir/"}, {"-tzvf", "{A}", "--", "-x*/"}}},
        {"a.tar.bz", {{"--bzip2", "-tvf", "{A}"}, {"--bzip2", "-tvf", "{A}", "dir/"},
                      {"--bzip2", "-tvf", "{A}", "--", "-x*/"}}},
    };
    for (const auto& [archive, expected] : listings) {
        SCOPED_TRACE(archive);
        Bench bench(archive);
        ASSERT_TRUE(bench.under.List());
        ASSERT_TRUE(bench.under.List("dir"));
        ASSERT_TRUE(bench.under.List("-x*/"));
        // The folder is remembered as it was given, without the escapes made for the program.
        EXPECT_EQ(bench.under.zip.Folder(), std::optional<std::string>("-x*/"));
        const std::vector<SCall> calls = bench.Calls();
        // Three calls for three listings: opening the archive in the bench ran no program of its
        // own.
        ASSERT_EQ(calls.size(), expected.size());
        for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i].args, expected[i]) << i;
    }
}
