#include "services/AppVersion.h"

// Only this file is compiled with the version, so a new version rebuilds it alone.
const char* AppVersion() { return OSTREL_VERSION; }

const char* AppBuildLevel() { return OSTREL_BUILD_LEVEL; }
