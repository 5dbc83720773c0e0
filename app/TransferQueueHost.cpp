#include "app/TransferQueueHost.h"

#include "app/NClientManager.h"

#include <QGuiApplication>

#include "seams/SettingsStore.h"
#include "seams/ui/DBusNotifications.h"
#include "queue/NMTM.h"
#include "queue/NNewHistoryLog.h"
#include "transcript/NTrace.h"
#include "queue/ui/HistoryWindow.h"
#include "queue/ui/NMTMWindow.h"
#include "queue/ui/NStatusIcon.h"
#include "queue/ui/TraceWindow.h"

namespace {

constexpr int kQueueWidth = 640;
constexpr int kQueueHeight = 320;

}  // namespace

TransferQueueHost::TransferQueueHost(seams::Scheduler& scheduler, seams::SettingsStore& settings,
                                     seams::ClientFactory& clients, NNewHistoryLog& history,
                                     const std::string& cacheFolder, QObject* parent)
    : QObject(parent),
      fSettings(settings),
      fHistoryLog(history),
      fNotifications(std::make_unique<seams::DBusNotifications>(QStringLiteral("Ostrel"))),
      fPool(std::make_unique<NClientManager>(scheduler, clients)) {
    NMTM::STranscripts transcripts;
    if (!cacheFolder.empty()) {
        NTrace::RemoveStaleFiles(cacheFolder);
        transcripts.cacheFolder = cacheFolder;
    }
    transcripts.makeWindow = TraceWindow::Maker();
    fQueue = std::make_unique<NMTM>(
        NMTM::Services{scheduler, settings, fStrings, *fNotifications, *fPool, *this, std::move(transcripts)});
    fWindow = std::make_unique<NMTMWindow>(*fQueue, settings, fStrings);
    fWindow->setObjectName(QStringLiteral("transferQueueWindow"));
    fWindow->resize(kQueueWidth, kQueueHeight);
    fTitle = fStrings.Localized("MTMTabTasks");
    fWindow->setWindowTitle(fTitle);
    fSheets = std::make_unique<WindowSheetFace>(fWindow.get());
    connect(fWindow.get(), &NMTMWindow::closedByUser, this, [this] { fClosedByUser = fQueue->TransferInProgress(); });
    fStatusIcon = std::make_unique<NStatusIcon>(
        NStatusIcon::Services{scheduler, settings, fStrings, *fQueue, [this] { return fWindow->isVisible(); }});
    connect(fStatusIcon.get(), &NStatusIcon::trayItemShown, this, &TransferQueueHost::statusIconShown);
    connect(fQueue.get(), &NMTM::statusChanged, this, [this] {
        if (fStatusIcon->ItemShown()) fStatusIcon->SetIleCzego(fQueue->WyznaczIleCzego());
    });
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            fStatusIcon->AppIsActive(state == Qt::ApplicationActive);
        });
    }
}

TransferQueueHost::~TransferQueueHost() {
    // The window, the icon and the transcripts look at the queue's rows.
    fStatusIcon.reset();
    fHistory.reset();
    fWindow.reset();
    fQueue.reset();
}

seams::TransferQueue& TransferQueueHost::HandOver() { return *fQueue; }

int TransferQueueHost::MainState() const { return fQueue->MainState(); }

void TransferQueueHost::AskOverWindow(const seams::SheetRequest& request, seams::SheetContinuation then) {
    ShowQueueWindow();
    fSheets->ask(request, std::move(then));
}

void TransferQueueHost::ShowUnsentUpload(const QString& localPath) {
    ShowQueueWindow();
    (void)fWindow->RevealUnsentUpload(localPath);
}

HistoryWindow& TransferQueueHost::History() {
    if (!fHistory) {
        fHistory = std::make_unique<HistoryWindow>(fHistoryLog);
        fHistory->setObjectName(QStringLiteral("historyWindow"));
    }
    return *fHistory;
}

void TransferQueueHost::ShowQueueWindow() {
    fClosedByUser = false;
    fWindow->setAttribute(Qt::WA_ShowWithoutActivating, false);
    fWindow->show();
    fWindow->raise();
    fWindow->activateWindow();
}

void TransferQueueHost::ShowHistoryWindow() { History().Show(true); }

void TransferQueueHost::ShowAtStart() {
    if (fSettings.boolValue(kOpenKey, false)) ShowQueueWindow();
}

void TransferQueueHost::SaveState() {
    fSettings.setValue(kOpenKey, fWindow->isVisible());
    // The window has no locked state of its own yet: the stored one is kept.
    fSettings.setValue(kLockKey, fSettings.boolValue(kLockKey, false));
    fSettings.synchronize();
}

bool TransferQueueHost::windowVisible() const { return fWindow->isVisible(); }

bool TransferQueueHost::panelHasSheet() const { return fSheets->hasAttachedSheet(); }

void TransferQueueHost::showPanel(bool force) {
    if (force) {
        // A question: the window comes up to ask it.
        ShowQueueWindow();
        return;
    }
    if (fClosedByUser || fWindow->isVisible()) return;
    // Transfers starting: seen, but the user's work keeps the focus.
    fWindow->setAttribute(Qt::WA_ShowWithoutActivating, true);
    fWindow->show();
}

void TransferQueueHost::ask(const seams::SheetRequest& request, seams::SheetContinuation then) {
    if (!fWindow->isVisible()) ShowQueueWindow();
    fSheets->ask(request, std::move(then));
}

void TransferQueueHost::setBadge(const QString& text) {
    fWindow->setWindowTitle(text.isEmpty() ? fTitle : QStringLiteral("%1 (%2)").arg(fTitle, text));
}

void TransferQueueHost::showStatusIcon(int mainState) {
    if (!fStatusIcon) return;  // the queue's first word, while it is made: idle
    if (IsIdle(mainState)) {
        // Done: the icon tells how it ended, then goes with its panel.
        if (!fStatusIcon->ItemShown()) return;
        fStatusIcon->setIState(mainState);
        fStatusIcon->SetIleCzego(fQueue->WyznaczIleCzego());
        fStatusIcon->HideWhenIdle();
        return;
    }
    fStatusIcon->ShowWithState(mainState);
    fStatusIcon->SetIleCzego(fQueue->WyznaczIleCzego());
}
