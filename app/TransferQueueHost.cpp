/*
 * Owns the queue with its client pool, window and tray icon, and acts as the face through which
 * the queue shows itself. Calls from the queue arrive at showPanel, ask, setBadge and
 * showStatusIcon; user requests go through ShowQueueWindow. Both ways end in Show, which places
 * the window once per run before its first showing. fClosedByUser links them: it holds back
 * unforced showings until a request or question clears it. The window's frame and visibility
 * travel between runs through the settings.
 */
#include "app/TransferQueueHost.h"

#include "app/NClientManager.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

#include <vector>

#include "app/wnd/FrameOnScreen.h"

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
// Between the document window and the queue window opened beside it.
constexpr int kBesideGap = 5;

// The primary screen leads the list, and the loop skips it so that it is not listed twice. Without
// screens the list is empty.
std::vector<QRect> UsableScreenAreas() {
    std::vector<QRect> areas;
    if (QScreen* primary = QGuiApplication::primaryScreen()) areas.push_back(primary->availableGeometry());
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen()) areas.push_back(screen->availableGeometry());
    return areas;
}

// "10 20 640 320" gives a 640 by 320 rectangle at (10, 20). Three numbers, a word among them or a
// width of 0 give none, and the caller then falls back to the document window. Negative positions
// are accepted, as screens can lie left of or above the origin.
std::optional<QRect> FrameFromText(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 4) return std::nullopt;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        if (!ok) return std::nullopt;
    }
    if (values[2] <= 0 || values[3] <= 0) return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}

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
        // Has to come before the queue is made, so that the clearing cannot touch files of this
        // run's rows.
        NTrace::RemoveStaleFiles(cacheFolder);
        transcripts.cacheFolder = cacheFolder;
    }
    transcripts.makeWindow = TraceWindow::Maker();
    // The queue receives this object as its face while still under construction, so a call can
    // come back before the window and icon exist.
    fQueue = std::make_unique<NMTM>(
        NMTM::Services{scheduler, settings, fStrings, *fNotifications, *fPool, *this, std::move(transcripts)});
    fWindow = std::make_unique<NMTMWindow>(*fQueue, settings, fStrings);
    fWindow->setObjectName(QStringLiteral("transferQueueWindow"));
    fWindow->resize(kQueueWidth, kQueueHeight);
    fTitle = fStrings.Localized("MTMTabTasks");
    fWindow->setWindowTitle(fTitle);
    fSheets = std::make_unique<WindowSheetFace>(fWindow.get());
    // Closed by the user, running or idle, it stays closed until the user opens it again.
    connect(fWindow.get(), &NMTMWindow::closedByUser, this, [this] { fClosedByUser = true; });
    fStatusIcon = std::make_unique<NStatusIcon>(
        NStatusIcon::Services{scheduler, settings, fStrings, *fQueue, [this] { return fWindow->isVisible(); }});
    connect(fStatusIcon.get(), &NStatusIcon::trayItemShown, this, &TransferQueueHost::statusIconShown);
    // Progress is passed on only while the tray item shows; showStatusIcon sets it afresh when the
    // item appears.
    connect(fQueue.get(), &NMTM::statusChanged, this, [this] {
        if (fStatusIcon->ItemShown()) fStatusIcon->SetIleCzego(fQueue->WyznaczIleCzego());
    });
    // Under a plain QCoreApplication the cast gives null and the icon hears nothing of activation.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            fStatusIcon->AppIsActive(state == Qt::ApplicationActive);
        });
    }
}

// The icon goes first because its callback asks the window whether it is visible. The pool is a
// member declared before the queue, so it is destroyed after this body has ended the queue.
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

// Made on first use and kept afterwards, so later calls return the same window.
HistoryWindow& TransferQueueHost::History() {
    if (!fHistory) {
        fHistory = std::make_unique<HistoryWindow>(fHistoryLog);
        fHistory->setObjectName(QStringLiteral("historyWindow"));
    }
    return *fHistory;
}

void TransferQueueHost::ShowQueueWindow() {
    fClosedByUser = false;
    // Clears what showPanel or ShowAtStart may have set; otherwise this showing too would come up
    // without the focus.
    fWindow->setAttribute(Qt::WA_ShowWithoutActivating, false);
    Show();
    fWindow->raise();
    fWindow->activateWindow();
}

void TransferQueueHost::Show() {
    // Later showings skip this, so the window stays where the user moved it during the run.
    if (!fPlaced) PlaceWindow();
    fWindow->show();
}

void TransferQueueHost::PlaceWindow() {
    // Set before any outcome is known: with neither a saved frame nor a document window, the
    // position is left to the platform and not tried again.
    fPlaced = true;
    const std::vector<QRect> screens = UsableScreenAreas();
    if (const auto saved = FrameFromText(fSettings.stringValue(kFrameKey))) {
        const QRect frame = wndsettings::FrameOnScreens(*saved, screens, QSize(kQueueWidth / 2, kQueueHeight / 2));
        fWindow->resize(frame.size());
        fWindow->move(frame.topLeft());
        return;
    }
    const std::optional<QRect> document = fDocumentFrame ? fDocumentFrame() : std::nullopt;
    if (!document) return;
    // Only the position is taken; the window keeps the size it was given at construction.
    fWindow->move(wndsettings::FrameBeside(*document, fWindow->size(), screens, kBesideGap).topLeft());
}

void TransferQueueHost::ShowHistoryWindow() { History().Show(true); }

void TransferQueueHost::ShowAtStart() {
    if (!fSettings.boolValue(kOpenKey, false)) return;
    // As it was left, but the document window keeps the keys it took at the start.
    fClosedByUser = false;
    fWindow->setAttribute(Qt::WA_ShowWithoutActivating, true);
    Show();
}

void TransferQueueHost::SaveState() {
    fSettings.setValue(kOpenKey, fWindow->isVisible());
    // Where it was last, shown or not, once it was shown at all this run.
    if (fPlaced) {
        // pos() includes the window's frame and size() does not, which matches move() and resize()
        // in PlaceWindow. Mixing in another pair would shift or grow the window a little at each
        // restart.
        const QRect frame(fWindow->pos(), fWindow->size());
        const std::string text = QStringLiteral("%1 %2 %3 %4")
                                     .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
                                     .toStdString();
        // The text has the form FrameFromText reads, such as "100 80 640 320". If the window was
        // not shown in this run, the earlier stored frame stays.
        fSettings.setValue(kFrameKey, plat::Value(plat::UString::FromUTF8(text).value_or(plat::UString())));
    }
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
    // A visible window is left alone too, so its stacking and focus do not change when more
    // transfers start.
    if (fClosedByUser || fWindow->isVisible()) return;
    // Transfers starting: seen, but the user's work keeps the focus.
    fWindow->setAttribute(Qt::WA_ShowWithoutActivating, true);
    Show();
}

void TransferQueueHost::ask(const seams::SheetRequest& request, seams::SheetContinuation then) {
    // A window already visible is not raised here, unlike in AskOverWindow, which brings it
    // forward each time.
    if (!fWindow->isVisible()) ShowQueueWindow();
    fSheets->ask(request, std::move(then));
}

void TransferQueueHost::setBadge(const QString& text) {
    // The text is added to the stored plain title, not to the current one, so repeated calls do
    // not pile up: "3" and then "2" ends in "(2)", and empty text restores the title.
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
    // The item is shown before its progress is set, and the progress is read from the queue at
    // that moment, not taken from the caller.
    fStatusIcon->ShowWithState(mainState);
    fStatusIcon->SetIleCzego(fQueue->WyznaczIleCzego());
}
