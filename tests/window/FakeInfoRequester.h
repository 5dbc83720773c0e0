// A window waiting for folder sizes and permission changes: it records
// what it is told.
#pragma once

#include <utility>
#include <vector>

#include "browser/InfoRequester.h"

namespace windowtest {

class FakeInfoRequester final : public InfoRequester {
public:
    void SizeReady(const QString& text) override { sizes.push_back(text); }
    void SizeFinished() override { ++finished; }
    void PermReady(bool succeeded, bool stopped) override { perms.push_back({succeeded, stopped}); }
    QString RSuperPath() const override { return superPath; }

    std::vector<QString> sizes;
    int finished = 0;
    std::vector<std::pair<bool, bool>> perms;
    QString superPath;
};

}  // namespace windowtest
