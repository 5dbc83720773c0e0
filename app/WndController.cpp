/*
 * Builds the frame of a document window and keeps it in step with its settings: toolbar, two-sided
 * split, drawers, status line and title. Install must run before the window is first shown,
 * because the event filter restores the split on that show; a timer builds the toolbar. Code that
 * changes the split ends in SplitResized, which turns the widths into fCollapsed and
 * collapsedChanged. The toolbar follows fToolbarIdentifiers, whose later changes pass through
 * SetToolbarIdentifiers to be saved and shown. Settings have to be saved before WindowWillClose,
 * which lets go of both tab strips.
 */
#include "app/WndController.h"

#include <QAction>
#include <QDockWidget>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QProgressBar>
#include <QStyle>
#include <QTextEdit>
#include <QWindowStateChangeEvent>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <chrono>
#include <vector>

#include "seams/DocumentPane.h"
#include "app/NMainProgress.h"
#include "app/NMainWndStatus.h"
#include "app/PathSelector.h"
#include "app/PreviewViews.h"
#include "app/wnd/FrameOnScreen.h"
#include "browser/PaneStatus.h"
#include "browser/TabStripRules.h"
#include "seams/Required.h"
#include "seams/OwnedTimers.h"
#include "seams/Scheduler.h"
#include "seams/SettingsStore.h"
#include "seams/Strings.h"
#include "app/wnd/WindowTabs.h"
#include "core/ServerInfo.h"
#include "services/NPrefs.h"
#include "services/ui/AppHelpUi.h"

namespace {

// The toolbar is set up this long after the window loads.
constexpr seams::Scheduler::Duration kToolbarDelay{100};
constexpr int kDividerThickness = 4;
constexpr int kFixedSpaceWidth = 16;

// The drag hint shows on the first drag of the run only.
bool sDragHintPending = true;

// The usable area of every screen, the primary one first.
std::vector<QRect> UsableScreenAreas() {
    std::vector<QRect> areas;
    if (QScreen* primary = QGuiApplication::primaryScreen()) areas.push_back(primary->availableGeometry());
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen()) areas.push_back(screen->availableGeometry());
    return areas;
}

// Written as "x y width height", the form FrameFromText reads back: a frame at 40, 60 of 900 by
// 700 gives "40 60 900 700".
QString FrameText(const QRect& frame) {
    return QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
}

// Takes just four whole numbers with a positive size. "-200 60 900 700" is fine, as a screen may
// lie left of the origin, while "40 60 0 700", three numbers or a word give nothing.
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

// fTimers takes the scheduler from fEnvironment, not from the parameter, which has been moved from
// by then; so fEnvironment has to be declared ahead of fTimers.
WndController::WndController(QMainWindow& window, Environment environment, Opening opening, QObject* parent)
    : QObject(parent), fWindow(window), fEnvironment(std::move(environment)), fOpening(opening),
      fTimers(fEnvironment.scheduler) {
    // Asked for here because BuildToolbar later calls serverForIdentifier without testing it.
    seams::Require(fEnvironment.serverForIdentifier, "a window controller", "the address book's toolbar servers");
    seams::Require(fEnvironment.windowIsClosing, "a window controller", "the document's closing state");
}

// The toolbar task and the drag hint's timers go with fTimers.
WndController::~WndController() = default;

// The steps lean on each other: BuildToolbar looks up the actions, MakeDrawers connects to the
// buttons of fStatus, and ApplyOpening needs the drawers and both tab strips. The tab strips are
// kept as bare pointers and must live until WindowWillClose.
void WndController::Install(QWidget* leftPlace, QWidget* rightPlace, WindowTabs& leftTabs, WindowTabs& rightTabs) {
    fLeftTabs = &leftTabs;
    fRightTabs = &rightTabs;
    fWindow.setMinimumSize(wndsettings::kMinimumContentSize);
    MakeActions();

    auto* central = new QWidget(&fWindow);
    central->setObjectName(QStringLiteral("windowContent"));
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    fSplit = new QSplitter(Qt::Horizontal, central);
    fSplit->setObjectName(QStringLiteral("paneSplit"));
    fSplit->setHandleWidth(kDividerThickness);
    fSplit->setChildrenCollapsible(true);
    fSplit->addWidget(MakeSide(kLeftSide, leftPlace));
    fSplit->addWidget(MakeSide(kRightSide, rightPlace));
    column->addWidget(fSplit, 1);
    fWindow.setCentralWidget(central);
    // splitterMoved comes from moving the handle, not from setSizes. That lets SplitDragged
    // correct the sizes without calling itself, and it is why code that sets sizes calls
    // SplitResized on its own.
    connect(fSplit, &QSplitter::splitterMoved, this, [this] { SplitDragged(); });

    fStatus = new NMainWndStatus(fEnvironment.scheduler, &fWindow);
    fWindow.statusBar()->addWidget(fStatus, 1);
    MakeDrawers();
    ApplyOpening();
    SetWindowTitle(std::nullopt, std::nullopt);

    fWindow.installEventFilter(this);
    fTimers.after(kToolbarDelay, [this] { BuildToolbar(); });
}

