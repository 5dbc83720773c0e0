// A shared library opened the first time one of its functions is called, so
// that a run which never uses a protocol does not pay for loading its library
// (and everything that library needs) at start. The forwarding files of
// protocols/ define the library's functions under their own names and resolve
// each through LazyFunction on its first call.
#pragma once

#include <mutex>

namespace plat {

class CLazyLibrary {
public:
    // soName: the file name the program was built against ("libcurl.so.4").
    explicit CLazyLibrary(const char* soName) : fSoName(soName) {}
    CLazyLibrary(const CLazyLibrary&) = delete;
    CLazyLibrary& operator=(const CLazyLibrary&) = delete;

    // The address of a symbol of the library, opening it on first use. A
    // library or symbol that is missing ends the program with a message, as
    // the loader would have at start for a library linked the usual way.
    void* Symbol(const char* name);

private:
    const char* fSoName;
    std::once_flag fOpened;
    // Never closed: callers keep the functions for the whole run.
    void* fHandle = nullptr;
};

// The function `name` of `library`, typed as the library's header declares it.
template <typename Function>
Function LazyFunction(CLazyLibrary& library, const char* name) {
    return reinterpret_cast<Function>(library.Symbol(name));
}

}  // namespace plat
