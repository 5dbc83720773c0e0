// Values as binary property lists, the form the program's own drag types
// carry between its windows.
#pragma once

#include <optional>

#include "platform/Value.h"

namespace plat {

Data BinaryPropertyList(const Value& value);
// Nothing for bytes that are not a property list.
std::optional<Value> ValueFromPropertyList(const Data& bytes);

}  // namespace plat
