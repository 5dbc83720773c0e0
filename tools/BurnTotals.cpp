/*
 * Sums the burn list and picks the gauge's scale again after each change, so the value and the
 * critical mark share one divisor.
 */
#include "tools/BurnTotals.h"

namespace burntotals {

void STotals::Add(std::int64_t size, std::int32_t fileCount, std::int32_t folderCount) {
    bytes += size;
    files += fileCount;
    folders += folderCount;
    // Clamped before the cast below, where a negative sum would turn huge and pick the DVD scale.
    if (bytes < 0) bytes = 0;
    if (cdScale && std::uint64_t(bytes) > kCDScaleLimit) cdScale = false;
    else if (!cdScale && std::uint64_t(bytes) <= kCDScaleLimit) cdScale = true;
}

float STotals::GaugeValue() const { return float(double(bytes) / BytesPerUnit()); }

std::optional<float> STotals::CriticalFor(std::uint64_t freeBytes) const {
    if (freeBytes == 0) return std::nullopt;
    return float(double(freeBytes) / BytesPerUnit());
}

bool STotals::FitsOn(std::uint64_t freeBytes) const { return bytes > 0 && std::uint64_t(bytes) <= freeBytes; }

}  // namespace burntotals
