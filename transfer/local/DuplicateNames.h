// The names of copies made beside their original: "<name> copy", then
// "<name> copy 1", "<name> copy 2" and so on.
#pragma once

#include <string>

// Number 0 gives "<name> copy", any other "<name> copy <number>". A name too
// long for the suffix to fit in one file name is cut first, never inside a
// UTF-8 character.
std::string DuplicateName(const std::string& name, int number);
