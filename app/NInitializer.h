// What runs before the event loop: older data folders moved, the start
// recorded in the defaults, the password-prompt helper named for ssh, the
// signals set up, the program's folders made and the launch mode read from
// the environment.
#pragma once

#include <string>

namespace plat { class UserDefaults; }

// How the program was launched.
enum ELaunchMode : int {
    kLaunchNormal = 0,
    kLaunchScheduled = 1,   // KWEL_CRON is "1"
    kLaunchWidget = 2,      // KWEL_WDGT is set
};

class NInitializer {
public:
    static constexpr int kDefaultsVersion = 200;
    // The older name of the data folders, moved to "Ostrel" when only it exists.
    static constexpr const char* kOlderFolderName = "Os Trel";
    static constexpr const char* kDatabaseFolderName = "OSTRELDB";
    static constexpr const char* kPasswordHelperName = "PassFetch";

    // Prepares the process in its fixed order and answers the launch mode.
    // Every step ignores its own failure and goes on.
    static ELaunchMode InitializeMain(int argc, char** argv, plat::UserDefaults& store);

    // Moves "<base>/Os Trel" to "<base>/Ostrel" in the user's data and caches
    // folders when only the former exists.
    static void ConvertFromOstrel20();
    // Makes the data folder, the caches folder and its database folder
    // (mode 0700), replacing whatever non-folder stands at their paths.
    static void CreareBDFolder();
    // The launch mode from KWEL_CRON and KWEL_WDGT; creates KWEL_CRON as "0"
    // only when it is missing, and removes KWEL_WDGT.
    static ELaunchMode TakeLaunchMode();
    // Removes the stored browser columns ("TMBrowser") when they lack the
    // last column or name one column twice.
    static void CheckTMBrowser(plat::UserDefaults& store);
    // The password-prompt helper beside the running program.
    static std::string PasswordHelperPath();
};
