// The program's one transfer queue: the queue with its own client pool, its
// window (which stands in for the status panel) and the history window. The
// document windows hand their transfers to it; the Window menu shows its
// windows; while the queue has work, the status icon stands in the tray.
// Transfers that start show the window without raising it or taking
// the focus, and never again once the user closed it while they ran, until
// the user asks for it.
#pragma once

#include <QObject>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/ShellQueue.h"
#include "services/ui/WindowSheetFace.h"
#include "seams/Strings.h"
#include "queue/QueueFace.h"

class HistoryWindow;
class NClientManager;
class NMTM;
class NMTMWindow;
class NNewHistoryLog;
class NStatusIcon;
namespace seams {
class ClientFactory;
class Notifications;
class Scheduler;
class SettingsStore;
class TransferQueue;
}

class TransferQueueHost final : public QObject, public QueueFace, public ShellQueue {
    Q_OBJECT
public:
    // The settings keys of the queue window's state between runs.
    static constexpr const char* kOpenKey = "TQOpen";
    static constexpr const char* kLockKey = "TQLock";
    // Where the user left the window ("x y width height" of its frame).
    static constexpr const char* kFrameKey = "TQFrame";

    // `cacheFolder`: where the rows' trace files go (those a killed run left
    // there are removed first); empty keeps none.
    TransferQueueHost(seams::Scheduler& scheduler, seams::SettingsStore& settings, seams::ClientFactory& clients,
                      NNewHistoryLog& history, const std::string& cacheFolder, QObject* parent = nullptr);
    ~TransferQueueHost() override;

    NMTM& Queue() { return *fQueue; }

    // What the application delegate asks of the queue.
    int MainState() const override;
    void AskOverWindow(const seams::SheetRequest& request, seams::SheetContinuation then) override;
    seams::TransferQueue& HandOver() override;
    NMTMWindow& Window() { return *fWindow; }
    HistoryWindow& History();

    // The user asks for the window: it comes to the front with the focus.
    void ShowQueueWindow();
    // The frame of the document window the queue window first opens beside (none: no window).
    void SetDocumentFrame(std::function<std::optional<QRect>()> frame) { fDocumentFrame = std::move(frame); }
    void ShowHistoryWindow();
    // An upload of `localPath` ended unsent: the window comes forward with its row chosen.
    void ShowUnsentUpload(const QString& localPath);
    // After launching: the queue window shows when it showed at the last quit.
    void ShowAtStart();
    // At the quit: whether the window shows is kept for the next start.
    void SaveState() override;

    // The face of the queue.
    bool windowVisible() const override;
    bool panelHasSheet() const override;
    void showPanel(bool force) override;
    void ask(const seams::SheetRequest& request, seams::SheetContinuation then) override;
    void setBadge(const QString& text) override;
    void showStatusIcon(int mainState) override;
    NStatusIcon* StatusIcon() const { return fStatusIcon.get(); }
    // The user closed the window while transfers ran.
    bool ClosedByUser() const { return fClosedByUser; }

signals:
    // The status icon's tray item came or went.
    void statusIconShown(bool shown);

private:
    // Before its first showing: where the user left it, else beside the document window.
    void PlaceWindow();
    void Show();

    seams::SettingsStore& fSettings;
    std::function<std::optional<QRect>()> fDocumentFrame;
    bool fPlaced = false;
    NNewHistoryLog& fHistoryLog;
    seams::TableStrings fStrings;
    std::unique_ptr<seams::Notifications> fNotifications;
    // Outlives the queue: its rows give their clients back when they go.
    std::unique_ptr<NClientManager> fPool;
    std::unique_ptr<NMTM> fQueue;
    std::unique_ptr<NMTMWindow> fWindow;
    std::unique_ptr<WindowSheetFace> fSheets;
    std::unique_ptr<HistoryWindow> fHistory;
    // Made after the queue, which tells its first state while it is made.
    std::unique_ptr<NStatusIcon> fStatusIcon;
    QString fTitle;
    bool fClosedByUser = false;
};
