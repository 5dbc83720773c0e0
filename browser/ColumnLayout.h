// The columns of an outline: which of "1" to "5" are shown, in what order and
// how wide, and the sort column with its direction; stored in the settings
// under prefix + "Browser2" ("B3Browser2" for window 3).
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace seams {
class SettingsStore;
}

namespace browser {

struct SColumn {
    int id = 0;
    double width = 0;
    bool operator==(const SColumn&) const = default;
};

struct SColumnLayout {
    // The shown columns in display order.
    std::vector<SColumn> shown;
    // Columns taken out by the preferences, kept to be put back.
    std::vector<SColumn> kept;
    // How many columns the outline was designed with (set on restore).
    int designedCount = 0;
    int sortColumn = 0;  // 0 until the first sort
    bool descending = false;

    // The five columns at their designed widths.
    static SColumnLayout Designed();
    int IndexOf(int id) const;
};

// Width given to a column the user removed when the layout is saved.
inline constexpr double kRemovedColumnWidth = 100;
// A stored width below this is no width a user can grab (a column saved while the view had it
// folded away): the column keeps its designed width instead, so it can be shown again.
inline constexpr double kNarrowestColumnWidth = 16;

// Key names inside the layout dictionary.
QString ColumnWidthKey(int position);
QString ColumnIdKey(int position);
inline constexpr const char* kSortKey = "XSort";
inline constexpr const char* kDescendingKey = "XDesc";
inline constexpr const char* kLayoutKeySuffix = "Browser2";

// The smallest number from 1 to `maxId` whose text is not in `used`; -1
// when there is none or `maxId` is 0.
int GetUnusedColId(const QStringList& used, int maxId);

// What restoring gives besides the widths and order: the sort to apply.
struct SRestoredSort {
    int column = 1;
    bool descending = false;
};
// Applies the stored dictionary to the layout. Columns the store does not
// place keep their position and width; their identifiers go to `unplaced`.
SRestoredSort RestoreLayoutWithPrefix(SColumnLayout& layout, const seams::SettingsStore& store,
                                      const QString& prefix, QStringList* unplaced = nullptr);
// Writes the layout over the stored dictionary (other keys are kept).
bool SaveLayoutWithPrefix(const SColumnLayout& layout, seams::SettingsStore& store,
                          const QString& prefix);

// Shows or hides columns "2" to "5" by the preferences; a put-back column
// "2" goes to the second place, the others to the end. True when anything
// changed.
bool ApplyColumnPreferences(SColumnLayout& layout, const bool shown[4]);

}  // namespace browser
