// The application's history log: logins, folder changes and transfers that
// the engines did, kept per account ("user@host") in the store
// "HistoryLog". Engines hand events over from their own threads without
// waiting for the main thread; every store access happens on the main
// thread. Recording follows the user default "historyLog".
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "seams/SettingsStore.h"
#include "engine/EngineServices.h"
#include "queue/HistoryEventsModel.h"
#include "queue/HistoryStore.h"

class NNewHistoryLog : public QObject {
    Q_OBJECT
public:
    // The clearing commands' reach, in seconds back from now.
    static constexpr double kDay = -86400;
    static constexpr double kWeek = -604800;
    static constexpr double k4Weeks = -2419200;
    // Events the store refused are kept for the next save, this many at most
    // (the oldest go first).
    static constexpr std::size_t kPendingLimit = 1000;

    // `storePath` is the "HistoryLog" file; `now` the clock of the clearing
    // commands (seconds since 1970).
    NNewHistoryLog(seams::SettingsStore& settings, std::string storePath, std::function<double()> now,
                   QObject* parent = nullptr);
    ~NNewHistoryLog() override;

    // Re-reads "historyLog" (after each save of the preferences).
    void PreferencesSaved();
    bool IsActive() const { return fActive; }

    // What the engines are given: callable from any thread.
    std::shared_ptr<HistoryLogService> EngineService() const;

    // Records one event on the main thread. False when the log is off or the
    // store cannot take it.
    bool addHistoryEvent(const QString& server, const QString& user, const QString& fileName, int command,
                         int finishStatus, const QString& finishDescription, double dateStart, double dateStop);

    std::vector<std::string> Accounts();
    // The account the window shows (its pop-up's choice).
    void SelectAccount(const std::string& account);
    const std::string& SelectedAccount() const { return fSelected; }
    HistoryEventsModel* Model() { return &fModel; }

    void clearDay() { clearDate(kDay); }
    void clearWeek() { clearDate(kWeek); }
    void clear4Weeks() { clearDate(k4Weeks); }
    // Deletes the chosen account's events of the last -interval seconds.
    void clearDate(double interval);
    void clearOneServer();
    // `confirm` asks "Clear whole history logs?"; only yes deletes.
    void clearAllServers(const std::function<bool()>& confirm);

    // Writes what could not be written yet. When that fails `quitAnyway`
    // is asked; the result says whether the program may end.
    bool Save(const std::function<bool()>& quitAnyway);
    std::size_t PendingEvents() const { return fPending.size(); }
    // Refused events that did not fit among the kept ones.
    std::size_t DroppedEvents() const { return fDropped; }

signals:
    // The store cannot be opened: said once.
    void storeProblem(const QString& text);
    void accountsChanged();

private:
    class Service;
    struct SEngineEvent;
    using SPendingEvent = HistoryStore::SAccountEvent;

    // The event as stored, under its account.
    SPendingEvent MakeEvent(const QString& server, const QString& user, const QString& fileName, int command,
                            int finishStatus, const QString& finishDescription, double dateStart,
                            double dateStop) const;
    // What the store took: the account list and the shown events learn of it.
    void Noted(const SPendingEvent& added);
    // Records the events the engines handed over since the last time, in one commit.
    void RecordEngineEvents();
    bool EnsureStore();
    void Reload();
    void Keep(SPendingEvent pending);

    seams::SettingsStore& fSettings;
    std::string fStorePath;
    std::function<double()> fNow;
    HistoryStore fStore;
    bool fTriedOpen = false;
    bool fActive = true;
    std::string fSelected;
    HistoryEventsModel fModel;
    std::deque<SPendingEvent> fPending;
    std::size_t fDropped = 0;
    // The accounts the store holds, as last read or written.
    std::set<std::string> fKnownAccounts;
    bool fAccountsRead = false;
    std::shared_ptr<Service> fService;
};
