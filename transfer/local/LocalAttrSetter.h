// Writes one set of permission bits to everything below a local folder on a
// worker thread (the folder itself keeps its own). The owner polls
// IsFinished and then reads the result and, when it asked for them, the
// paths of the items that could not be changed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "transfer/local/LocalCounter.h"

class CLocalAttrSetter : public CLocalCounter {
public:
    CLocalAttrSetter() = default;
    ~CLocalAttrSetter() override;

    // `attributes` are the permission bits (the low nine are checked after
    // writing); with `collectErrors` every failed item's path is kept.
    bool ChangeAttr(const plat::FSSpec& folder, std::uint16_t attributes, bool collectErrors);

    // After the run: true when every item took the bits and no stop came.
    bool Succeeded() const { return fSucceeded; }
    const std::vector<std::string>& FailedPaths() const { return fFailedPaths; }

protected:
    int RunThreadFunc() override;

private:
    static void CollectFailure(void* setter, const plat::FSRef& item);

    bool fCollectErrors = false;
    bool fSucceeded = false;
    std::vector<std::string> fFailedPaths;
};
