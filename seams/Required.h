// A controller is built with every service it names: one made without a
// service it declares fails at once, instead of silently doing nothing later.
#pragma once

#include <stdexcept>
#include <string>

namespace seams {

template <class Service>
void Require(const Service& service, const char* who, const char* what) {
    if (!service) throw std::invalid_argument(std::string(who) + " needs " + what);
}

}  // namespace seams
