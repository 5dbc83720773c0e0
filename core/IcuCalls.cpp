// ICU's date functions as the locale's day texts call them, each resolved the
// first time it is called: a run that never shows a date in the user's locale
// (every enginectl transfer) does not load ICU and its 30 MB data library at
// start. ICU's headers mark its functions for export; U_EXPORT is emptied so
// that, built with hidden visibility, these names never leave the program and
// a library that uses ICU itself (Qt) keeps calling ICU directly.
#define U_EXPORT
#include <unicode/ucal.h>
#include <unicode/udat.h>
#include <unicode/uloc.h>

#include "platform/LazyLibrary.h"

namespace {

// The i18n library's dependencies (the common library) are searched as well.
plat::CLazyLibrary& Icu() {
    static plat::CLazyLibrary library(OSTREL_ICU_SONAME);
    return library;
}

}  // namespace

// ICU's names carry its version ("udat_open_72"), which the headers' macros add.
#define OSTREL_ICU_NAME(name) #name
#define OSTREL_ICU_VERSIONED(name) OSTREL_ICU_NAME(name)
#define OSTREL_ICU(name) \
    static const auto real = plat::LazyFunction<decltype(&::name)>(Icu(), OSTREL_ICU_VERSIONED(name))

extern "C" {

UDateFormat* udat_open(UDateFormatStyle timeStyle, UDateFormatStyle dateStyle, const char* locale, const UChar* tzID,
                       int32_t tzIDLength, const UChar* pattern, int32_t patternLength, UErrorCode* status) {
    OSTREL_ICU(udat_open);
    return real(timeStyle, dateStyle, locale, tzID, tzIDLength, pattern, patternLength, status);
}

void udat_close(UDateFormat* format) {
    OSTREL_ICU(udat_close);
    real(format);
}

int32_t udat_format(const UDateFormat* format, UDate dateToFormat, UChar* result, int32_t resultLength,
                    UFieldPosition* position, UErrorCode* status) {
    OSTREL_ICU(udat_format);
    return real(format, dateToFormat, result, resultLength, position, status);
}

const UCalendar* udat_getCalendar(const UDateFormat* format) {
    OSTREL_ICU(udat_getCalendar);
    return real(format);
}

UCalendar* ucal_clone(const UCalendar* calendar, UErrorCode* status) {
    OSTREL_ICU(ucal_clone);
    return real(calendar, status);
}

void ucal_close(UCalendar* calendar) {
    OSTREL_ICU(ucal_close);
    real(calendar);
}

void ucal_setMillis(UCalendar* calendar, UDate dateTime, UErrorCode* status) {
    OSTREL_ICU(ucal_setMillis);
    real(calendar, dateTime, status);
}

int32_t ucal_get(const UCalendar* calendar, UCalendarDateFields field, UErrorCode* status) {
    OSTREL_ICU(ucal_get);
    return real(calendar, field, status);
}

int32_t ucal_getDefaultTimeZone(UChar* result, int32_t resultCapacity, UErrorCode* status) {
    OSTREL_ICU(ucal_getDefaultTimeZone);
    return real(result, resultCapacity, status);
}

const char* uloc_getDefault() {
    OSTREL_ICU(uloc_getDefault);
    return real();
}

}  // extern "C"
