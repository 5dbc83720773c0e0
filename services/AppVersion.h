// The program's version: the one the build gives it (the project version
// in the top CMakeLists.txt). The About texts, the user agents and Qt's
// application version all read it here.
#pragma once

const char* AppVersion();
// The build's level: its build type ("Debug", "Release", ...).
const char* AppBuildLevel();
