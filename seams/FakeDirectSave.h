// A desktop's direct-save drops for tests: records the offered names and
// gives the answer a test sets, as a file manager would write it.
#pragma once

#include <QStringList>

#include "seams/DirectSave.h"

namespace seams {

class FakeDirectSave final : public DirectSave {
public:
    bool Offer(const QString& fileName) override {
        offered << fileName;
        return canOffer;
    }
    std::optional<QString> Chosen() override { return answer; }

    bool canOffer = true;
    QStringList offered;
    std::optional<QString> answer;
};

}  // namespace seams
