// Direct-save drops on an X display: the offered name is a property of the
// window that owns the drag's selection, and the file manager writes its
// answer into the same property.
#pragma once

#include "seams/DirectSave.h"

#include <cstdint>

namespace seams {

class XcbDirectSave final : public DirectSave {
public:
    bool Offer(const QString& fileName) override;
    std::optional<QString> Chosen() override;

private:
    std::uint32_t fWindow = 0;  // the drag selection's owner when the name was offered
};

}  // namespace seams
