// Values as binary property lists, the form the program's own drag types
// carry between its windows.
#pragma once

#include <optional>

#include "platform/Value.h"

namespace plat {

Data BinaryPropertyList(const Value& value);
// Nothing for bytes that are not a property list.
std::optional<Value> ValueFromPropertyList(const Data& bytes);
// The same for a list in either form, binary or XML (files of other
// programs); nothing for anything else, an XML list cut short included.
std::optional<Value> ValueFromAnyPropertyList(const Data& bytes);

}  // namespace plat
