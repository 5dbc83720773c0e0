/*
 * Keeps the order, widths and sort of a pane's columns across runs and applies the column switches
 * to them. Restoring rearranges the columns already in a layout to match the stored positions, so
 * the layout must be filled first, for instance by Designed. Saving writes one width and one id
 * per position, and gives hidden columns the positions after the shown ones. Switching a column
 * off moves it from shown to kept, where its width waits until it is switched on again.
 */
#include "browser/ColumnLayout.h"

#include <QDebug>

#include <algorithm>

#include "seams/SettingsStore.h"
#include "seams/UStringQt.h"
#include "browser/BrowserTypes.h"

namespace browser {

namespace {

constexpr double kNameWidth = 260;
constexpr double kSizeWidth = 80;
constexpr double kDateWidth = 150;
constexpr double kKindWidth = 130;
constexpr double kAttributesWidth = 100;

std::string Key(const QString& text) { return text.toStdString(); }

// Accepts a stored integer as well as a real, so a width written as a whole number still counts;
// other types give no value.
std::optional<double> NumberOf(const plat::Value& value) {
    if (const double* real = value.AsReal()) return *real;
    if (const std::int64_t* integer = value.AsInteger()) return double(*integer);
    return std::nullopt;
}

std::optional<QString> TextOf(const plat::Value& value) {
    if (const plat::UString* text = value.AsString()) return seams::ToQString(*text);
    return std::nullopt;
}

}  // namespace

SColumnLayout SColumnLayout::Designed() {
    SColumnLayout layout;
    layout.shown = {{kColumnName, kNameWidth},
                    {kColumnSize, kSizeWidth},
                    {kColumnDate, kDateWidth},
                    {kColumnKind, kKindWidth},
                    {kColumnAttributes, kAttributesWidth}};
    layout.designedCount = kColumnCount;
    return layout;
}

int SColumnLayout::IndexOf(int id) const {
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (shown[i].id == id) return int(i);
    return -1;
}

QString ColumnWidthKey(int position) { return QStringLiteral("XCol%1Width").arg(position); }
QString ColumnIdKey(int position) { return QStringLiteral("XCol%1Id").arg(position); }

// Returns the lowest free id, or -1 when all are taken: with "1" and "3" used and maxId 5 it gives
// 2.
int GetUnusedColId(const QStringList& used, int maxId) {
    for (int id = 1; id <= maxId; ++id)
        if (!used.contains(QString::number(id))) return id;
    return -1;
}

SRestoredSort RestoreLayoutWithPrefix(SColumnLayout& layout, const seams::SettingsStore& store,
                                      const QString& prefix, QStringList* unplaced) {
    // Set before the early return below, so that a layout with nothing stored still knows its full
    // column count when it is saved.
    layout.designedCount = int(layout.shown.size());
    const plat::Value stored = store.value(Key(prefix + QLatin1String(kLayoutKeySuffix)));
    const plat::Dictionary* dictionary = stored.AsDictionary();
    if (!dictionary) return {};
    auto find = [&](const QString& key) -> plat::Value {
        auto it = dictionary->find(Key(key));
        return it == dictionary->end() ? plat::Value() : it->second;
    };
    const int count = int(layout.shown.size());
    std::vector<bool> placed(count, false);
    for (int position = 0; position < count; ++position) {
        const auto width = NumberOf(find(ColumnWidthKey(position)));
        const auto id = TextOf(find(ColumnIdKey(position)));
        // A position needs both its width and its id; otherwise it is skipped and the columns stay
        // as they are.
        if (!width || !id) continue;
        bool numeric = false;
        const int columnId = id->toInt(&numeric);
        // An id that is not a number, or that the layout does not show, counts as not found, so
        // stored data can never add a column.
        const int current = numeric ? layout.IndexOf(columnId) : -1;
        if (current < 0) continue;
        SColumn column = layout.shown[current];
        // A stored width that is too narrow is ignored, but the column still takes its stored
        // place.
        if (*width >= kNarrowestColumnWidth) column.width = *width;
        // The column is moved by erasing and reinserting, and placed goes through the same steps
        // so that its flags stay beside their columns. With the order 1,2,3,4,5 and id 3 stored at
        // position 0, current is 2 and the order becomes 3,1,2,4,5. An id stored twice is moved
        // again, to the later position.
        layout.shown.erase(layout.shown.begin() + current);
        placed.erase(placed.begin() + current);
        layout.shown.insert(layout.shown.begin() + position, column);
        placed.insert(placed.begin() + position, true);
    }
    // Columns that no stored entry named are logged and, if the caller passed a list, reported by
    // id.
    for (int i = 0; i < count; ++i) {
        if (placed[i]) continue;
        qInfo("column %d kept its place", layout.shown[i].id);
        if (unplaced) unplaced->append(QString::number(layout.shown[i].id));
    }
    SRestoredSort sort;
    const auto sortId = TextOf(find(QLatin1String(kSortKey)));
    const plat::Value descending = find(QLatin1String(kDescendingKey));
    // The sort is restored only when column and direction are both present; otherwise the caller
    // gets the default SRestoredSort.
    if (sortId && !descending.IsNone()) {
        sort.column = sortId->toInt();
        // The direction may be stored as a boolean or as a number, where nonzero means descending;
        // any other type means ascending.
        if (const bool* flag = descending.AsBool()) sort.descending = *flag;
        else sort.descending = NumberOf(descending).value_or(0) != 0;
    }
    return sort;
}

bool SaveLayoutWithPrefix(const SColumnLayout& layout, seams::SettingsStore& store,
                          const QString& prefix) {
    const std::string key = Key(prefix + QLatin1String(kLayoutKeySuffix));
    plat::Dictionary dictionary;
    if (const plat::Dictionary* stored = store.value(key).AsDictionary()) dictionary = *stored;
    QStringList used;
    const int present = int(layout.shown.size());
    for (int i = 0; i < present; ++i) {
        dictionary[Key(ColumnWidthKey(i))] = plat::Value(layout.shown[i].width);
        const QString id = QString::number(layout.shown[i].id);
        dictionary[Key(ColumnIdKey(i))] = plat::Value(seams::ToUString(id));
        used.append(id);
    }
    // Columns the user took away keep a place, so a later restore still
    // knows every identifier.
    for (int i = present; i < layout.designedCount; ++i) {
        // Hidden columns take the free ids in rising order. With five designed columns and 1, 3
        // and 4 shown, position 3 gets id 2 and position 4 gets id 5. This relies on the ids
        // running from 1 to designedCount.
        const int id = GetUnusedColId(used, layout.designedCount);
        if (id < 0) break;
        dictionary[Key(ColumnWidthKey(i))] = plat::Value(kRemovedColumnWidth);
        dictionary[Key(ColumnIdKey(i))] = plat::Value(seams::ToUString(QString::number(id)));
        used.append(QString::number(id));
    }
    if (layout.sortColumn > 0) {
        dictionary[kSortKey] = plat::Value(seams::ToUString(QString::number(layout.sortColumn)));
        dictionary[kDescendingKey] = plat::Value(layout.descending);
    }
    return store.setValue(key, plat::Value(std::move(dictionary)));
}

bool ApplyColumnPreferences(SColumnLayout& layout, const bool shown[4]) {
    bool changed = false;
    // The loop starts at the size column, so the name column is never hidden; shown[0] is size and
    // shown[3] is attributes.
    for (int id = kColumnSize; id <= kColumnAttributes; ++id) {
        const bool wanted = shown[id - kColumnSize];
        const int at = layout.IndexOf(id);
        if (!wanted && at >= 0) {
            layout.kept.push_back(layout.shown[at]);
            layout.shown.erase(layout.shown.begin() + at);
            changed = true;
        } else if (wanted && at < 0) {
            auto kept = std::find_if(layout.kept.begin(), layout.kept.end(),
                                     [&](const SColumn& c) { return c.id == id; });
            // A column with no kept entry, or with one that is too narrow, comes back at
            // kRemovedColumnWidth.
            SColumn column = kept != layout.kept.end() ? *kept : SColumn{id, kRemovedColumnWidth};
            if (column.width < kNarrowestColumnWidth) column.width = kRemovedColumnWidth;
            if (kept != layout.kept.end()) layout.kept.erase(kept);
            // Size returns to second place, right after the first column, while the others go to
            // the end: 1,3,4 becomes 1,2,3,4 when size is switched on. The minimum keeps the
            // insert position valid when no column is shown.
            const std::size_t place = id == kColumnSize ? std::min<std::size_t>(1, layout.shown.size())
                                                        : layout.shown.size();
            layout.shown.insert(layout.shown.begin() + place, column);
            changed = true;
        }
    }
    return changed;
}

}  // namespace browser
