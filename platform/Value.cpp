// Property-list values: container access and deep equality.
#include "platform/Value.h"

namespace plat {

const Array* Value::AsArray() const {
    auto p = std::get_if<std::shared_ptr<const Array>>(&v_);
    return p ? p->get() : nullptr;
}

const Dictionary* Value::AsDictionary() const {
    auto p = std::get_if<std::shared_ptr<const Dictionary>>(&v_);
    return p ? p->get() : nullptr;
}

bool Value::operator==(const Value& other) const {
    if (GetKind() != other.GetKind()) return false;
    // Containers are held by pointer: compare what they hold, not where.
    if (const Array* a = AsArray()) {
        const Array* b = other.AsArray();
        return a == b || *a == *b;
    }
    if (const Dictionary* a = AsDictionary()) {
        const Dictionary* b = other.AsDictionary();
        return a == b || *a == *b;
    }
    return v_ == other.v_;
}

}  // namespace plat
