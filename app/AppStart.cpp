#include "app/AppStart.h"

#include <cstdio>
#include <string>

#include "core/MacFS.h"
#include "platform/UserDefaults.h"
#include "services/NAppHelp.h"
#include "services/NPrefs.h"
#include "transfer/ClientDatabaseFactory.h"

AppServices::AppServices(plat::UserDefaults& store) {
    if (!MakeSharedTextConverters())
        std::fprintf(stderr, "Ostrel: some text converters could not be made.\n");
    // Both calls create their folder (mode 0700) on first use.
    NAppHelp::MainAppSuppFolder();
    if (!NAppHelp::MainCacheFolder())
        std::fprintf(stderr, "Ostrel: the caches folder could not be made.\n");

    iPrefs = std::make_unique<NPrefs>(store);
    // Engine clients find the resume table and segment rows through this.
    InstallClientDatabases();
    std::string error;
    if (!iPrefs->Save() || !store.Synchronize(&error))
        std::fprintf(stderr, "Ostrel: the preferences could not be written: %s\n", error.c_str());
}

// The model's destructor saves and synchronises.
AppServices::~AppServices() = default;
