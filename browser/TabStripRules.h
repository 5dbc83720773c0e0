// The rules of a side's tab strip that do not depend on drawing: how a
// title is shortened, how wide its button is, which colour a new tab gets,
// which tab is selected after a close and where the next and previous tabs
// are. The strip widget (browser/ui/NTabs) follows them.
#pragma once

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace browser {

struct STabColour {
    double red = 0;
    double green = 0;
    double blue = 0;
    bool operator==(const STabColour&) const = default;
};

namespace tabrules {

// Titles this long or longer keep their first kKeptCharacters and "...".
inline constexpr int kTruncateFrom = 22;
inline constexpr int kKeptCharacters = 20;
// A button: its title's width rounded up to kWidthStep, plus kTitleMargin, at least kMinimumWidth.
inline constexpr int kWidthStep = 5;
inline constexpr int kTitleMargin = 51;
inline constexpr int kMinimumWidth = 80;
inline constexpr int kButtonHeight = 24;
inline constexpr int kColourCount = 10;

QString TruncatedTitle(const QString& title);
// `titleWidth`: the title's width in points, in the strip's title font.
int ButtonWidth(int titleWidth);

const std::array<STabColour, kColourCount>& ColourTable();
// The first least-used colour of the table, by how often each was handed out.
int NextColourIndex(const std::array<int, kColourCount>& used);
// Every table colour equal to `colour` counts once more (a restored tab brings its own).
void CountColour(std::array<int, kColourCount>& used, const STabColour& colour);

// The tab selected once tab `closed` of `count` goes, as an index of the
// strip after the close: the selection stays on its tab when another one
// closes; the closed selected tab hands it to its right neighbour, the
// rightmost to its left one. None when nothing would be left.
std::optional<int> SelectionAfterClose(int count, int selected, int closed);
// The next (or previous) tab, wrapping at both ends.
int NextTab(int count, int selected, bool forward);

// A server tab's title and the account it is logged in to ("user@host:port").
struct SServerTitle {
    QString title;
    QString account;
};
// The titles the server tabs show: a title that two tabs of other accounts
// share gives way to each one's account, so that the two can be told apart
// (without its user when the whole would be shortened).
std::vector<QString> DistinctServerTitles(const std::vector<SServerTitle>& tabs);
// "user@host:port" of a server address as typed (a scheme before it left
// out, the port where the address names one); the host alone without a user.
QString AccountText(const QString& user, const QString& address);

// The command that only keeps a connection alive.
inline constexpr int kKeepAliveCommand = 28;
// A server tab running a command other than the keep-alive asks before it closes.
bool CloseAsksFirst(bool remote, int runningCommand);

}  // namespace tabrules
}  // namespace browser
