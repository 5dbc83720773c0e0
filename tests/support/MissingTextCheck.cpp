// Linked into every test executable: a key that a test fake of the strings
// looks up and that the program's tables have no text for fails the test
// that looked it up, so no view under test shows a bare key unnoticed.
#include <gtest/gtest.h>

#include <string>

#include "seams/MissingText.h"

namespace {

void FailOnMissingText(std::string_view key) {
    ADD_FAILURE() << "no English text for the key \"" << std::string(key) << "\" (resources/en.lproj)";
}

const bool kInstalled = [] {
    seams::MissingTextReport() = &FailOnMissingText;
    return true;
}();

}  // namespace
