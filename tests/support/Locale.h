// Runs a part of a test under a language other than English, as a user of
// the program may: dates formatted or parsed there must not change.
//
// Typical use:
//   testsupport::CLocaleScope other(testsupport::kOtherLocales);
//   OSTREL_REQUIRE_LOCALE(other);   // skips (fails under CI) without the locale data
//   ... format or parse ...
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <initializer_list>
#include <locale>
#include <string>

#include "tests/support/TestServers.h"

namespace testsupport {

// Languages whose month names differ from English ("März", "mars", "mar.").
inline const std::initializer_list<const char*> kOtherLocales = {"de_DE.UTF-8", "fr_FR.UTF-8", "pl_PL.UTF-8"};

// Sets the C and C++ global locales to the first of `names` the system has,
// and restores both at the end of the scope.
class CLocaleScope {
public:
    explicit CLocaleScope(std::initializer_list<const char*> names) {
        const char* current = std::setlocale(LC_ALL, nullptr);
        fSaved = current ? current : "C";
        for (const char* name : names) {
            if (std::setlocale(LC_ALL, name)) {
                fName = name;
                break;
            }
        }
        if (!fName.empty()) {
            try {
                fSavedGlobal = std::locale::global(std::locale(fName.c_str()));
            } catch (const std::runtime_error&) {
                // The C library has the locale and the C++ one does not: the C locale is what formats dates here.
            }
        }
    }
    ~CLocaleScope() {
        std::setlocale(LC_ALL, fSaved.c_str());
        std::locale::global(fSavedGlobal);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

    bool Active() const { return !fName.empty(); }
    const std::string& Name() const { return fName; }

private:
    std::string fSaved;
    std::locale fSavedGlobal = std::locale::classic();
    std::string fName;
};

}  // namespace testsupport

// The scope must have found a locale: the install script adds the locale
// data (locales-all); without it a test skips with a clear message, and under
// CI it fails.
#define OSTREL_REQUIRE_LOCALE(scope)                                                          \
    do {                                                                                      \
        if (!(scope).Active()) {                                                              \
            if (::testsupport::RunningUnderCi()) FAIL() << "no non-English locale installed"; \
            GTEST_SKIP() << "no non-English locale installed (locales-all)";                  \
        }                                                                                     \
    } while (false)
