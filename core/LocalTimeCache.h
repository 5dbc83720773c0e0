// Local wall-clock times turned into seconds since 1970 as mktime does, without asking the
// C library for every one: a listing of a million entries would otherwise have the library
// look up the time zone a million times. The zone's offset is remembered per day; a day on
// which it changes (a daylight-saving switch) and any field out of its normal range are left
// to mktime.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

namespace localtime_cache {

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t year, int month, int day);

// The local time year-month-day hour:minute:second (month 1-12) as mktime would place it with
// daylight saving left to the system; none when mktime must decide (or cannot place it).
std::optional<std::int64_t> LocalToUnix(int year, int month, int day, int hour, int minute,
                                        int second);
// The same into `seconds`, false for none: a listing asks once per entry, and the optional's
// return through memory stalled every call.
bool LocalToUnix(int year, int month, int day, int hour, int minute, int second, std::int64_t& seconds);

// localtime_r of `value`, remembered for the last few values asked on this thread under the
// same zone: a parser asks for the current date once per line. False when localtime_r fails.
bool SplitLocal(std::time_t value, std::tm& parts);

}  // namespace localtime_cache
