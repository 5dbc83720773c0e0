/*
 * Packs the facts of an overwrite question into an array of display texts and unpacks them again.
 * Both directions share one index order, and the transfer direction travels as a single letter.
 * Sizes and dates are formatted while packing, so the reader gets finished text and cannot recover
 * the numbers.
 */
#include "core/OverwritePayload.h"

#include <string_view>

#include "core/TextConversions.h"

namespace {

// The order is the layout of the array, used by writer and reader alike. The count has to stay
// equal to kOverwriteTexts, since that is the index where the optional folder follows.
enum EPayloadIndex {
    kIndexName = 0,
    kIndexFirstSize,
    kIndexSecondSize,
    kIndexFirstDate,
    kIndexSecondDate,
    kIndexDirection,
    kPayloadCount
};

// The letters of directions 1 to 4, then the one for any other direction.
constexpr std::string_view kDirectionLetters = "DULR";
constexpr char kOtherLetter = 'A';

// The index is not checked here; the caller tests the array's size first.
plat::UString TextAt(const plat::Array& array, int index) {
    const plat::UString* text = array[index].AsString();
    return text != nullptr ? *text : plat::UString::Lit("?");
}

}  // namespace

plat::Array ConvertOWFilesIntoArray(const plat::UString& name, std::uint64_t firstSize,
                                    std::uint64_t secondSize, const plat::UTCDateTime* firstDate,
                                    const plat::UTCDateTime* secondDate, int direction,
                                    char thousandsSeparator, char byteChar) {
    // A zero character passes an empty text. The view points at this function's own parameter,
    // which lives until the call returns.
    return ConvertOWFilesIntoArray(name, firstSize, secondSize, firstDate, secondDate, direction,
                                   thousandsSeparator,
                                   byteChar != '\0' ? std::string_view(&byteChar, 1) : std::string_view());
}

plat::Array ConvertOWFilesIntoArray(const plat::UString& name, std::uint64_t firstSize,
                                    std::uint64_t secondSize, const plat::UTCDateTime* firstDate,
                                    const plat::UTCDateTime* secondDate, int direction,
                                    char thousandsSeparator, std::string_view byteText) {
    bool known = direction >= kOWDownload && direction <= kOWRemote;
    // Direction 2 reads index 1, "U". The range test must come first, as 0 or 5 would index
    // outside the four letters.
    char letter = known ? kDirectionLetters[direction - kOWDownload] : kOtherLetter;
    plat::Array payload(kPayloadCount);
    payload[kIndexName] = name;
    payload[kIndexFirstSize] = ConvertSizeToBytes(firstSize, thousandsSeparator, byteText);
    payload[kIndexSecondSize] = ConvertSizeToBytes(secondSize, thousandsSeparator, byteText);
    payload[kIndexFirstDate] = ConvertUTCDateToString(firstDate);
    payload[kIndexSecondDate] = ConvertUTCDateToString(secondDate);
    payload[kIndexDirection] = plat::UString::Lit(std::string_view(&letter, 1));
    return payload;
}

plat::UString OverwriteFolder(const plat::Array& array) {
    // Six entries hold no folder; it takes a seventh, at index 6.
    if (array.size() <= kOverwriteTexts) return plat::UString();
    const plat::UString* folder = array[kOverwriteTexts].AsString();
    return folder ? *folder : plat::UString();
}

bool ConvertOWFilesFromArray(const plat::Array& array, plat::UString& name,
                             plat::UString& firstSize, plat::UString& firstDate,
                             plat::UString& secondSize, plat::UString& secondDate, int& direction) {
    // A short array is refused before the outputs are touched.
    if (array.size() < kPayloadCount) return false;
    name = TextAt(array, kIndexName);
    firstSize = TextAt(array, kIndexFirstSize);
    secondSize = TextAt(array, kIndexSecondSize);
    firstDate = TextAt(array, kIndexFirstDate);
    secondDate = TextAt(array, kIndexSecondDate);
    std::string letter = TextAt(array, kIndexDirection).ToUTF8();
    // "L" is found at index 2 and gives 3, kOWLocal. Text of another length, the "?" of a non-text
    // entry and "A" are not found and give kOWOther.
    std::size_t at = letter.size() == 1 ? kDirectionLetters.find(letter[0]) : std::string_view::npos;
    direction = at == std::string_view::npos ? kOWOther : static_cast<int>(at) + kOWDownload;
    return true;
}
