// The fixed-width announcement text that a computer publishing its address
// book carries in its Bonjour TXT record: positions 4-8 the port of the
// published book, 9-13 the port of its file server (both "%5d"), position 14
// "A" when it asks for authorization.
#pragma once

#include <optional>
#include <string>

// Field 1 or 2 as a number, field 3 as 1 or 0; 0 for a missing text, one
// shorter than 14 characters, or another field.
int GetRdvParam(const std::optional<std::string>& text, int field);
