// Turns the lines of a remote folder listing into FileInfoClass entries. Four
// line formats are understood (Unix long listings, old Mac OS servers,
// DOS/Windows and VMS) and the format is detected from the lines themselves.
// Lines are cut into words in place; nothing here touches a connection.
//
// Entry names stay exactly as the server sent them (they are needed for
// commands). A name may hold "/", be ".." or carry control characters, so
// code that makes a local file from it must go through SafeLocalComponent
// (core/LocalName.h).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "core/XFileInfo.h"
#include "engine/FtpErrors.h"
#include "engine/ListingSwitches.h"
#include "engine/ListingWords.h"

namespace plat {
class TextConverter;
}

// Which parser reads the lines of a listing.
enum EListingFormat : int {
    kListingUnknown = 0,  // detected from the next line
    kListingUnix = 1,
    kListingDOS = 2,
    kListingVMS = 3,
    kListingMacOS = 4,
};

// The preferences a listing reads, taken once per listing.
struct SListingPrefs {
    bool showHidden = false;    // names that begin with "."
    bool showLinks = true;      // link lines
    bool showLinkDest = false;  // keep "-> target" in display names
};

class CListingParser {
public:
    // Length of a permission text ("-rwxr-xr-x").
    static constexpr std::size_t kPermissionLength = 10;

    CListingParser();

    // Prepares a new listing: the format is detected afresh, the status and
    // the ".." time are cleared. The preferences stay as they were set: a
    // listing runs on a worker thread, which never reads the preferences
    // model; the client hands the parser its command's copy instead.
    void StartListing();

    // One line (cut in place); true when it was taken or skipped by rule.
    bool DecodeLine(char* line, CFileInfoList* list);
    bool UnixListing(char* line, CFileInfoList* list);
    bool DOSListing(char* line, CFileInfoList* list);
    bool VMSListing(char* line, CFileInfoList* list);
    bool MacOSListing(char* line, CFileInfoList* list);

    // kListingUnknown, kListingUnix or kListingMacOS for a line that looks Unix-like.
    int UnixOrMacOS(const char* line) const;

    // 1-12 for a month's three-letter name in any case, else 0 (also for null).
    static int MonthStringToNumber(const char* word);
    static bool IsMonthName(const char* word) { return MonthStringToNumber(word) != 0; }
    // Only decimal digits (true for "").
    static bool OnlyDigits(const char* word);
    // "hh:mm" as a time of the current year, anything else as a year.
    void ConvertYearOrTime(const char* word, FTIME_T& time) const;
    // ConvertYearOrTime of the two forms nearly every line has, "HH:MM" and "YYYY", read in one
    // pass: the word's length, or 0 for any other word (which the general readers take).
    std::size_t ReadUsualTimeOrYear(const char* word, FTIME_T& time) const;
    // The same for the `length` bytes at `word`, which need no terminator; five bytes are read
    // whatever the length.
    std::size_t ReadUsualTimeOrYear(const char* word, std::size_t length, FTIME_T& time) const;
    // A date later than tomorrow in the current year belongs to last year.
    void CorrectCurrentYearTime(FTIME_T* time) const;
    // A VMS protection "(RWED,RWED,RE,)" as "-rwxrwxr-x"; the text stays
    // valid until the next call.
    const char* DecodeVMSPermissions(const char* protection);

    // --- State ---
    int GetListingFormat() const { return format_; }
    void SetListingFormat(int format) { format_ = format; }
    ZOvaError GetStatus() const { return status_; }
    void SetStatus(ZOvaError status) { status_ = status; }
    // The time of the listing's ".." line; its year is -1 while there was none.
    const FTIME_T& GetUpDirTime() const { return upDirTime_; }
    void ResetUpDirTime();

    void SetHiddenSwitch(bool3 value) { hiddenSwitch_ = value; }
    bool3 GetHiddenSwitch() const { return hiddenSwitch_; }
    void SetKeepLinksSwitch(bool3 value) { keepLinksSwitch_ = value; }
    bool3 GetKeepLinksSwitch() const { return keepLinksSwitch_; }
    // The server's SYST reply, which tells Unix from Mac OS servers.
    void SetSystText(std::string text) { systText_ = std::move(text); }
    // Converter of remote names to local text; null uses the shared one.
    void SetRemoteNameConverter(plat::TextConverter* converter) { converter_ = converter; }

