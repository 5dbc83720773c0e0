// The payload of the overwrite question: six display texts that the worker
// builds and the overwrite sheet reads back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/FileRef.h"
#include "platform/UString.h"
#include "platform/Value.h"

// The number of texts before an optional seventh: the destination folder's
// path, which a local copy adds so that the question can name it.
inline constexpr std::size_t kOverwriteTexts = 6;
// That folder, or empty when the payload has none.
plat::UString OverwriteFolder(const plat::Array& array);

// The direction of the transfer the question is about.
enum EOverwriteDirection {
    kOWDownload = 1,  // "D"
    kOWUpload = 2,    // "U"
    kOWLocal = 3,     // "L": local copy
    kOWRemote = 4,    // "R": server to server
    kOWOther = 5      // "A" and any other letter when read back
};

// The name, both sizes (ConvertSizeToBytes with the given separator and
// byte character), both dates (ConvertUTCDateToString) and the direction
// letter; a direction outside 1 to 4 gives "A".
plat::Array ConvertOWFilesIntoArray(const plat::UString& name, std::uint64_t firstSize,
                                    std::uint64_t secondSize, const plat::UTCDateTime* firstDate,
                                    const plat::UTCDateTime* secondDate, int direction,
                                    char thousandsSeparator, char byteChar);
// The same with the byte sign as UTF-8 text (gpByteText()).
plat::Array ConvertOWFilesIntoArray(const plat::UString& name, std::uint64_t firstSize,
                                    std::uint64_t secondSize, const plat::UTCDateTime* firstDate,
                                    const plat::UTCDateTime* secondDate, int direction,
                                    char thousandsSeparator, std::string_view byteText);

// Reads such an array back; false when it has fewer than six entries. An
// entry that is not a text reads as "?"; the letter gives 1 to 4, any other
// letter 5.
bool ConvertOWFilesFromArray(const plat::Array& array, plat::UString& name,
                             plat::UString& firstSize, plat::UString& firstDate,
                             plat::UString& secondSize, plat::UString& secondDate, int& direction);
