// File-name templates ("*.TXT", "A*B") matched without regard to case, and
// the last component and parent folder of Unix, DOS and VMS paths.
#pragma once

#include <string>
#include <vector>

#include "core/XString.h"

class CDir {
public:
    // A template keeps at most this many pieces between its stars.
    static constexpr std::size_t kMaxPieces = 15;

    CDir() = default;

    // Compiles a template: its pieces between "*" (empty pieces skipped, at
    // most kMaxPieces), whether it starts with "*", and whether it ends with
    // "*" or `contains` asks for an open end. A null or empty template
    // matches every name. Always true.
    bool SplitFileName(const char* pattern, bool contains);
    // True when the name (compared in upper case) matches the template: the
    // pieces occur in order without overlapping, the first at the start
    // unless the template starts with "*", the last at the end unless the
    // end is open. "*" stands for any run of bytes, also an empty one.
    bool SearchingFileMatch(const char* name) const;

    std::size_t PieceCount() const { return pieces_.size(); }
    bool StartsWithStar() const { return startsWithStar_; }
    bool EndsWithStar() const { return endsWithStar_; }

    // The last component of a path, a final "/" (or DOS "\") ignored. With
    // *vms true the VMS rules apply: the file name after "]" (which clears
    // *vms), the last folder of "[A.B]" (B), else the whole path (*vms set).
    static XString SubDirName(const char* path, bool* vms);
    // The parent folder: "/a/b/" gives "/a/", "C:\a\b" gives "C:\a\"; a path
    // without separators is its own parent. With *vms true: "[A.B]" gives
    // "[A]", "[A.B]F" gives "[A.B]" (SubDirName's rules may clear *vms).
    static XString SuperDirName(const char* path, bool* vms);
    // Upper-cases the bytes in place (C library rule); null does nothing.
    static void StrUpper(char* text);

private:
    static XString VMSSubDirName(const std::string& path, bool* vms);
    static XString VMSSuperDirName(const std::string& path, bool* vms);

    std::string pattern_;  // upper case
    std::vector<std::string> pieces_;
    bool startsWithStar_ = false;
    bool endsWithStar_ = false;
};
