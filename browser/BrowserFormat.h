// Texts of the size and date columns, and the listing request tags.
#pragma once

#include <QString>

#include <cstdint>

#include "platform/FileRef.h"

namespace browser {

// A byte count as the size column shows it ("1.5 MB").
QString ConvertSize(std::uint64_t bytes);
// Seconds as "hh:mm:ss", the hours not limited to 24.
QString ConvertSizeToTime(std::int32_t seconds);

// Which parts of a time the date column shows.
struct SDateTextOptions {
    bool column = true;        // the date column is on
    bool date = true;          // show the date part
    bool time = true;          // show the time part
    bool seconds = false;      // the time part with seconds
};
// The date column's text of a time; empty for no time or a zero time.
QString ConvertDateTime(const plat::UTCDateTime* time, const SDateTextOptions& options);
// Date and time with seconds, always both.
QString ConvertDateTimeFull(const plat::UTCDateTime& time);

// The request text without a leading tag.
QString SubfolderWithoutPrefix(const QString& request);
// True when the text starts with the tag that asks for expansion.
bool HasExpandTag(const QString& request);

// Joins a relative path and a component ("" + "a" gives "a").
QString JoinPathComponent(const QString& base, const QString& component);

}  // namespace browser