// ---- Toolbar

void WndController::MakeActions() {
    for (const ToolbarItemSpec& item : toolbar::Items()) {
        auto* action = new QAction(AppHelpUi::NamedIcon(QString::fromLatin1(item.imageName)),
                                   fEnvironment.strings.Localized(item.labelKey), &fWindow);
        action->setObjectName(QString::fromLatin1(item.objectName));
        action->setToolTip(action->text());
        // The tag is the key by which ActionForTag finds the action again for the toolbar.
        action->setData(item.tag);
        if (*item.shortcut) {
            const QKeySequence key(QString::fromLatin1(item.shortcut));
            // The copy with Alt held is a move: the same action answers Alt and its key.
            if (item.action == EToolAction::kUpDownCopy) {
                // A sequence may hold several key strokes; only the first is used for the Alt
                // variant. With "F5" in the table the action would answer F5 and Alt+F5.
                const QKeyCombination plain = key[0];
                action->setShortcuts({key, QKeySequence(QKeyCombination(plain.keyboardModifiers() | Qt::AltModifier,
                                                                        plain.key()))});
            } else {
                action->setShortcut(key);
            }
        }
        const EToolAction what = item.action;
        const int tag = item.tag;
        const QString identifier = QString::fromLatin1(item.identifier);
        connect(action, &QAction::triggered, this, [this, what, tag, identifier] { emit toolAction(what, tag, identifier); });
        // Reachable by its shortcut whether or not the toolbar shows it.
        fWindow.addAction(action);
        fActions.push_back(action);
    }
}

QAction* WndController::ActionForTag(int tag) const {
    for (QAction* action : fActions)
        if (action->data().toInt() == tag) return action;
    return nullptr;
}

// Runs first from the timer in Install and later from SetToolbarIdentifiers. The bar, its menu and
// the stored list are set up once; the items are laid out afresh on each call.
void WndController::BuildToolbar() {
    if (!fToolbar) {
        fToolbar = new QToolBar(&fWindow);
        fToolbar->setObjectName(QString::fromLatin1(toolbar::kToolbarIdentifier));
        fToolbar->setWindowTitle(fEnvironment.strings.Localized("MainTitle"));
        fToolbar->setIconSize(QSize(AppHelpUi::kSmallIconSize * 2, AppHelpUi::kSmallIconSize * 2));
        fToolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        fToolbar->setMovable(false);
        fWindow.addToolBar(Qt::TopToolBarArea, fToolbar);
        fToolbar->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(fToolbar, &QToolBar::customContextMenuRequested, this, [this](const QPoint& at) {
            QMenu* menu = MakeCustomizeMenu(fToolbar);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(fToolbar->mapToGlobal(at));
        });
        const QStringList defaults = toolbar::DefaultItemIdentifiers(fEnvironment.v3Started, fEnvironment.abDefItem);
        // From here on fToolbarIdentifiers is the working copy. A list set before the bar exists
        // has already been saved by SetToolbarIdentifiers, so the settings are the place to read
        // it from.
        fToolbarIdentifiers = toolbar::LoadConfiguration(fEnvironment.settings, defaults);
    }
    // clear takes the standard actions off the bar without deleting them: they belong to the
    // window and keep their shortcuts.
    fToolbar->clear();
    int serverIndex = 0;
    for (const QString& identifier : fToolbarIdentifiers) {
        if (identifier == QLatin1String(toolbar::kSeparator)) {
            fToolbar->addSeparator();
        } else if (identifier == QLatin1String(toolbar::kSpace) || identifier == QLatin1String(toolbar::kFlexibleSpace)) {
            auto* space = new QWidget(fToolbar);
            if (identifier == QLatin1String(toolbar::kFlexibleSpace))
                space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            else
                space->setFixedWidth(kFixedSpaceWidth);
            fToolbar->addWidget(space);
        } else if (const ToolbarItemSpec* item = toolbar::ItemForIdentifier(identifier)) {
            fToolbar->addAction(ActionForTag(item->tag));
        } else {
            // Any other identifier names a server of the address book.
            const std::optional<ServerItem> server = fEnvironment.serverForIdentifier(identifier);
            // The identifier stays in fToolbarIdentifiers, so its button returns when a later
            // build finds the server. Skipped servers use up no number: the names run toolServer1,
            // toolServer2 without gaps.
            if (!server) continue;
            auto* action = new QAction(AppHelpUi::NamedIcon(server->imageName), server->name, fToolbar);
            action->setObjectName(QStringLiteral("toolServer%1").arg(++serverIndex));
            action->setToolTip(server->address);
            action->setData(toolbar::kServerItemTag);
            action->setProperty("identifier", identifier);
            // The server buttons share one tag, so only the identifier tells the receiver which
            // server is meant.
            connect(action, &QAction::triggered, this,
                    [this, identifier] { emit toolAction(EToolAction::kConnectServer, toolbar::kServerItemTag, identifier); });
            fToolbar->addAction(action);
        }
    }
}

