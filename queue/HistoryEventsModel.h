// The events of the chosen account as a table: date, command, file, status
// and description, newest first, with the status coloured and a search
// filter applied.
#pragma once

#include <QAbstractTableModel>

#include <string>
#include <vector>

#include "queue/HistoryRules.h"
#include "queue/HistoryStore.h"

class HistoryEventsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum EColumn { kColumnDate, kColumnCommand, kColumnName, kColumnStatus, kColumnDescription, kColumnCount };

    // The status column's EStatusColour (the window turns it into a colour).
    static constexpr int kStatusColourRole = Qt::UserRole + 1;

    using QAbstractTableModel::QAbstractTableModel;

    void SetEvents(std::vector<SHistoryEvent> events);
    // One more event of the shown account, at its place (newest first): one
    // row is inserted, nothing is read again.
    void AddEvent(const SHistoryEvent& event);
    void SetAccounts(std::vector<std::string> accounts) { fAccounts = std::move(accounts); }
    bool HasAccount(const std::string& account) const;
    void SetFilter(EHistorySearch field, const QString& text);
    const SHistoryEvent& EventAt(int row) const { return fAll[fShown[row]]; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void Refilter();

    std::vector<SHistoryEvent> fAll;
    std::vector<std::size_t> fShown;
    std::vector<std::string> fAccounts;
    EHistorySearch fField = EHistorySearch::Any;
    QString fText;
};
