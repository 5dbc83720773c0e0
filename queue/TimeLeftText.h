// The short time-left text of a row: "m:ss", or "h:mm:ss" from an hour on.
#pragma once

#include <QString>

QString TimeLeftText(int seconds);
