// A service-discovery system the test drives by hand: it records what the
// browser asked for and reports whatever the test makes it report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "addressbook/ServiceDiscovery.h"

class FakeServiceDiscovery : public IServiceDiscovery {
public:
    struct SLog {
        std::vector<std::string> searches;
        int stops = 0;
        std::vector<std::uint64_t> resolves;
        std::vector<std::uint64_t> stoppedResolves;
        IServiceDiscoveryListener* listener = nullptr;
    };
    // The log outlives the fake, which its owner may delete.
    explicit FakeServiceDiscovery(SLog& log) : log_(log) {}

    void SetListener(IServiceDiscoveryListener* listener) override { log_.listener = listener; }
    void Search(const std::string& type, const std::string&) override { log_.searches.push_back(type); }
    void StopSearch() override { ++log_.stops; }
    void Resolve(std::uint64_t id, double) override { log_.resolves.push_back(id); }
    void StopResolving(std::uint64_t id) override { log_.stoppedResolves.push_back(id); }

private:
    SLog& log_;
};
