// A calendar time in seconds since the epoch, split and built in local time.
// The listing parser uses it to learn the current date for listing lines that
// give a day and a month but no year.
#pragma once

#include <ctime>

class TimeClass {
public:
    TimeClass() = default;
    explicit TimeClass(std::time_t value) : value_(value) {}

    // Stores the current time and returns it.
    std::time_t SetCurrent();

    // Splits the value in local time: full year, month 1-12, day 1-31,
    // hour 0-23, minute, second (and weekday 0 Sunday .. 6 Saturday).
    // False, with every output 0, when the value cannot be split.
    bool Get(int& year, int& month, int& day, int& hour, int& minute, int& second) const;
    bool Get(int& year, int& month, int& day, int& hour, int& minute, int& second,
             int& weekday) const;

    void SetTime(std::time_t value) { value_ = value; }
    std::time_t GetTime() const { return value_; }

    // Value := the local time with these components (full year, month 1-12);
    // the C library decides daylight saving. False when no such time exists,
    // and the value is then left unchanged.
    bool Set(int year, int month, int day, int hour, int minute, int second);

private:
    std::time_t value_ = 0;
};