    // Preferences: read from the preference accessors (by the constructor,
    // on the thread that makes the parser), or set by the owner and tests.
    void ReadPreferences();
    void SetPreferences(const SListingPrefs& prefs) { prefs_ = prefs; }
    const SListingPrefs& GetPreferences() const { return prefs_; }

    // Entries handed on earlier and done with (`spent` is left empty): the next entries are
    // made in them rather than allocated anew.
    void ReuseEntries(CFileInfoList& spent);

    // The clock of the year rules; 0 means the real time.
    void SetNow(std::time_t now) {
        fixedNow_ = now;
        calendar_.usesLeft = 0;
    }

    // Off: every Unix line goes to the general readers, which the one-pass reader of the usual
    // layout must agree with (tests compare the two).
    void SetOnePassReader(bool on) { onePassReader_ = on; }
    // Whether the one-pass reader takes this line (the line itself is not changed).
    bool TakesInOnePass(const std::string& line) const;

private:
    // This year and tomorrow's date as the year rules read them (split once a second at most:
    // every line of a long listing asks).
    struct SCalendar {
        std::time_t now = -1;
        int year = 0;
        bool known = false;  // tomorrow's date could be split
        int tomorrowYear = 0, tomorrowMonth = 0, tomorrowDay = 0;
        int usesLeft = 0;  // before the clock is read again
    };
    const SCalendar& Calendar() const;

    // What the Unix parser read from the columns.
    struct SUnixColumns;

    bool Taken();                   // status 0, true
    bool Rejected(ZOvaError error); // status `error`, false
    bool ShowHidden() const;
    bool KeepLinks() const;
    std::time_t Now() const;
    int DetectFormat(const char* line) const;
    // ".." stores the time; "." and ".." are not entries.
    bool IsDotEntry(const char* name, const FTIME_T& time);
    // The layouts with a month name; on failure the line is left as it came.
    bool ReadUnixColumns(char* line, SUnixColumns& columns);
    bool ReadUnixMonthColumns(listing::CListingWords& words, SUnixColumns& columns);
    // The usual layout read in one pass; a line it declines is left as it came.
    bool ReadUsualUnixColumns(char* line, SUnixColumns& columns) const;
    // The layouts with the date in numbers.
    bool ReadUnixNumericColumns(char* line, SUnixColumns& columns);
    // Dates in the other orders some servers write: "Oct 08, 2002 09:47", "29 Jul 02:27 2014",
    // "3 29 03:26"; and lines with neither owner nor group.
    bool ReadUnixOtherDateColumns(char* line, SUnixColumns& columns);
    bool AddEntry(CFileInfoList* list, const char* name, std::uint64_t size,
                  std::uint32_t attributes, const FTIME_T& time, const char* owner,
                  const char* group, const char* permissions);
    // The same with the texts' lengths known.
    bool AddEntry(CFileInfoList* list, std::string_view name, std::uint64_t size, std::uint32_t attributes,
                  const FTIME_T& time, std::string_view owner, std::string_view group,
                  std::string_view permissions, std::uint32_t links = 0);

    int format_ = kListingUnknown;
    ZOvaError status_ = FtpNoErr;
    FTIME_T upDirTime_;
    bool3 hiddenSwitch_ = kSwitchFromPrefs;
    bool3 keepLinksSwitch_ = kSwitchFromPrefs;
    std::string systText_;
    plat::TextConverter* converter_ = nullptr;
    SListingPrefs prefs_;
    std::time_t fixedNow_ = 0;
    bool onePassReader_ = true;
    mutable SCalendar calendar_;
    std::string pendingVMSName_;  // a VMS name whose details follow on the next line
    char vmsPermissions_[kPermissionLength + 1] = {};
    CFileInfoList spare_;  // entries to refill
};
