// What the status icon and its panel show for the queue's totals: the
// picture of each queue state, the count, bytes and rate lines with their
// colour, the bar's percentage, and when the percentage stands by the icon.
#pragma once

#include <QString>

#include <optional>

#include "queue/QueueTotals.h"

namespace statusicon {

// The item's length without and with the percentage beside the picture.
inline constexpr int kItemLength = 18;
inline constexpr int kItemLengthWithPercent = 54;
inline int ItemLength(bool percentShown) { return percentShown ? kItemLengthWithPercent : kItemLength; }

// "status_green", "status_yellow", "status_red", "status_yellow_red" for the
// queue states 1 to 4; nothing for any other.
const char* StateImage(int state);
// A state that differs and is not 0 is taken.
inline bool TakesState(int current, int next) { return next != 0 && next != current; }

enum class ELineColour { kUnchanged, kRed, kGreen, kLightBlue };

struct SPanelTexts {
    std::optional<QString> files;        // the count line; unchanged when empty
    std::optional<QString> transferred;  // transferred / total; unchanged when empty
    QString rateLeft;
    ELineColour colour = ELineColour::kUnchanged;
    bool running = false;  // work remains: the bar shows instead of the idle message
    double percent = 0;    // the bar's value, 0 to 100
};

// `filesFormat` has three "%d" (done, of, failed); `rate` and `timeLeft` are
// the queue status view's rate and time-left texts, `leftLength` the number
// of characters cut from the end of the time left.
SPanelTexts PanelTexts(const QueueTotals& totals, const QString& filesFormat, const QString& rate,
                       const QString& timeLeft, int leftLength);
// The rate line: "rate - time left" less the time's last `leftLength`
// characters, the time alone, or nothing. A time shorter than that is used whole.
QString RateLine(const QString& rate, const QString& timeLeft, int leftLength);
// The characters of the time-left template that follow the time: its length less 3.
inline int LeftLength(const QString& timeLeftTemplate) { return int(timeLeftTemplate.size()) - 3; }

// Whether the percentage shows by the icon: asked for, except while the
// program is active and the panel comes up by itself.
inline bool ShowStatProgress(bool asked, bool active, bool panelComesUp) { return asked && !(active && panelComesUp); }

// The "%d%%" text of the icon.
QString PercentText(int percent);

}  // namespace statusicon
