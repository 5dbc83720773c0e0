// Small helpers of the engine shared by several parts.
#pragma once

// The wall-clock time in seconds, with microseconds as the fraction. Every
// throttle and transfer rate is measured with it.
double PreciseTime();
