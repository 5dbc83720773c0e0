// Turns what "zipinfo -s" and "tar -tv" print into the entries of one folder
// level of an archive: the lines of members below that level give one
// folder entry each, members further down only count towards its size.
//
// Lines come as zipinfo (Info-ZIP 3) prints them:
//   -rw-r--r--  3.0 unx     1234 tx defN 09-Jan-12 10:30 dir/file.txt
// (the date year first), as GNU tar prints them:
//   -rw-r--r-- alice/staff  1234 2009-01-12 10:30 dir/file.txt
// and as BSD tar prints them:
//   -rw-r--r--  0 alice  staff  1234 Jan 12  2009 dir/file.txt
// Header, summary and any other lines that do not fit add nothing.
//
// Entry names stay as the program printed them (tar's with their escapes,
// which the list files of the jobs pass back); display names are decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <unordered_set>

#include "core/XFileInfo.h"
#include "engine/ListingParser.h"
#include "engine/ListingWords.h"
#include "platform/FileRef.h"
#include "tools/ZipTypes.h"
#include "transfer/local/FolderCounter.h"

// The attribute of every entry of an archive listing (the panes' "in an archive").
inline constexpr std::uint32_t kFileAttrInArchive = 0x800;

class CZipListingParser {
public:
    // The work buffer of a listing job.
    static constexpr std::size_t kBufferBytes = 16384;
    // The name of the parent entry.
    static constexpr const char* kParentName = "..";

    // `folder`: the level listed, ending in "/", or none for the top. Made
    // on the thread that reads the preferences (the year rules read them).
    CZipListingParser(EZipType type, std::optional<std::string> folder);

    // Another level of the same archive, parsed from its start again (an index that keeps the
    // archive's output lists each level with one parser, made where the preferences are read).
    // `findRepeats`: members that are there more than once are looked for (RepeatedMembers).
    void SetLevel(std::optional<std::string> folder, bool findRepeats = false);

    // The time the year rules compare with (tests); 0 is the real time.
    void SetNow(std::time_t now) { fYears.SetNow(now); }

    // The entry that leads out of the level: "..", or at the top the
    // archive's own item, which leads out of the archive.
    void AddParentEntry(CFileInfoList& listing, const plat::FSSpec& archive) const;
    // Parses the complete lines of `buffer` (`length` bytes); moves an
    // incomplete last line to the start and returns its length. A line that
    // fills the whole buffer is dropped.
    std::size_t ParseListingFrom(char* buffer, std::size_t length, CFileInfoList& listing);
    // One line without its line feed, cut in place. True when it was taken
    // (also when the placement rules add nothing for it).
    bool DecodeLine(char* line, CFileInfoList& listing);
    // The output ended: a last line without a line feed is parsed, and every
    // folder entry gets the total of the files below it.
    void Finish(char* rest, std::size_t length, CFileInfoList& listing);

    // Some member's name began with "/" (tar then matches listed names only unanchored).
    bool AbsoluteMembers() const { return fAbsoluteMembers; }
    // Some member is in the archive more than once (a tar appended to): the entry shows the
    // first, the programs extract each in turn.
    bool RepeatedMembers() const { return fRepeatedMembers; }
    // Some member's path has a "." or ".." component ("./x", "../x"): no level shows it under its
    // own path, and the programs place it themselves.
    bool DottedMembers() const { return fDottedMembers; }

    static bool OnlyDigits(const char* word) { return CListingParser::OnlyDigits(word); }
    static int MonthStringToNumber(const char* word) { return CListingParser::MonthStringToNumber(word); }

private:
    struct SLine;
    bool ReadColumns(char* line, SLine& parsed) const;
        bool ReadZipDate(listing::CListingWords& words, FTIME_T& time) const;
    bool ReadTarDate(listing::CListingWords& words, FTIME_T& time) const;
    // The entry the member gives at this level, if any.
    void Place(const SLine& parsed, CFileInfoList& listing);
    void AddEntry(const SLine& parsed, const std::string& name, std::uint32_t attributes, CFileInfoList& listing);

    EZipType fType;
    bool fZip;
    std::optional<std::string> fFolder;
    CListingParser fYears;  // the engine's rules for years and times of day
    CFolderCounter fCounter;
    bool fSkippingLongLine = false;
    bool fAbsoluteMembers = false;
    bool fRepeatedMembers = false;
    bool fDottedMembers = false;
    bool fFindsRepeats = false;
    std::unordered_set<std::string> fPaths;  // of the members parsed
    std::unordered_set<std::string> fNames;  // of the entries added
};
