/*
 * Shows the log's model through a colouring proxy and passes the user's choices back to the log.
 * Picking an account, typing a search or pressing a clearing button calls the log; its
 * accountsChanged and storeProblem signals come back to refill the pop-up or show the problem
 * line. ReloadAccounts runs at construction, on Show(true) and when the accounts change. Closing
 * the window saves the log. The log is held by reference, so it must outlive the window.
 */
#include "queue/ui/HistoryWindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr QSize kHistorySize(760, 420);

// Black and any value outside the enum end at the last return.
QColor ColourOf(EStatusColour colour) {
    switch (colour) {
    case EStatusColour::Green:
        return QColor::fromRgbF(0.24f, 0.5f, 0);
    case EStatusColour::Orange:
        return QColor(255, 128, 0);
    case EStatusColour::Red:
        return Qt::red;
    case EStatusColour::White:
        return Qt::white;
    case EStatusColour::Black:
        break;
    }
    return Qt::black;
}

// Colours the status column from the model's status colour; a selected row
// shows it white.
class StatusColours final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Replaces only the foreground of the status column, asking the source model for its colour
    // role. Without a valid colour there, the model's own foreground is used, as for the other
    // columns and roles.
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::ForegroundRole && index.column() == HistoryEventsModel::kColumnStatus) {
            const QVariant colour = QIdentityProxyModel::data(index, HistoryEventsModel::kStatusColourRole);
            if (colour.isValid()) {
                return ColourOf(static_cast<EStatusColour>(colour.toInt()));
            }
        }
        return QIdentityProxyModel::data(index, role);
    }
};

}  // namespace

HistoryWindow::HistoryWindow(NNewHistoryLog& log, QWidget* parent)
    : QWidget(parent, Qt::Window),
      fLog(log),
      fAccounts(new QComboBox(this)),
      fTable(new QTableView(this)),
      fSearch(new QLineEdit(this)),
      fProblem(new QLabel(this)) {
    setObjectName(QStringLiteral("NNewHistoryLog"));
    setWindowTitle(tr("History"));
    resize(kHistorySize);
    fAccounts->setObjectName(QStringLiteral("serversPopUpButton"));
    fTable->setObjectName(QStringLiteral("historyTable"));
    fSearch->setObjectName(QStringLiteral("historySearch"));
    fSearch->setPlaceholderText(tr("Search"));
    fSearch->setClearButtonEnabled(true);
    fProblem->setObjectName(QStringLiteral("historyProblem"));
    fProblem->setStyleSheet(QStringLiteral("color: red"));
    fProblem->setVisible(false);
    // A view does not own the model it is given, so the proxy gets the window as its parent to be
    // deleted with it.
    auto* colours = new StatusColours(this);
    colours->setSourceModel(fLog.Model());
    fTable->setModel(colours);
    fTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    fTable->verticalHeader()->setVisible(false);
    fTable->horizontalHeader()->setStretchLastSection(true);
    fTable->setAlternatingRowColors(true);

    auto* top = new QHBoxLayout;
    top->addWidget(fAccounts, 1);
    top->addWidget(fSearch, 1);
    auto* buttons = new QHBoxLayout;
    // The actions read fConfirm only when clicked, so it can be set further down and replaced
    // later through SetConfirm. Clearing all is the only command here that is handed the question.
    const struct {
        const char* name;
        QString title;
        std::function<void()> action;
    } commands[] = {
        {"clearDay", tr("Clear Last Day"), [this] { fLog.clearDay(); }},
        {"clearWeek", tr("Clear Last Week"), [this] { fLog.clearWeek(); }},
        {"clear4Weeks", tr("Clear Last 4 Weeks"), [this] { fLog.clear4Weeks(); }},
        {"clearOneServer", tr("Clear Server"), [this] { fLog.clearOneServer(); }},
        {"clearAllServers", tr("Clear All"), [this] { fLog.clearAllServers(fConfirm); }},
    };
    for (const auto& command : commands) {
        auto* button = new QPushButton(command.title, this);
        button->setObjectName(QString::fromLatin1(command.name));
        connect(button, &QPushButton::clicked, this, command.action);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(fProblem);
    layout->addWidget(fTable, 1);
    layout->addLayout(buttons);

    fConfirm = [this] {
        return QMessageBox::question(this, tr("History"), tr("Clear whole history logs?"),
                                     QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    };
    connect(fAccounts, &QComboBox::currentTextChanged, this,
            [this](const QString& account) { fLog.SelectAccount(account.toStdString()); });
    // The filter is set on the log's model, below the proxy, which mirrors the rows that remain.
    connect(fSearch, &QLineEdit::textChanged, this,
            [this](const QString& text) { fLog.Model()->SetFilter(EHistorySearch::Any, text); });
    connect(&fLog, &NNewHistoryLog::accountsChanged, this, &HistoryWindow::ReloadAccounts);
    connect(&fLog, &NNewHistoryLog::storeProblem, this, [this](const QString& text) {
        fProblem->setText(text);
        fProblem->setVisible(true);
    });
    ReloadAccounts();
}

void HistoryWindow::ReloadAccounts() {
    const QString chosen = fAccounts->currentText();
    // Clearing and refilling the pop-up would emit currentTextChanged and select passing accounts
    // in the log. With the signals blocked, the log is told once, by the direct SelectAccount call
    // below.
    QSignalBlocker block(fAccounts);
    fAccounts->clear();
    for (const std::string& account : fLog.Accounts()) {
        fAccounts->addItem(QString::fromStdString(account));
    }
    // An account that is gone gives -1, and the first one is taken instead. With no accounts the
    // box stays without a choice and the log is asked to select an empty name.
    const int again = fAccounts->findText(chosen);
    fAccounts->setCurrentIndex(again >= 0 ? again : 0);
    fLog.SelectAccount(fAccounts->currentText().toStdString());
    fTable->resizeColumnsToContents();
}

void HistoryWindow::Show(bool show) {
    if (show) {
        ReloadAccounts();
        this->show();
        raise();
        activateWindow();
    } else {
        close();
    }
}

void HistoryWindow::closeEvent(QCloseEvent* event) {
    // Show(false) gets here too, through close(), so the log is saved whichever way the window is
    // closed.
    fLog.Save([] { return true; });
    QWidget::closeEvent(event);
}
