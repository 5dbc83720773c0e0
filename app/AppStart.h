// What the application sets up before its first window and tears down after
// its last: the shared text converters, its folders and the preferences model.
#pragma once

#include <memory>

class NPrefs;
namespace plat { class UserDefaults; }

class AppServices {
public:
    // Makes the converters and folders, then loads the preferences from
    // `store` and writes them back at once, so a first run leaves a complete
    // defaults file behind even if the program does not end normally.
    explicit AppServices(plat::UserDefaults& store);
    // Saves the preferences and synchronises the store.
    ~AppServices();

    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

private:
    std::unique_ptr<NPrefs> iPrefs;
};
