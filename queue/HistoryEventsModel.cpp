/*
 * Keeps the account's events in fAll, newest first, and the indexes of those that pass the filter
 * in fShown, in ascending order. A table row is a position in fShown, which EventAt follows back
 * to the event. SetEvents and SetFilter rebuild fShown inside a model reset, while AddEvent
 * patches both vectors in place, so views keep their selection and scroll position.
 */
#include "queue/HistoryEventsModel.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>

void HistoryEventsModel::SetEvents(std::vector<SHistoryEvent> events) {
    beginResetModel();
    fAll = std::move(events);
    Refilter();
    endResetModel();
}

void HistoryEventsModel::AddEvent(const SHistoryEvent& event) {
    // Before every event that did not begin later: the store's order, newest
    // first and the latest written first among equal times.
    const auto at = std::lower_bound(fAll.begin(), fAll.end(), event.date_b,
                                     [](const SHistoryEvent& each, double start) { return each.date_b > start; });
    // Kept as an index because the insert into fAll invalidates the iterator.
    const std::size_t position = static_cast<std::size_t>(at - fAll.begin());
    const bool shown = HistoryEventMatches(event, fField, fText);
    // The ascending order of fShown makes this search valid. With fShown {0, 2, 5} and position 2
    // the row is 1.
    const auto shownAt = std::lower_bound(fShown.begin(), fShown.end(), position);
    const int row = static_cast<int>(shownAt - fShown.begin());
    // Qt must hear of the new row before the data changes, and endInsertRows must follow once it
    // has.
    if (shown) beginInsertRows(QModelIndex(), row, row);
    fAll.insert(at, event);
    // Later events have moved up by one, so their indexes must follow even when the new event is
    // filtered out; otherwise rows would show their neighbours. {0, 2, 5} becomes {0, 3, 6}, and
    // then {0, 2, 3, 6} if the event is shown.
    for (auto later = shownAt; later != fShown.end(); ++later) ++*later;
    if (shown) {
        fShown.insert(fShown.begin() + row, position);
        endInsertRows();
    }
}

bool HistoryEventsModel::HasAccount(const std::string& account) const {
    return std::find(fAccounts.begin(), fAccounts.end(), account) != fAccounts.end();
}

void HistoryEventsModel::SetFilter(EHistorySearch field, const QString& text) {
    beginResetModel();
    fField = field;
    fText = text;
    Refilter();
    endResetModel();
}

void HistoryEventsModel::Refilter() {
    fShown.clear();
    for (std::size_t i = 0; i < fAll.size(); ++i) {
        if (HistoryEventMatches(fAll[i], fField, fText)) {
            fShown.push_back(i);
        }
    }
}

int HistoryEventsModel::rowCount(const QModelIndex& parent) const {
    // A flat table has no children, so a valid parent reports no rows.
    return parent.isValid() ? 0 : static_cast<int>(fShown.size());
}

int HistoryEventsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant HistoryEventsModel::data(const QModelIndex& index, int role) const {
    // EventAt indexes without a check, so a row past the end must stop here.
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const SHistoryEvent& event = EventAt(index.row());
    if (role == kStatusColourRole && index.column() == kColumnStatus) {
        return static_cast<int>(
            HistoryStatusColour(event.status, QString::fromStdString(event.cmd_description), false));
    }
    // The cell shows a shortened name; the tooltip gives the stored one in full.
    if (role == Qt::ToolTipRole && index.column() == kColumnName) {
        return QString::fromStdString(event.name);
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    switch (index.column()) {
    case kColumnDate:
        // date_b counts seconds and Qt wants milliseconds: 1.5 becomes 1500.
        return QLocale().toString(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(event.date_b * 1000)),
                                  QLocale::ShortFormat);
    case kColumnCommand:
        return HistoryCommandName(event.cmd);
    case kColumnName:
        return HistoryShownFileName(QString::fromStdString(event.name));
    case kColumnStatus:
        return HistoryStatusText(event.status);
    case kColumnDescription:
        return HistoryShownDescription(QString::fromStdString(event.cmd_description));
    default:
        return {};
    }
}

QVariant HistoryEventsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    static const char* const kTitles[kColumnCount] = {"Date", "Command", "File", "Status", "Description"};
    return section >= 0 && section < kColumnCount ? QString::fromLatin1(kTitles[section]) : QVariant();
}
