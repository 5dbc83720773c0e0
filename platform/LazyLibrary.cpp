/*
 * Opens the library once, even when several threads ask together, then looks up each symbol by
 * name.
 */
#include "platform/LazyLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace plat {

namespace {

[[noreturn]] void Fail(const char* what, const char* name) {
    // Read before any other call, since dlerror clears its message once it is returned.
    const char* why = dlerror();
    std::fprintf(stderr, "cannot load %s: %s\n", name, why ? why : what);
    std::abort();
}

}  // namespace

void* CLazyLibrary::Symbol(const char* name) {
    std::call_once(fOpened, [this] { fHandle = dlopen(fSoName, RTLD_NOW | RTLD_LOCAL); });
    if (!fHandle) Fail("not found", fSoName);
    void* address = dlsym(fHandle, name);
    if (!address) Fail("no such symbol", name);
    return address;
}

}  // namespace plat