// The menu belongs to parent and is not deleted here: the caller sees to that, as BuildToolbar
// does with WA_DeleteOnClose. A choice reads fToolbarIdentifiers when it is toggled, not when the
// menu was made.
QMenu* WndController::MakeCustomizeMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("toolbarCustomizeMenu"));
    for (const QString& identifier : toolbar::AllowedItemIdentifiers({})) {
        const ToolbarItemSpec* item = toolbar::ItemForIdentifier(identifier);
        if (!item) continue;  // spaces and separators are not offered one by one
        QAction* choice = menu->addAction(AppHelpUi::NamedIcon(QString::fromLatin1(item->imageName)),
                                          fEnvironment.strings.Localized(item->labelKey));
        choice->setObjectName(QStringLiteral("customize-") + QString::fromLatin1(item->objectName));
        choice->setCheckable(true);
        // Set before toggled is connected, or ticking the entries while the menu is made would
        // save the configuration and rebuild the bar.
        choice->setChecked(fToolbarIdentifiers.contains(identifier));
        connect(choice, &QAction::toggled, this, [this, identifier](bool shown) {
            // A newly shown item goes to the end: from "a b", hiding a and showing it again gives
            // "b a".
            QStringList identifiers = fToolbarIdentifiers;
            if (shown && !identifiers.contains(identifier)) identifiers << identifier;
            if (!shown) identifiers.removeAll(identifier);
            SetToolbarIdentifiers(identifiers);
        });
    }
    menu->addSeparator();
    QAction* defaults = menu->addAction(fEnvironment.strings.Localized("ToolbarDefaults"));
    defaults->setObjectName(QStringLiteral("customize-defaults"));
    connect(defaults, &QAction::triggered, this, [this] {
        SetToolbarIdentifiers(toolbar::DefaultItemIdentifiers(fEnvironment.v3Started, fEnvironment.abDefItem));
    });
    return menu;
}

void WndController::SetToolbarIdentifiers(const QStringList& identifiers) {
    fToolbarIdentifiers = identifiers;
    toolbar::SaveConfiguration(fEnvironment.settings, identifiers);
    if (fToolbar) BuildToolbar();
}

// Takes out the first match only. A server the list does not name costs neither a save nor a
// rebuild.
void WndController::ABServerRemoving(const QString& identifier) {
    const qsizetype at = fToolbarIdentifiers.indexOf(identifier);
    if (at < 0) return;
    QStringList identifiers = fToolbarIdentifiers;
    identifiers.removeAt(at);
    SetToolbarIdentifiers(identifiers);
}

void WndController::ABServerMoved(const QString& formerIdentifier, const QString& newIdentifier) {
    const qsizetype at = fToolbarIdentifiers.indexOf(formerIdentifier);
    if (at < 0) return;
    QStringList identifiers = fToolbarIdentifiers;
    // Replaced in place, so the server's button keeps its position on the bar.
    identifiers[at] = newIdentifier;
    SetToolbarIdentifiers(identifiers);
}

// ---- Sides and split

