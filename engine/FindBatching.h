// How a server search hands its hits to the window: in batches, one answered
// message each, so many hits or whatever it holds once this long has passed
// since the last batch (and the rest at its end). An answered message per
// hit cost more than the listings of a search.
#pragma once

#include <chrono>

struct SFindHitBatching {
    static constexpr int kHits = 256;
    static constexpr std::chrono::milliseconds kEvery{100};
    int hits = kHits;
    std::chrono::milliseconds every = kEvery;
};

// The batching of the searches that start after the call (tests make it small).
void SetFindHitBatching(SFindHitBatching batching);
SFindHitBatching FindHitBatching();
