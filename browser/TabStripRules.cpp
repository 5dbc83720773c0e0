/*
 * Computes what a tab strip shows and selects, from plain values and without any widget. The
 * functions keep no state between calls: tab counts, the selection and the tally of used colours
 * belong to the caller. NextColourIndex only reads that tally, so a colour handed out has to be
 * counted by the caller, for instance through CountColour.
 */
#include "browser/TabStripRules.h"

#include <algorithm>

namespace browser::tabrules {

// A title of 21 characters stays whole, while one of 22 becomes 20 plus the three dots.
QString TruncatedTitle(const QString& title) {
    if (title.size() < kTruncateFrom) return title;
    return QStringLiteral("%1...").arg(title.left(kKeptCharacters));
}

int ButtonWidth(int titleWidth) {
    // Integer division rounds up to the next step: 31 gives 35 / 5 * 5 = 35, and with the margin a
    // button of 86. A width of 23 gives 25 + 51 = 76, which the minimum lifts to 80.
    const int rounded = (titleWidth + kWidthStep - 1) / kWidthStep * kWidthStep;
    return std::max(rounded + kTitleMargin, kMinimumWidth);
}

const std::array<STabColour, kColourCount>& ColourTable() {
    static const std::array<STabColour, kColourCount> table{{
        {0.0, 0.35, 1.0},
        {0.63, 0.0, 0.0},
        {0.65, 0.0, 1.0},
        {1.0, 0.0, 0.0},
        {1.0, 0.43, 0.0},
        {0.0, 0.55, 0.0},
        {1.0, 0.3, 1.0},
        {0.1, 0.1, 0.1},
        {1.0, 0.75, 0.0},
        {0.35, 0.35, 0.35},
    }};
    return table;
}

int NextColourIndex(const std::array<int, kColourCount>& used) {
    int best = 0;
    for (int index = 1; index < kColourCount; ++index)
        if (used[index] < used[best]) best = index;
    return best;
}

// The match is exact on all three doubles; a colour that is not in the table changes nothing.
void CountColour(std::array<int, kColourCount>& used, const STabColour& colour) {
    for (int index = 0; index < kColourCount; ++index)
        if (ColourTable()[index] == colour) ++used[index];
}

std::optional<int> SelectionAfterClose(int count, int selected, int closed) {
    if (count < 2 || closed < 0 || closed >= count) return std::nullopt;
    // Tabs right of the closed one move down by one: with tab 2 selected, closing tab 0 gives 1
    // and closing tab 3 leaves 2.
    if (closed != selected) return selected > closed ? selected - 1 : selected;
    // The right neighbour moves into the closed tab's index; the rightmost hands over to its left.
    return closed == count - 1 ? closed - 1 : closed;
}

int NextTab(int count, int selected, bool forward) {
    if (count <= 0) return -1;
    // The remainder of a negative number is negative in C++, hence the added count: stepping back
    // from 0 of 4 gives -1 + 4 = 3.
    return ((selected + (forward ? 1 : -1)) % count + count) % count;
}

std::vector<QString> DistinctServerTitles(const std::vector<SServerTitle>& tabs) {
    std::vector<QString> shown;
    shown.reserve(tabs.size());
    for (const SServerTitle& tab : tabs) {
        // A tab never matches itself, since its account equals its own; two tabs of one account
        // therefore both keep the title.
        const bool shared = std::any_of(tabs.begin(), tabs.end(), [&tab](const SServerTitle& other) {
            return other.title == tab.title && other.account != tab.account;
        });
        if (!shared || tab.account.isEmpty()) {
            shown.push_back(tab.title);
            continue;
        }
        // A long account would lose its port to the shortening: the user goes first.
        const qsizetype at = tab.account.lastIndexOf('@');
        shown.push_back(tab.account.size() >= kTruncateFrom && at >= 0 ? tab.account.mid(at + 1) : tab.account);
    }
    return shown;
}

QString AccountText(const QString& user, const QString& address) {
    QString place = address;
    const qsizetype scheme = place.indexOf(QStringLiteral("://"));
    if (scheme >= 0) place.remove(0, scheme + 3);
    if (place.endsWith('/')) place.chop(1);
    if (place.isEmpty()) return QString();
    // Both values go into one arg() call, so a "%2" inside the user name is not taken for a place
    // marker.
    return user.isEmpty() ? place : QStringLiteral("%1@%2").arg(user, place);
}

bool CloseAsksFirst(bool remote, int runningCommand) {
    return remote && runningCommand != 0 && runningCommand != kKeepAliveCommand;
}

}  // namespace browser::tabrules
