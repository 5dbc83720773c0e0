// What the burning window's totals say: the bytes, files and folders in its
// list, the scale of the gauge (a CD's 900 MiB or a DVD's 9 GiB at 100 per
// cent), the gauge's value, where the medium's room puts the critical mark,
// and whether the list fits on the medium.
#pragma once

#include <cstdint>
#include <optional>

namespace burntotals {

// The CD scale ends here; above it the gauge shows the DVD scale.
inline constexpr std::uint64_t kCDScaleLimit = 943718400;  // 900 MiB
inline constexpr double kCDBytesPerUnit = 9437184;         // 900 MiB ÷ 100
inline constexpr double kDVDBytesPerUnit = 96636764.16;    // 9 GiB ÷ 100
// The ruler's step on each scale: hundreds of MiB, then GiB.
inline constexpr float kCDRulerStep = 100;
inline constexpr float kDVDRulerStep = 1.0f;
inline constexpr int kRulerPositions = 10;
// The critical level while no medium's room is known: never reached by a list that fits the scale.
inline constexpr float kNoCritical = 100.1f;

struct STotals {
    std::int64_t bytes = 0;
    std::int32_t files = 0;
    std::int32_t folders = 0;
    bool cdScale = true;

    // Adds (or with negative numbers takes away) and switches the scale:
    // above 900 MiB to the DVD scale, at or below it back to the CD scale.
    void Add(std::int64_t size, std::int32_t fileCount, std::int32_t folderCount);
    double BytesPerUnit() const { return cdScale ? kCDBytesPerUnit : kDVDBytesPerUnit; }
    float RulerStep() const { return cdScale ? kCDRulerStep : kDVDRulerStep; }
    // The gauge's percentage.
    float GaugeValue() const;
    // The critical mark for a medium with this much room; none (kNoCritical, hidden) for 0.
    std::optional<float> CriticalFor(std::uint64_t freeBytes) const;
    // An empty list never burns; a list larger than the medium's room never starts.
    bool FitsOn(std::uint64_t freeBytes) const;
};

}  // namespace burntotals
