// Where the archive and compare tools find the programs they run, and the
// environment those programs get.
//
// Each program is looked up in the search path and started by its full path,
// so no shell ever reads a name or an argument. The children read their
// options only from the argument list: the variables through which the user
// can give tar, zip, unzip, zipinfo or diff options of their own, or point
// tar at another archive, are taken out; and every child prints in a UTF-8
// locale, so that names reach the parsers as UTF-8 bytes.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct SToolEnvironment {
    // The folders searched for a program, ":"-separated (the PATH form).
    std::string searchPath;

    // The process's PATH, or the system's folders when it has none.
    static SToolEnvironment FromProcess();

    // The full path of an executable file `program` in the search path; a
    // name with a "/" is taken as it is. None when nothing fits.
    std::optional<std::string> Find(const std::string& program) const;
    // The process's environment without the variables above, with PATH set
    // to the search path and LC_ALL to the UTF-8 locale.
    std::vector<std::string> ChildVariables() const;
};

// The folder for temporary files: TMPDIR, else /tmp.
std::string TemporaryFolder();
