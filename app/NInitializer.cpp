#include "app/NInitializer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <filesystem>
#include <set>
#include <system_error>

#include "app/ProcessSignals.h"
#include "platform/UserDefaults.h"
#include "services/NAppHelp.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kCronVariable = "KWEL_CRON";
constexpr const char* kWidgetVariable = "KWEL_WDGT";
constexpr const char* kBrowserColumnsKey = "TMBrowser";
constexpr const char* kLastColumnKey = "XCol8Id";

// The folder a folder step works in, else nothing when no home is known.
std::optional<std::string> DataBase() { return NAppHelp::UserDataBaseFolder(); }
std::optional<std::string> CachesBase() { return NAppHelp::UserCachesBaseFolder(); }

// Something that is not a folder goes; a missing folder is made with its
// parents. A link to a folder is that folder (the user may keep the data
// elsewhere); a link to anything else, or to nothing, goes itself, never its
// target. The program's own folders are private to the user.
void MakeFolderReplacingFile(const std::string& path) {
    std::error_code error;
    const bool present = fs::exists(fs::symlink_status(path, error));
    if (present && !fs::is_directory(fs::status(path, error))) fs::remove(path, error);
    if (!fs::exists(fs::status(path, error))) {
        fs::create_directories(path, error);
        chmod(path.c_str(), NAppHelp::kAppFolderMode);
    }
}

void MoveOlderFolder(const std::string& base) {
    const std::string older = base + "/" + NInitializer::kOlderFolderName;
    const std::string current = base + "/" + NAppHelp::kAppFolderName;
    std::error_code error;
    if (fs::is_directory(older, error) && !fs::exists(current, error)) fs::rename(older, current, error);
}

}  // namespace

void NInitializer::ConvertFromOstrel20() {
    // Stops at the first base that is not known, as the folders depend on the home.
    for (const auto& base : {DataBase(), CachesBase()}) {
        if (!base) return;
        MoveOlderFolder(*base);
    }
}

void NInitializer::CreareBDFolder() {
    if (auto base = DataBase()) MakeFolderReplacingFile(*base + "/" + NAppHelp::kAppFolderName);
    if (auto base = CachesBase()) {
        const std::string caches = *base + "/" + NAppHelp::kAppFolderName;
        MakeFolderReplacingFile(caches);
        MakeFolderReplacingFile(caches + "/" + kDatabaseFolderName);
    }
}

ELaunchMode NInitializer::TakeLaunchMode() {
    ELaunchMode mode = kLaunchNormal;
    const char* cron = std::getenv(kCronVariable);
    if (cron && std::string(cron) == "1") mode = kLaunchScheduled;
    // Without overwriting: an inherited value, "1" included, stays.
    setenv(kCronVariable, "0", 0);
    if (std::getenv(kWidgetVariable)) {
        unsetenv(kWidgetVariable);
        mode = kLaunchWidget;
    }
    return mode;
}

void NInitializer::CheckTMBrowser(plat::UserDefaults& store) {
    const auto columns = store.GetDictionary(kBrowserColumnsKey);
    if (!columns) return;
    if (!columns->count(kLastColumnKey)) {
        store.Remove(kBrowserColumnsKey);
        return;
    }
    std::set<std::string> seen;
    for (int index = 0;; ++index) {
        const auto found = columns->find("XCol" + std::to_string(index) + "Id");
        if (found == columns->end()) return;
        const plat::UString* id = found->second.AsString();
        const std::string text = id ? id->ToUTF8() : std::string();
        if (!seen.insert(text).second) {
            store.Remove(kBrowserColumnsKey);
            return;
        }
    }
}

std::string NInitializer::PasswordHelperPath() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) return kPasswordHelperName;
    return (self.parent_path() / kPasswordHelperName).string();
}

ELaunchMode NInitializer::InitializeMain(int argc, char** argv, plat::UserDefaults& store) {
    ConvertFromOstrel20();
    store.Set("LastStartPath", plat::Value(argc > 0 && argv[0] ? argv[0] : ""));
    store.Set("LastStartDate", plat::Value(plat::Date{static_cast<double>(std::time(nullptr))}));
    setenv("SSH_ASKPASS", PasswordHelperPath().c_str(), 1);
    InstallProcessSignals();
    store.Set("Version", plat::Value(kDefaultsVersion));
    CheckTMBrowser(store);
    CreareBDFolder();
    const ELaunchMode mode = TakeLaunchMode();
    std::string why;
    if (!store.Synchronize(&why)) std::fprintf(stderr, "Ostrel: the defaults could not be written: %s\n", why.c_str());
    return mode;
}
