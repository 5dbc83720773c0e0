/*
 * Keeps one side's tabs in step across four places: entry i of fPanes and of fPlaces belongs to
 * tab i of the strip, while the stack is addressed by widget and may have another order. A change
 * of the front tab normally starts at the strip, whose signal leads to Selected(int), which raises
 * the place, sets the front pane and tells the window. Adding, closing and moving must change both
 * vectors alike. Work that finishes later finds its tab again by pane, because indexes shift.
 */
#include "app/SideTabs.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/DocumentPanes.h"
#include "browser/NFileBrowser.h"
#include "browser/ui/BrowserPaneView.h"
#include "browser/ui/NBrowserOutline.h"
#include "browser/ui/NTabs.h"
#include "seams/Required.h"
#include "services/NAppHelp.h"
#include "services/ui/AppHelpUi.h"
#include "window/PaneLocation.h"

SideTabs::SideTabs(bool left, DocumentPanes& panes, QWidget* firstPlace, Hooks hooks, seams::Scheduler& scheduler,
                   QWidget* parent)
    : QWidget(parent), fLeft(left), fSidePanes(panes), fHooks(std::move(hooks)) {
    // These hooks are called later without a check, so they are required here.
    seams::Require(fHooks.makePlace, "a side's tabs", "the place of a new tab");
    seams::Require(fHooks.follow, "a side's tabs", "the window following a new pane");
    seams::Require(fHooks.changed, "a side's tabs", "the window following the front pane");
    seams::Require(fHooks.confirmClose, "a side's tabs", "the question before a busy tab closes");
    setObjectName(left ? QStringLiteral("leftTabs") : QStringLiteral("rightTabs"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    fStrip = new browser::NTabs(scheduler, this);
    fStrip->setObjectName(left ? QStringLiteral("leftTabStrip") : QStringLiteral("rightTabStrip"));
    fStack = new QStackedWidget(this);
    column->addWidget(fStrip);
    column->addWidget(fStack, 1);
    browser::NFileBrowser& first = left ? panes.Left() : panes.Right();
    fPanes.push_back(&first);
    fPlaces.push_back(firstPlace);
    fStack->addWidget(firstPlace);
    // The first tab goes in before the strip's signals are connected, so adding it does not call
    // the window's hooks from inside the constructor.
    fStrip->AddTab(TitleFor(first, QString()));
    // A pressed tab gives the keyboard to its pane, so the window's keys act on that side.
    fStrip->setFocusPolicy(Qt::NoFocus);
    connect(fStrip, &QTabBar::currentChanged, this, [this](int index) { Selected(index); });
    connect(fStrip, &QTabBar::tabBarClicked, this, [this](int index) {
        browser::BrowserPaneView* view = index >= 0 && index < Count() ? fSidePanes.ViewOf(*fPanes[index]) : nullptr;
        // The focus moves once the click has been handled. The outline is also the timer's
        // context, so the call is dropped if the outline is deleted first.
        if (view) QTimer::singleShot(0, view->Outline(), [outline = view->Outline()] { outline->setFocus(Qt::MouseFocusReason); });
    });
    connect(fStrip, &QTabBar::tabMoved, this, [this](int from, int to) { Moved(from, to); });
}

// Server panes and the volume list keep the given title. For other local panes the last part of
// the path is used: /srv/data gives data, while / has no last part and is shown whole.
QString SideTabs::TitleFor(const browser::NFileBrowser& pane, const QString& given) const {
    const window::PaneLocation place = window::LocationOf(pane);
    if (!place.showsLocalFolders || place.kind == window::ELocationKind::kVolumes) return given;
    // A local tab is named after its folder.
    const QString path = QString::fromStdString(pane.CurrentDirSpec().path);
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

browser::NFileBrowser* SideTabs::AddTab(const QString& title, bool local, const QString& path,
                                        std::optional<browser::STabColour> colour) {
    browser::NFileBrowser& pane = fSidePanes.AddPane(fLeft, local ? path.toStdString() : std::string());
    if (!local) pane.SetChangeDirAfterLogin(path);
    QWidget* place = fHooks.makePlace(pane);
    // Both vectors grow before the strip does, so a signal from the strip already finds the new
    // index in range.
    fPanes.push_back(&pane);
    fPlaces.push_back(place);
    fStack->addWidget(place);
    fHooks.follow(pane);
    const QString shown = TitleFor(pane, title);
    const int index = fStrip->AddTab(shown.isEmpty() ? QStringLiteral("?") : shown, colour);
    Select(index);
    return &pane;
}

// True means only that the question was put, not that the tab is gone: the closing happens in
// CloseNow() once the answer allows it.
bool SideTabs::CloseTab(int index) {
    if (!browser::tabrules::SelectionAfterClose(Count(), Selected(), index)) return false;
    // The pane may be destroyed before the answer comes; the guarded pointer is then null and
    // nothing is closed.
    QPointer<browser::NFileBrowser> pane(fPanes[index]);
    fHooks.confirmClose(*pane, [this, pane] {
        if (pane) CloseNow(pane);
    });
    return true;
}

void SideTabs::CloseNow(browser::NFileBrowser* pane) {
    const int index = IndexOf(pane);
    // The side may have changed while the question was up.
    const std::optional<int> next = browser::tabrules::SelectionAfterClose(Count(), Selected(), index);
    // The value in `next` counts positions after the removal, as it is used below once the entries
    // are erased.
    if (!next) return;
    // Kept aside because its entry is erased before the widget is deleted. If this tab is in
    // front, the selection moves while the vectors still match the strip: of three tabs, closing 0
    // or 2 brings 1 forward.
    QWidget* place = fPlaces[index];
    // The neighbour comes in front before the tab goes.
    if (index == Selected()) Select(index == Count() - 1 ? index - 1 : index + 1);
    fPanes.erase(fPanes.begin() + index);
    fPlaces.erase(fPlaces.begin() + index);
    // The map is keyed by address, so the entry goes before the pane does; a later pane at the
    // same address would otherwise inherit the title.
    fServerTitles.erase(pane);
    // With the strip's signals live, removeTab could run Selected() halfway through the removal.
    // They are blocked to the end, so the current tab and widget are set by hand and changed() is
    // called once.
    const QSignalBlocker quiet(fStrip);
    fStrip->removeTab(index);
    fStack->removeWidget(place);
    fSidePanes.RemovePane(*pane);
    delete place;
    fStrip->setCurrentIndex(*next);
    fStack->setCurrentWidget(fPlaces[*next]);
    fHooks.changed();
}

void SideTabs::AddTabList(QMenu& menu) {
    for (int index = 0; index < Count(); ++index) {
        browser::NFileBrowser& pane = *fPanes[index];
        const bool local = window::LocationOf(pane).showsLocalFolders;
        const QIcon icon = AppHelpUi::NamedIcon(
            local ? QStringLiteral("comp") : QString::fromLatin1(NAddressBook::IconForProtocol(pane.ConnectInfo().protocol)));
        QAction* item = menu.addAction(icon, fStrip->Title(index));
        item->setToolTip(local ? pane.CurrentPathString() : pane.RemotePath());
        item->setCheckable(true);
        item->setChecked(index == Selected());
        // The tab is found again by its pane: the strip may change while the menu shows.
        connect(item, &QAction::triggered, this, [this, target = fPanes[index]] {
            // The pointer is only compared, not followed, so a pane closed since then gives -1 and
            // the item does nothing.
            if (const int at = IndexOf(target); at >= 0) Select(at);
        });
    }
}

void SideTabs::Select(int index) {
    if (index < 0 || index >= Count()) return;
    // Setting the index the strip already has sends no signal, so Selected() is called directly;
    // the place is then raised and the window told in either case.
    if (fStrip->currentIndex() != index) fStrip->setCurrentIndex(index);  // Selected() follows
    else Selected(index);
}

void SideTabs::SelectNext(bool forward) { Select(browser::tabrules::NextTab(Count(), Selected(), forward)); }

int SideTabs::Selected() const { return fStrip->currentIndex(); }

// Reached from the strip's signal or from Select(). The strip reports -1 when it has no current
// tab, which the range check drops.
void SideTabs::Selected(int index) {
    if (index < 0 || index >= Count()) return;
    fStack->setCurrentWidget(fPlaces[index]);
    fSidePanes.SetFront(*fPanes[index]);
    fHooks.changed();
}

// The strip has already moved its tab, and the vectors repeat the move. The target index counts
// after the removal and needs no correction: with A B C, moving 0 to 2 leaves B C and then gives B
// C A. The stack needs no change, as its widgets are chosen by pointer.
void SideTabs::Moved(int from, int to) {
    if (from < 0 || to < 0 || from >= Count() || to >= Count()) return;
    browser::NFileBrowser* pane = fPanes[from];
    QWidget* place = fPlaces[from];
    fPanes.erase(fPanes.begin() + from);
    fPlaces.erase(fPlaces.begin() + from);
    fPanes.insert(fPanes.begin() + to, pane);
    fPlaces.insert(fPlaces.begin() + to, place);
}

browser::NFileBrowser* SideTabs::PaneAt(int index) const {
    return index >= 0 && index < Count() ? fPanes[index] : nullptr;
}

int SideTabs::IndexOf(const browser::NFileBrowser* pane) const {
    for (int index = 0; index < Count(); ++index)
        if (fPanes[index] == pane) return index;
    return -1;
}

void SideTabs::ShowActivity(const browser::NFileBrowser* pane) {
    const int index = IndexOf(pane);
    if (index < 0) return;
    const int command = pane->AsyncCommand();
    // The keep-alive command counts as idle, so a connection that is merely held open does not
    // mark its tab busy.
    const bool busy = command != 0 && command != browser::tabrules::kKeepAliveCommand;
    const std::optional<int> progress = busy ? pane->Status().progress : std::nullopt;
    // A negative progress is passed on as none, which leaves the tab busy without a figure.
    fStrip->SetActivity(index, busy, progress && *progress >= 0 ? progress : std::nullopt);
}

void SideTabs::Retitle(browser::NFileBrowser* pane, const QString& title) {
    const int index = IndexOf(pane);
    if (index < 0) return;
    // Dropped first, so a pane that has gone back to local folders does not keep the title of its
    // last server.
    fServerTitles.erase(pane);
    const window::PaneLocation place = window::LocationOf(*pane);
    if (place.showsLocalFolders && place.kind != window::ELocationKind::kVolumes) {
        // For a local pane the title is read as a path. One ending in a slash has no last part and
        // is shown whole.
        const QString name = QFileInfo(title).fileName();
        fStrip->SetTitle(index, name.isEmpty() ? title : name);
        return;
    }
    // A server without a name is named by its address.
    const QString shown = title.isEmpty() ? QString::fromStdString(pane->ConnectInfo().addr.str()) : title;
    // The full title is kept here because ShowServerTitle() may put another text on the strip.
    if (place.onServer) fServerTitles[pane] = shown;
    fStrip->SetTitle(index, shown);
}

std::vector<std::pair<browser::NFileBrowser*, browser::tabrules::SServerTitle>> SideTabs::ServerTitles() const {
    std::vector<std::pair<browser::NFileBrowser*, browser::tabrules::SServerTitle>> titles;
    for (browser::NFileBrowser* pane : fPanes) {
        const auto given = fServerTitles.find(pane);
        // A stored title can outlast the connection until the next Retitle(), so the pane must
        // also be on a server now.
        if (given == fServerTitles.end() || !window::LocationOf(*pane).onServer) continue;
        const CServerInfo& info = pane->ConnectInfo();
        const QString account = browser::tabrules::AccountText(QString::fromStdString(info.user.str()),
                                                               QString::fromStdString(info.addr.str()));
        titles.push_back({pane, {given->second, account}});
    }
    return titles;
}

// Changes the strip alone and leaves fServerTitles as it was, so ServerTitles() goes on giving the
// title that Retitle() stored.
void SideTabs::ShowServerTitle(const browser::NFileBrowser* pane, const QString& title) {
    const int index = IndexOf(pane);
    if (index >= 0 && fStrip->Title(index) != title) fStrip->SetTitle(index, title);
}

std::vector<TabSide::STab> SideTabs::Tabs() const {
    std::vector<STab> tabs;
    for (int index = 0; index < Count(); ++index)
        tabs.push_back({fPanes[index], fStrip->Title(index), fStrip->Colour(index), index == Selected()});
    return tabs;
}

// With `first` the tab already there is reused and the selection stays as it is; otherwise
// AddTab() makes a new tab and brings it to the front.
browser::NFileBrowser* SideTabs::OpenTab(bool first, bool local, const QString& title, const QString& path,
                                         std::optional<browser::STabColour> colour) {
    browser::NFileBrowser* pane = nullptr;
    if (first && !fPanes.empty()) {
        pane = fPanes.front();
        if (!local) pane->SetChangeDirAfterLogin(path);
    } else {
        pane = AddTab(title, local, path, colour);
    }
    // A new local pane was given its folder when AddTab() made it, so only a reused pane or the
    // volume list has to be opened below.
    if (!pane) return nullptr;
    // An empty local path is the volume list.
    if (local && (first || path.isEmpty())) pane->OpenLocalFolder(path.toStdString(), std::string());
    // The reused tab is named after its folder has been opened, because TitleFor() reads the
    // pane's current folder; a new tab got its title and colour in AddTab().
    if (first) {
        fStrip->SetTitle(0, TitleFor(*pane, title));
        if (colour) fStrip->SetColour(0, *colour);
    }
    return pane;
}
