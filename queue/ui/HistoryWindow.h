// The history window: the account pop-up, the chosen account's events with
// their coloured status, a search field and the clearing commands.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QWidget>

#include <functional>

#include "queue/NNewHistoryLog.h"

class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    explicit HistoryWindow(NNewHistoryLog& log, QWidget* parent = nullptr);

    // Asks "Clear whole history logs?"; tests answer for the user.
    void SetConfirm(std::function<bool()> confirm) { fConfirm = std::move(confirm); }
    // YES brings the window to the front, NO closes it.
    void Show(bool show);
    void ReloadAccounts();

    QComboBox* Accounts() const { return fAccounts; }
    QTableView* Table() const { return fTable; }
    QLineEdit* Search() const { return fSearch; }
    QLabel* Problem() const { return fProblem; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    NNewHistoryLog& fLog;
    QComboBox* fAccounts;
    QTableView* fTable;
    QLineEdit* fSearch;
    QLabel* fProblem;
    std::function<bool()> fConfirm;
};
