/*
 * Creates document windows, wires their signals and passes changes on to the open ones. fWindows
 * is the shared state: OpenDocument puts a new window at its head, the window's activated signal
 * moves it there again, and its closed signal takes it out. The head thus serves as the front
 * window when the next one is placed or a duplicate is filled. Requests from a window's menus
 * leave as this object's own signals, while queue status, refreshes and address-book changes
 * travel the other way, to each window in the list.
 */
#include "app/DocumentWindows.h"

#include <algorithm>
#include <optional>

#include "app/DocumentWindow.h"
#include "app/NMain.h"
#include "app/WndController.h"
#include "app/WindowOrder.h"
#include "services/NPrefs.h"

namespace {

constexpr int kCascadeStep = 40;

}  // namespace

DocumentWindows::DocumentWindows(NDocument::Environment environment, NMain& delegate, QObject* parent)
    : QObject(parent), fEnvironment(environment), fDelegate(delegate) {}

DocumentWindows::~DocumentWindows() { CloseAll(); }

NDocument* DocumentWindows::OpenDocument() {
    const int number = fDelegate.WhatsMyNumber();
    // The user's own new window is never a droplet's, whatever mark an event left.
    const bool userNew = fDelegate.UserNewDocument();
    auto document = std::make_unique<NDocument>(fEnvironment, gDropletNow && !userNew, number);
    // A numbered window restores its own tabs; one opened while no window is
    // left takes the tabs of the last one closed; the New command starts afresh.
    wndsettings::EOpening opening = wndsettings::EOpening::kRestored;
    // The New command wins over the number. Otherwise number 0 with no window open gives kUntitled
    // if the delegate agrees, while number 2, or 0 beside an open window, stays kRestored.
    if (userNew) opening = wndsettings::EOpening::kUserNew;
    else if (number == 0 && fWindows.empty() && fDelegate.applicationShouldOpenUntitledFile())
        opening = wndsettings::EOpening::kUntitled;
    // The window takes over the document, so the pointer returned at the end is only lent to the
    // caller.
    auto* window = new DocumentWindow(std::move(document), opening);
    connect(window, &DocumentWindow::activated, this, &DocumentWindows::BringToFront);
    connect(window, &DocumentWindow::closed, this, &DocumentWindows::Forget);
    connect(window, &DocumentWindow::newWindowRequested, this, [this] { fDelegate.NewDocument(); });
    connect(window, &DocumentWindow::duplicateRequested, this, [this](DocumentWindow* source) {
        // The new window is the front one once made.
        if (fDelegate.NewDocument() && !fWindows.empty() && fWindows.front() != source)
            fWindows.front()->TakePlaceOf(*source);
    });
    window->SetWindowBeside([this](DocumentWindow& of, bool right) { return BrowserToTheRight(right, of); });
    connect(window, &DocumentWindow::quitRequested, this, &DocumentWindows::quitRequested);
    connect(window, &DocumentWindow::transfersRequested, this, &DocumentWindows::transfersRequested);
    connect(window, &DocumentWindow::historyRequested, this, &DocumentWindows::historyRequested);
    connect(window, &DocumentWindow::bonjourRequested, this, &DocumentWindows::bonjourRequested);
    connect(window, &DocumentWindow::preferencesRequested, this, &DocumentWindows::preferencesRequested);
    connect(window, &DocumentWindow::checkForUpdatesRequested, this, &DocumentWindows::checkForUpdatesRequested);
    connect(window, &DocumentWindow::aboutRequested, this, &DocumentWindows::aboutRequested);
    connect(window, &DocumentWindow::helpRequested, this, &DocumentWindows::helpRequested);
    // A column switched in a heading's menu: every window shows it, and a
    // pane whose listing lacks the column's texts reads its folder again.
    connect(window, &DocumentWindow::preferencesChanged, this, [this] {
        for (DocumentWindow* each : fWindows) each->RefreshBrowsers(kRefreshBoth);
    });
    connect(&window->Controller(), &WndController::toolAction, this, [this](EToolAction action, int, const QString&) {
        if (action == EToolAction::kShowAddrBook) emit addressBookRequested();
    });
    // Each new window steps down from the front one, so none hides another.
    if (!fWindows.empty()) window->move(fWindows.front()->pos() + QPoint(kCascadeStep, kCascadeStep));
    // Listed before windowOpened is emitted, so a receiver that asks for Windows() already finds
    // it.
    fWindows.insert(fWindows.begin(), window);
    emit windowOpened(window);
    // A window opened while the queue runs gets the last status kept by ShowQueueStatus, without
    // waiting for the next change.
    window->ShowQueueStatus(fQueueStatus);
    window->show();
    window->TakeStartFocus();
    return &window->Document();
}

// Builds one edge entry per window in the order of fWindows, so the index that comes back can be
// used directly on that list. Hidden and minimized windows keep their entry and are only marked as
// not shown; leaving them out would shift the indexes. Gives null when `of` is not in the list.
DocumentWindow* DocumentWindows::BrowserToTheRight(bool right, const DocumentWindow& of) const {
    std::vector<windoworder::SWindowEdge> edges;
    std::optional<std::size_t> from;
    for (DocumentWindow* window : fWindows) {
        if (window == &of) from = edges.size();
        edges.push_back({window->frameGeometry().left(), window->isVisible() && !window->isMinimized()});
    }
    if (!from) return nullptr;
    const std::optional<std::size_t> beside = windoworder::BrowserToTheRight(right, *from, edges);
    return beside ? fWindows[*beside] : nullptr;
}

void DocumentWindows::ShowQueueStatus(const browser::SPaneStatus& status) {
    fQueueStatus = status;
    for (DocumentWindow* window : fWindows) window->ShowQueueStatus(status);
}

void DocumentWindows::RefreshBrowsers(std::int32_t flags) {
    for (DocumentWindow* window : fWindows) window->RefreshBrowsers(flags);
}

std::vector<NDocument*> DocumentWindows::Documents() const {
    std::vector<NDocument*> documents;
    for (DocumentWindow* window : fWindows) documents.push_back(&window->Document());
    return documents;
}

void DocumentWindows::CloseAll() {
    // Works on a copy, because a closing window can emit closed, and Forget then erases it from
    // fWindows in the middle of the loop.
    const auto windows = fWindows;
    for (DocumentWindow* window : windows) {
        // The document is told first, so it already knows that its window is going when close()
        // runs.
        window->Document().SetWindowIsClosing();
        window->close();
    }
}

// With A, B, C in the list, activating C gives C, A, B. A window no longer listed is ignored, so a
// late activation cannot bring it back.
void DocumentWindows::BringToFront(DocumentWindow* window) {
    const auto found = std::find(fWindows.begin(), fWindows.end(), window);
    if (found == fWindows.end()) return;
    fWindows.erase(found);
    fWindows.insert(fWindows.begin(), window);
}

// Only drops the pointer from the list and does not delete the window.
void DocumentWindows::Forget(DocumentWindow* window) { std::erase(fWindows, window); }

void DocumentWindows::ABServerMoved(const std::string& formerURI, const std::string& newURI) {
    for (DocumentWindow* window : fWindows)
        window->Controller().ABServerMoved(QString::fromStdString(formerURI), QString::fromStdString(newURI));
}

void DocumentWindows::ABServerRemoving(const std::string& uri) {
    for (DocumentWindow* window : fWindows) window->Controller().ABServerRemoving(QString::fromStdString(uri));
}
