/*
 * Presents the queue's rows to Qt views as a flat, read-only list. The vector of unique_ptr cannot
 * be copied, so the model refers to the queue's own and reads the live row on each data call.
 * Whoever changes that vector must therefore wrap the change in the matching Begin and End calls,
 * and report a change inside a row through RowChanged.
 */
#include "queue/QueueRowsModel.h"

#include "queue/NMTMRow.h"
#include "queue/QueueTexts.h"
#include "queue/QueueWindowRules.h"
#include "queue/RowStates.h"

QueueRowsModel::QueueRowsModel(const std::vector<std::unique_ptr<NMTMRow>>& rows, const seams::Strings& strings,
                               QObject* parent)
    : QAbstractListModel(parent), fRows(rows), fStrings(strings) {}

int QueueRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(fRows.size());
}

const NMTMRow* QueueRowsModel::RowAt(int index) const {
    return index >= 0 && index < static_cast<int>(fRows.size()) ? fRows[std::size_t(index)].get() : nullptr;
}

// Fetches the pointer through data rather than by row number, so an index of a proxy model works
// too. An invalid index gives null; the pointer holds only while the queue keeps the row.
const NMTMRow* QueueRowsModel::RowOf(const QModelIndex& index) {
    return reinterpret_cast<const NMTMRow*>(index.data(kRowRole).value<quintptr>());
}

QVariant QueueRowsModel::data(const QModelIndex& index, int role) const {
    // Rejects foreign, nested and out-of-range indexes, so the vector access below needs no check
    // of its own.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const NMTMRow& row = *fRows[std::size_t(index.row())];
    const SRowLook look = RowLookFor(row.State(), row.iKind(), row.iHaveErrors());
    switch (role) {
        case Qt::DisplayRole: return row.pName().isEmpty() ? row.pFileName() : row.pName();
        case Qt::ToolTipRole: return QStringLiteral("%1\n%2").arg(row.pFileName(), RowFromToText(row, fStrings));
        case kStatusTextRole: return RowStatusText(row, fStrings);
        case kFromToRole: return RowFromToText(row, fStrings);
        case kStateRole: return row.State();
        case kKindRole: return row.iKind();
        case kViewTypeRole: return row.TaskType();
        case kImageRole: return QString::fromLatin1(look.image);
        case kDissolvedRole: return look.dissolved;
        case kButtonActionRole: return RowButtonAction(row.TaskType(), row.State());
        case kButtonImageRole: return QString::fromLatin1(RowButtonImage(RowButtonAction(row.TaskType(), row.State())));
        // A finished row counts as full even if its last progress stopped at, say, 97.
        case kPercentRole: return row.State() == kRowFinished ? 100.0 : row.Bars().Value();
        case kIndeterminateRole: return row.Bars().IsIndeterminate();
        case kRowRole: return QVariant::fromValue(reinterpret_cast<quintptr>(&row));
        default: return {};
    }
}

QHash<int, QByteArray> QueueRowsModel::roleNames() const {
    // Starting from the base names keeps "display" and "toolTip" usable in QML.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(kStatusTextRole, "statusText");
    names.insert(kFromToRole, "fromTo");
    names.insert(kStateRole, "state");
    names.insert(kKindRole, "kind");
    names.insert(kViewTypeRole, "viewType");
    names.insert(kImageRole, "image");
    names.insert(kDissolvedRole, "dissolved");
    names.insert(kButtonActionRole, "buttonAction");
    names.insert(kButtonImageRole, "buttonImage");
    names.insert(kPercentRole, "percent");
    names.insert(kIndeterminateRole, "indeterminate");
    names.insert(kRowRole, "row");
    return names;
}

// Qt wants the last row inclusive: 3 new rows are 0 to 2. Call it before the vector grows, with a
// count of at least 1, and EndAdd afterwards.
void QueueRowsModel::BeginAddAtTop(int count) { beginInsertRows(QModelIndex(), 0, count - 1); }
void QueueRowsModel::EndAdd() { endInsertRows(); }
void QueueRowsModel::BeginRemove(int index) { beginRemoveRows(QModelIndex(), index, index); }
void QueueRowsModel::EndRemove() { endRemoveRows(); }
void QueueRowsModel::BeginReset() { beginResetModel(); }
void QueueRowsModel::EndReset() { endResetModel(); }

// No roles are named, so views reread them all. The index must be that of an existing row.
void QueueRowsModel::RowChanged(int index) {
    const QModelIndex at = this->index(index);
    emit dataChanged(at, at);
}
