// The queue's rows as a list model, newest first, for the queue window's
// tables. The queue tells it each change as it happens (rows added at the
// top in one block, one row changed, rows removed), so a view repaints only
// what changed and never rebuilds all rows.
#pragma once

#include <QAbstractListModel>

#include <memory>
#include <vector>

class NMTMRow;
namespace seams { class Strings; }

class QueueRowsModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum ERole : int {
        kStatusTextRole = Qt::UserRole + 1,  // QString
        kFromToRole,                         // QString
        kStateRole,                          // int
        kKindRole,                           // int: 0 download, 1 upload
        kViewTypeRole,                       // int: 1 shared view, 2 running view
        kImageRole,                          // QString: the list picture's image name
        kDissolvedRole,                      // bool: the picture is faded
        kButtonActionRole,                   // int: the row button's action value (6 or 7)
        kButtonImageRole,                    // QString: the row button's image name
        kPercentRole,                        // double: the bar's value
        kIndeterminateRole,                  // bool: the bar spins
        kRowRole,                            // quintptr: the NMTMRow itself
    };

    QueueRowsModel(const std::vector<std::unique_ptr<NMTMRow>>& rows, const seams::Strings& strings,
                   QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const NMTMRow* RowAt(int index) const;
    static const NMTMRow* RowOf(const QModelIndex& index);

    // The queue's side, around its own changes of the rows.
    void BeginAddAtTop(int count);
    void EndAdd();
    void BeginRemove(int index);
    void EndRemove();
    void BeginReset();
    void EndReset();
    void RowChanged(int index);

private:
    const std::vector<std::unique_ptr<NMTMRow>>& fRows;
    const seams::Strings& fStrings;
};
