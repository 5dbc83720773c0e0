// Property-list values of the platform layer: booleans, integers, reals,
// texts, data, dates, arrays and dictionaries. Numbers keep their kind
// (integer or real) so stored preferences read back as they were written.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/UString.h"

namespace plat {

using Data = std::vector<std::uint8_t>;

// A point in time: seconds since 1970-01-01 00:00:00 UTC.
struct Date {
    double seconds = 0;
    bool operator==(const Date&) const = default;
};

class Value;
using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value>;  // keys in UTF-8

class Value {
public:
    enum class Kind { None, Bool, Integer, Real, String, Data, Date, Array, Dictionary };

    Value() = default;
    Value(bool b) : v_(b) {}
    Value(int i) : v_(static_cast<std::int64_t>(i)) {}
    Value(unsigned int i) : v_(static_cast<std::int64_t>(i)) {}
    Value(long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(long long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(unsigned long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(unsigned long long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(double d) : v_(d) {}
    Value(UString s) : v_(std::move(s)) {}
    Value(const char* utf8) : v_(UString::Lit(utf8)) {}
    Value(Data d) : v_(std::move(d)) {}
    Value(Date d) : v_(d) {}
    Value(Array a) : v_(std::make_shared<Array>(std::move(a))) {}
    Value(Dictionary d) : v_(std::make_shared<Dictionary>(std::move(d))) {}

    Kind GetKind() const { return static_cast<Kind>(v_.index()); }
    bool IsNone() const { return GetKind() == Kind::None; }

    // Each accessor returns null when the value is of another kind.
    const bool* AsBool() const { return std::get_if<bool>(&v_); }
    const std::int64_t* AsInteger() const { return std::get_if<std::int64_t>(&v_); }
    const double* AsReal() const { return std::get_if<double>(&v_); }
    const UString* AsString() const { return std::get_if<UString>(&v_); }
    const Data* AsData() const { return std::get_if<Data>(&v_); }
    const Date* AsDate() const { return std::get_if<Date>(&v_); }
    const Array* AsArray() const;
    const Dictionary* AsDictionary() const;

    // Deep, kind-preserving equality.
    bool operator==(const Value& other) const;

private:
    // Containers are shared immutable storage; a Value is a value type.
    std::variant<std::monostate, bool, std::int64_t, double, UString, Data, Date,
                 std::shared_ptr<const Array>, std::shared_ptr<const Dictionary>>
        v_;
};

}  // namespace plat