QWidget* WndController::MakeSide(ESide side, QWidget* place) {
    const bool left = side == kLeftSide;
    auto* view = new QWidget(fSplit);
    view->setObjectName(left ? QStringLiteral("leftSide") : QStringLiteral("rightSide"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* selector = new PathSelector(view);
    selector->setObjectName(left ? QStringLiteral("leftPathSelector") : QStringLiteral("rightPathSelector"));
    auto* pathRow = new QHBoxLayout;
    pathRow->setContentsMargins(0, 0, 0, 0);
    pathRow->setSpacing(3);
    // Hidden, the path selector takes the whole row; shown, the selector starts at its right edge.
    auto* drive = new QToolButton(view);
    drive->setObjectName(left ? QStringLiteral("leftDriveButton") : QStringLiteral("rightDriveButton"));
    drive->setToolButtonStyle(Qt::ToolButtonTextOnly);
    drive->hide();
    drive->setEnabled(false);
    pathRow->addWidget(drive);
    pathRow->addWidget(selector, 1);
    column->addLayout(pathRow);
    (left ? fLeftDrive : fRightDrive) = drive;
    if (place) {
        place->setParent(view);
        column->addWidget(place, 1);
    } else {
        // Without a place the stretch fills the column, so the path row stays at the top.
        column->addStretch(1);
    }
    (left ? fLeftSelector : fRightSelector) = selector;
    return view;
}

PathSelector* WndController::PathSelectorOf(ESide side) const {
    return side == kLeftSide ? fLeftSelector : fRightSelector;
}

QToolButton* WndController::DriveButtonOf(ESide side) const { return side == kLeftSide ? fLeftDrive : fRightDrive; }

int WndController::SideWidth(ESide side) const {
    // QSplitter reports a collapsed side as 0, which SplitResized relies on. value also gives 0
    // for a side that is not in the split, where an index would fail.
    const QList<int> sizes = fSplit->sizes();
    return sizes.value(side == kLeftSide ? 0 : 1);
}

void WndController::RestoreSplit() {
    // Set before the early return, so that a droplet window is not tried again on each show.
    fSplitRestored = true;
    if (!fSplit || fOpening.droplet) return;
    const wndsettings::SplitRestore restore = wndsettings::RestoreSplit(fEnvironment.splitLeftView);
    const int total = fSplit->width() - fSplit->handleWidth();
    switch (restore.collapse) {
        case wndsettings::SplitRestore::kLeft: fSplit->setSizes({0, total}); break;
        case wndsettings::SplitRestore::kRight: fSplit->setSizes({total, 0}); break;
        case wndsettings::SplitRestore::kNone:
            // With 1000 to share, a stored 300 gives 300 and 700; a stored 1200 leaves 0, not a
            // negative width, for the right side. Without a stored width the sizes stay as laid
            // out.
            if (restore.leftWidth) fSplit->setSizes({*restore.leftWidth, std::max(0, total - *restore.leftWidth)});
            break;
    }
    SplitResized();
}

// Turns the actual widths into the collapsed state. Calling it without a change does nothing, as
// the methods it calls test the state first. The left side is tested first, so two widths of 0
// count as the left one collapsed.
void WndController::SplitResized() {
    const int left = SideWidth(kLeftSide);
    const int right = SideWidth(kRightSide);
    if (left == 0) BrowserHasCollapsed(kLeftSide);
    else if (right == 0) BrowserHasCollapsed(kRightSide);
    else BrowserHasUncollapsed();
}

void WndController::SetMinimumSize(QSize size) { fWindow.setMinimumSize(size); }

bool WndController::BrowserHasCollapsed(ESide side) {
    if (fCollapsed == side) return false;
    // Going straight from one collapsed side to the other passes through the open state, so
    // collapsedChanged comes twice and the window may be widened in between.
    if (fCollapsed) BrowserHasUncollapsed();
    SetMinimumSize(wndsettings::kCollapsedMinimumSize);
    fCollapsed = side;
    emit collapsedChanged();
    return true;
}

bool WndController::BrowserHasUncollapsed() {
    if (!fCollapsed) return false;
    SetMinimumSize(wndsettings::kUncollapsedMinimumSize);
    fCollapsed.reset();
    // A window made narrow while one side was closed is too small for two; only its width grows,
    // and listeners are told after that.
    if (fWindow.width() < wndsettings::kUncollapsedMinimumSize.width())
        fWindow.resize(wndsettings::kUncollapsedMinimumSize.width(), fWindow.height());
    emit collapsedChanged();
    return true;
}

bool WndController::SetRightSideShown(bool shown) {
    if (!fSplit || shown == RightSideShown()) return false;
    // SetABConstraintForTab pins the side that holds the address book, and such a side is not
    // closed.
    if (!shown && !fSplit->isCollapsible(1)) return false;
    const int total = fSplit->width() - fSplit->handleWidth();
    if (shown) {
        const int half = total / 2;
        // The odd pixel goes to the right: 901 gives 450 and 451.
        fSplit->setSizes({half, total - half});
    } else {
        fSplit->setSizes({total, 0});
    }
    SplitResized();
    return true;
}

void WndController::WidenSide(ESide side, int width) {
    QList<int> sizes = fSplit->sizes();
    if (sizes.size() != 2) return;
    const int index = side == kLeftSide ? 0 : 1;
    const int total = sizes[0] + sizes[1];
    // The other side keeps kBesideAddressBookMinimum. With 200 and 800, a width of 350 gives 350
    // and 650 if that cap allows it. In a split narrower than the minimum, wanted is negative and
    // the test below leaves the sizes alone, as it does for a side already wide enough.
    const int wanted = std::min(width, total - wndsettings::kBesideAddressBookMinimum);
    if (sizes[index] >= wanted) return;
    sizes[index] = wanted;
    sizes[1 - index] = total - wanted;
    fSplit->setSizes(sizes);
    SplitResized();
}

// Index 0 is the left side, 1 the right. The side named can no longer collapse and gets its own
// limit through SideMinimum; with none named both can collapse again. The widths are not touched
// here.
void WndController::SetABConstraintForTab(std::optional<ESide> side) {
    fABShow = side;
    fSplit->setCollapsible(0, side != kLeftSide);
    fSplit->setCollapsible(1, side != kRightSide);
}

int WndController::SideMinimum(ESide side) const {
    return fABShow == side ? wndsettings::kAddressBookSideMinimum : wndsettings::kSideMinimum;
}

void WndController::SplitDragged() {
    // The limits apply to the user's drags only: a stored width is restored as it was.
    QList<int> sizes = fSplit->sizes();
    if (sizes.size() == 2) {
        const int total = sizes[0] + sizes[1];
        for (int index : {0, 1}) {
            const ESide side = index == 0 ? kLeftSide : kRightSide;
            // Half the total caps the limit, so in a narrow window both sides can meet it: with
            // 300 in all, a minimum of 200 counts as 150.
            const int minimum = std::min(SideMinimum(side), total / 2);
            if (sizes[index] <= 0 || sizes[index] >= minimum) continue;
            // Taking a limit of 200 and 1000 in all: a side dragged to 90 lies under 100 and
            // closes, leaving 1000 to the other; at 120 it springs back to 200 and the other gets
            // 800. A side that may not collapse goes to 200 in both cases.
            const bool collapse = fSplit->isCollapsible(index) && sizes[index] < minimum / 2;
            sizes[index] = collapse ? 0 : minimum;
            // This leaves the other side at least half of the total, so the second pass does not
            // undo the first.
            sizes[1 - index] = total - sizes[index];
        }
        fSplit->setSizes(sizes);
    }
    SplitResized();
}

bool WndController::eventFilter(QObject* watched, QEvent* event) {
    // Only the first show restores the split; a window hidden and shown again keeps what the user
    // made of it.
    if (watched == &fWindow && event->type() == QEvent::Show && !fSplitRestored) RestoreSplit();
    if (watched == &fWindow && event->type() == QEvent::WindowStateChange)
        WindowStateChanged(static_cast<QWindowStateChangeEvent*>(event)->oldState());
    return QObject::eventFilter(watched, event);
}

void WndController::WindowStateChanged(Qt::WindowStates old) {
    // Both the old and the new state are needed, as maximising also raises this event and must not
    // look like minimising.
    const bool minimized = fWindow.windowState() & Qt::WindowMinimized;
    // While minimised, the window's short title follows the transfers.
    if (minimized && !(old & Qt::WindowMinimized)) {
        emit minimizedChanged(true);
    } else if (!minimized && (old & Qt::WindowMinimized)) {
        // SetMiniTitle may have replaced the icon text meanwhile; the full title is put back
        // before listeners hear of the change.
        fWindow.setWindowIconText(fWindow.windowTitle());
        emit minimizedChanged(false);
    }
}

// ---- Drag hint

void WndController::ResetDragHintForTesting() { sDragHintPending = true; }

void WndController::ShowPopup(bool dragStarts) {
    if (!sDragHintPending) return;
    // Used up by the first call, even one with dragStarts false, which shows nothing.
    sDragHintPending = false;
    if (!dragStarts) return;
    auto* hint = new QLabel(fEnvironment.strings.Localized("DragHint"), &fWindow);
    hint->setObjectName(QStringLiteral("dragHint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setMargin(12);
    hint->setAutoFillBackground(true);
    hint->setFrameShape(QFrame::StyledPanel);
    // The label needs its real size before the move: in a window 1000 wide, a label of 200 lands
    // at x 400.
    hint->adjustSize();
    // Centred across the window, just below the toolbar.
    const int top = fToolbar ? fToolbar->geometry().bottom() + 8 : 8;
    hint->move((fWindow.width() - hint->width()) / 2, top);
    hint->show();
    hint->raise();
    fDragHint = hint;
    fHintTimer = fTimers.after(kDragHintTime, [this] {
        fHintTimer = 0;
        FadeOutPopup();
    });
}

void WndController::FadeOutPopup() {
    if (!fDragHint) return;
    auto* effect = new QGraphicsOpacityEffect(fDragHint);
    fDragHint->setGraphicsEffect(effect);
    fFadeStep = 0;
    // The label owns the effect once it is set, so the bare pointer is good only while the label
    // lives; HidePopup therefore cancels this timer before it deletes the label. Were there 10
    // steps, the opacity would go 0.9, 0.8 and so on to 0, and the tenth step would end the timer
    // from inside its own callback.
    fFadeTimer = fTimers.every(kDragHintFade / kDragHintFadeSteps, [this, effect] {
        ++fFadeStep;
        effect->setOpacity(1.0 - double(fFadeStep) / kDragHintFadeSteps);
        if (fFadeStep >= kDragHintFadeSteps) HidePopup();
    });
}

void WndController::HidePopup() {
    fTimers.cancel(fFadeTimer);
    fFadeTimer = 0;
    if (fDragHint) fDragHint->deleteLater();
    fDragHint = nullptr;
}

// ---- Drawers

void WndController::MakeDrawers() {
    const auto makeDrawer = [this](const char* name, const char* titleKey, Qt::DockWidgetArea area, QWidget* content) {
        auto* drawer = new QDockWidget(fEnvironment.strings.Localized(titleKey), &fWindow);
        drawer->setObjectName(QString::fromLatin1(name));
        drawer->setWidget(content);
        fWindow.addDockWidget(area, drawer);
        // Hidden explicitly, so the drawer stays shut when the window is shown, and isHidden can
        // tell SaveWindowSettings whether it is open.
        drawer->hide();
        return drawer;
    };
    // Below the views, the quiet fetch of a server's file: its percentage, a busy bar and its stop.
    auto* previewPanel = new QWidget(&fWindow);
    previewPanel->setObjectName(QStringLiteral("previewPanelContent"));
    auto* previewColumn = new QVBoxLayout(previewPanel);
    previewColumn->setContentsMargins(0, 0, 0, 0);
    fPreviewViews = new PreviewViews(previewPanel);
    previewColumn->addWidget(fPreviewViews, 1);
    auto* fetchRow = new QHBoxLayout;
    fPVProgress = new QLabel(previewPanel);
    fPVProgress->setObjectName(QStringLiteral("previewProgress"));
    fPVBusy = new QProgressBar(previewPanel);
    fPVBusy->setObjectName(QStringLiteral("previewBusy"));
    // A range of 0 to 0 makes Qt show a busy bar without an amount; the figure is left to the
    // label beside it.
    fPVBusy->setRange(0, 0);
    fPVBusy->setTextVisible(false);
    fPVStop = new QToolButton(previewPanel);
    fPVStop->setObjectName(QStringLiteral("previewStop"));
    fPVStop->setIcon(fWindow.style()->standardIcon(QStyle::SP_BrowserStop));
    fetchRow->addWidget(fPVProgress);
    fetchRow->addWidget(fPVBusy, 1);
    fetchRow->addWidget(fPVStop);
    previewColumn->addLayout(fetchRow);
    // What the shown item can be asked for: the preview panel, Get Info and the file manager.
    auto* actionRow = new QHBoxLayout;
    const auto actionButton = [&](const char* name, const char* tipKey, QStyle::StandardPixmap icon) {
        auto* button = new QToolButton(previewPanel);
        button->setObjectName(QString::fromLatin1(name));
        button->setToolTip(fEnvironment.strings.Localized(tipKey));
        button->setIcon(fWindow.style()->standardIcon(icon));
        actionRow->addWidget(button);
        return button;
    };
    fPVQuickLook = actionButton("previewQuickLook", "PVQuickLook", QStyle::SP_FileDialogContentsView);
    fPVGetInfo = actionButton("previewGetInfo", "PVGetInfo", QStyle::SP_FileDialogInfoView);
    fPVReveal = actionButton("previewReveal", "PVReveal", QStyle::SP_DirOpenIcon);
    actionRow->addStretch(1);
    previewColumn->addLayout(actionRow);
    fPreviewDrawer = makeDrawer("previewDrawer", "DrawerPV", Qt::RightDockWidgetArea, previewPanel);
    // The mini address book fills its drawer when it lands.
    auto* book = new QLabel(&fWindow);
    // WindowAddressBook::InstallMiniAB puts the real view in place of this label and deletes it.
    book->setObjectName(QStringLiteral("miniAddressBook"));
    fABDrawer = makeDrawer("addressBookDrawer", "DrawerAB", Qt::LeftDockWidgetArea, book);
    fTranscript = new QTextEdit(&fWindow);
    fTranscript->setObjectName(QStringLiteral("transcriptView"));
    fTranscript->setReadOnly(true);
    fQueueDrawer = makeDrawer("queueDrawer", "DrawerMTM", Qt::BottomDockWidgetArea, fTranscript);

    connect(fStatus->iToggle(), &QToolButton::toggled, fPreviewDrawer, &QDockWidget::setVisible);
    connect(fStatus->iToggle2(), &QToolButton::toggled, fABDrawer, &QDockWidget::setVisible);
    // The way back from drawer to button, for a drawer closed by its own title bar. Qt also
    // reports a drawer as not visible when the window is minimised or hidden; without the test the
    // button would pop out and its toggled signal would really close the drawer. The loop ends by
    // itself, as setChecked sends nothing when the state is unchanged.
    connect(fPreviewDrawer, &QDockWidget::visibilityChanged, this, [this](bool shown) {
        if (!fWindow.isMinimized() && fWindow.isVisible()) fStatus->iToggle()->setChecked(shown);
    });
}

// ---- Settings

void WndController::ApplyOpening() {
    // A droplet window takes nothing from the settings, and a new one asked for by the user gets
    // one local tab a side and closed drawers. Other openings read what is stored under the window
    // number.
    if (fOpening.droplet) return;
    if (fOpening.how == wndsettings::EOpening::kUserNew) {
        fLeftTabs->AddLocalTab(fEnvironment.strings.Localized("MyMac"));
        fRightTabs->AddLocalTab(fEnvironment.strings.Localized("MyMac"));
        return;
    }
    const int n = fOpening.windowNumber;
    const wndsettings::DrawerState drawers = wndsettings::ReadDrawers(fEnvironment.settings, n);
    if (drawers.previewOpen) {
        fPreviewDrawer->show();
        fStatus->iToggle()->setChecked(true);
    }
    if (drawers.previewWidth > 0) fWindow.resizeDocks({fPreviewDrawer}, {drawers.previewWidth}, Qt::Horizontal);
    if (drawers.addressBookOpen) {
        fABDrawer->show();
        fStatus->iToggle2()->setChecked(true);
    }
    if (drawers.addressBookWidth > 0) fWindow.resizeDocks({fABDrawer}, {drawers.addressBookWidth}, Qt::Horizontal);
    if (drawers.queueOpen) fQueueDrawer->show();
    if (drawers.queueHeight > 0) fWindow.resizeDocks({fQueueDrawer}, {drawers.queueHeight}, Qt::Vertical);
    if (fOpening.how == wndsettings::EOpening::kRestored) {
        // Only a restored window takes its old frame, and a text that FrameFromText refuses leaves
        // the geometry as it is. The screens may have changed since the frame was stored, so the
        // areas usable now are passed along.
        if (const auto frame = FrameFromText(wndsettings::ReadFrame(fEnvironment.settings, n)))
            fWindow.setGeometry(wndsettings::FrameOnScreens(*frame, UsableScreenAreas(), wndsettings::kMinimumContentSize));
    }
    if (const auto key = wndsettings::TabListKey(fOpening.how, n)) fLeftTabs->LoadTabsFromPrefs(*key);
    if (const auto key = wndsettings::RightTabListKey(fOpening.how, n)) fRightTabs->LoadTabsFromPrefs(*key);
}

void WndController::SaveWindowSettings(int n) {
    if (fOpening.droplet) return;
    wndsettings::SavedWindow saved;
    saved.frame = FrameText(fWindow.geometry());
    // isHidden, not isVisible: an open drawer in a window that is itself hidden is not visible but
    // still counts as open.
    saved.drawers.previewOpen = !fPreviewDrawer->isHidden();
    saved.drawers.previewWidth = fPreviewDrawer->width();
    saved.drawers.addressBookOpen = !fABDrawer->isHidden();
    saved.drawers.addressBookWidth = fABDrawer->width();
    saved.drawers.queueOpen = !fQueueDrawer->isHidden();
    saved.drawers.queueHeight = fQueueDrawer->height();
    saved.key = fWindow.isActiveWindow();
    // The lock callback is optional; without one the window is stored as not locked.
    saved.locked = fLockState && fLockState();
    wndsettings::WriteWindow(fEnvironment.settings, n, saved);
    // Unlike the rest, the split is stored without a window number, so the window saved last
    // decides it. gPrefs may be null, and then the split is not stored.
    if (gPrefs)
        gPrefs->SetSplitLeftView(wndsettings::SplitToStore(fCollapsed == kLeftSide, fCollapsed == kRightSide,
                                                           SideWidth(kLeftSide)));
    // After WindowWillClose these pointers are null, and the lists stored earlier are left as they
    // are.
    if (fLeftTabs) fLeftTabs->StoreTabsToPrefsAs(wndsettings::Key(wndsettings::kTabList, n));
    if (fRightTabs) fRightTabs->StoreTabsToPrefsAs(wndsettings::Key(wndsettings::kRightTabList, n));
}

void WndController::WindowWillClose() {
    // These keys carry no window number: a later closing window writes over them, so they hold the
    // tabs of the last one closed. A second call finds null pointers and stores nothing.
    if (fLeftTabs && !fOpening.droplet) fLeftTabs->StoreTabsToPrefsAs(wndsettings::kLastWindowTabs);
    if (fRightTabs && !fOpening.droplet) fRightTabs->StoreTabsToPrefsAs(wndsettings::kLastWindowRightTabs);
    fLeftTabs = nullptr;
    fRightTabs = nullptr;
}

// ---- Title

QString WndController::windowTitleForDocumentDisplayName() const {
    return wndsettings::PlainTitle(fEnvironment.strings.Localized("MainTitle"), fOpening.session);
}

void WndController::SetWindowTitle(const std::optional<wndsettings::TitlePane>& left,
                                   const std::optional<wndsettings::TitlePane>& right) {
    // The edited mark of a window with a connected pane shows at the title's end.
    fWindow.setWindowTitle(wndsettings::WithEditedMark(
        wndsettings::WindowTitle(left, right, fEnvironment.strings.Localized("MainTitle"), fOpening.session)));
}

namespace {

std::optional<wndsettings::TitlePane> TitleOf(const DocumentPane* pane) {
    // No pane gives no title part; a pane without a record still gives one, with only remote set.
    if (!pane) return std::nullopt;
    wndsettings::TitlePane title;
    title.remote = pane->Type() == DocumentPane::kRemote;
    if (const CServerInfo* record = pane->Record()) {
        title.serverName = QString::fromStdString(record->name.ToUTF8());
        title.protocol = record->protocol;
        title.account = browser::tabrules::AccountText(QString::fromStdString(record->user.str()),
                                                       QString::fromStdString(record->addr.str()));
    }
    return title;
}

}  // namespace

void WndController::SetWindowTitleFromPanes(const DocumentPane* left, const DocumentPane* right) {
    SetWindowTitle(TitleOf(left), TitleOf(right));
}

// ---- Status and SinkWindow

void WndController::ShowStatus(const browser::SPaneStatus& status) { fStatus->Show(status); }

void WndController::SetMiniTitle(const QString& title) { fWindow.setWindowIconText(title); }
// percent counts to 100, the bar's value to 1: 45 becomes 0.45.
void WndController::SetTotalProgress(double percent) { fStatus->Progress()->setDoubleValue(percent / 100.0); }
