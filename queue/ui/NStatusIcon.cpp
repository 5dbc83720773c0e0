/*
 * Keeps a tray item and a small panel in step with the transfer queue. Refresh takes the queue's
 * totals to SetIleCzego, which fills the panel and notices, by comparing with fBarShown, when
 * transfers start or end. TransferStarted then turns the item's percentage on or off and opens the
 * panel or has it closed after a delay. ShowWithState creates the tray item and Hide deletes it,
 * while the panel lives as long as the NStatusIcon. The three check boxes write to the settings
 * store at once, but the panel acts on them only after GetSettings has read them.
 */
#include "queue/ui/NStatusIcon.h"

#include <QCheckBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

#include <cmath>

#include "controls/ControlImages.h"
#include "controls/DarkViews.h"
#include "controls/NProgressMain.h"
#include "queue/NMTM.h"
#include "queue/QueueTexts.h"
#include "queue/StatusIconRules.h"
#include "queue/ui/StopMenuUi.h"
#include "seams/SettingsStore.h"
#include "seams/Strings.h"

using namespace statusicon;

namespace {

// The item's picture in pixels; the tray scales it to its own size.
constexpr int kPicture = 32;
constexpr int kPanelWidth = 300;
constexpr int kPanelHeight = 184;
constexpr int kPanelMargin = 14;
constexpr int kPanelGap = 6;  // between the item and the panel, and from the screen's edge
constexpr int kBarHeight = 10;
constexpr int kTitlePoints = 13;
constexpr int kLinePoints = 10;
constexpr int kPercentPixels = 14;
// These four arrays run in parallel: index 0 is the percentage, 1 the opening of the panel, 2 its
// lock. GetSettings reads fChecks by the same indices, so a change of order has to be made there
// as well.
const int kCheckTags[3] = {10, 11, 12};
const char* const kCheckKeys[3] = {NStatusIcon::kPercentKey, NStatusIcon::kShowPanelKey, NStatusIcon::kLockPanelKey};
const char* const kCheckTexts[3] = {"HUDPrefPercent", "HUDPrefShowPanel", "HUDPrefLock"};
const bool kCheckDefaults[3] = {true, false, false};

// White is only a fallback for kUnchanged. SetIleCzego leaves the labels alone in that case and
// does not ask for a colour.
QColor LineColour(ELineColour colour) {
    switch (colour) {
        case ELineColour::kRed: return QColor(0xff, 0x50, 0x46);
        case ELineColour::kGreen: return QColor(0x5a, 0xd2, 0x5a);
        case ELineColour::kLightBlue: return QColor::fromRgbF(0.549f, 0.902f, 1.0f, 1.0f);
        case ELineColour::kUnchanged: break;
    }
    return Qt::white;
}

// Works through the palette, which holds because kPanelStyle has no rule for labels. A style sheet
// colour for QLabel would override it.
void Colour(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// Plain text keeps characters such as < in a text from being read as markup.
QLabel* Line(QWidget* parent, const char* name, int points, const QColor& colour) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSize(points);
    label->setFont(font);
    Colour(label, colour);
    return label;
}

const char* kPanelStyle =
    "QPushButton { color: white; background: #3a3a3d; border: 1px solid #6a6a6e; border-radius: 4px;"
    " padding: 3px 12px; }"
    "QPushButton:pressed { background: #58585c; }"
    "QPushButton:disabled { color: #7a7a7e; border-color: #4a4a4e; }"
    "QCheckBox { color: white; }";

}  // namespace

QImage NStatusView::Draw(int state) const {
    QImage picture(kPicture, kPicture, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A state without a picture leaves the background transparent, though the percentage can still
    // be drawn on it.
    if (const char* name = StateImage(state)) {
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(QRect(0, 0, kPicture, kPicture), ControlImage(QLatin1String(name)));
    }
    if (!iProgress) return picture;
    // No text can stand beside a tray item: the percentage goes on a dark
    // strip across the lower half of the picture.
    const QString text = PercentText(iProgressValue);
    QFont font;
    font.setBold(true);
    font.setPixelSize(kPercentPixels);
    // Starts at 14 pixels and shrinks one pixel at a time until the text fits in 30, which leaves
    // a pixel free on each side. It stops at 7 pixels even if the text is still wider.
    while (font.pixelSize() > 7 && QFontMetrics(font).horizontalAdvance(text) > kPicture - 2)
        font.setPixelSize(font.pixelSize() - 1);
    // With a picture of 32 pixels the strip starts at y 16 and is 16 high.
    const QRectF strip(0, kPicture / 2.0, kPicture, kPicture / 2.0);
    QPainterPath back;
    back.addRoundedRect(strip, 3, 3);
    painter.fillPath(back, QColor(0, 0, 0, 200));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(strip, Qt::AlignCenter, text);
    return picture;
}

// BuildPanel has to come before GetSettings, which reads the check boxes and sets the panel's
// content view.
NStatusIcon::NStatusIcon(Services services, QObject* parent) : QObject(parent), fServices(std::move(services)) {
    iErrMsg = fServices.strings.Localized("ErrHUDMsg");
    iFilesMsg = fServices.strings.Localized("FilesHUDMsg2");
    iLeftLen = LeftLength(fServices.strings.Localized("TaskOf2"));
    fItemLength = kItemLength;
    BuildPanel();
    GetSettings();
    fPanel->ContentView()->SetDrawTitle(true);
}

// Both timers' callbacks capture this object, so they are cancelled before it goes. The panel was
// made without a parent and is deleted here; the tray item is a child of this object and goes with
// it.
NStatusIcon::~NStatusIcon() {
    fServices.scheduler.cancel(fCloseTimer);
    fServices.scheduler.cancel(fHideTimer);
    delete fPanel;
}

// Builds both faces into one layout of a fixed-size panel. One face is hidden at a time, and
// ChangeViews swaps them.
void NStatusIcon::BuildPanel() {
    fPanel = new MDBorderlessWindow;
    fPanel->setObjectName(QStringLiteral("statusPanel"));
    fPanel->setWindowTitle(fServices.strings.Localized("MTMTabTasks"));
    // The panel can open by itself when a transfer starts, so it must not take the focus from the
    // window the user is working in. The buttons refuse focus as well.
    fPanel->setAttribute(Qt::WA_ShowWithoutActivating);
    fPanel->setFixedSize(kPanelWidth, kPanelHeight);
    fPanel->setStyleSheet(QLatin1String(kPanelStyle));
    // Lets eventFilter see the panel close or hide, whichever way that comes about.
    fPanel->installEventFilter(this);
    MDBlackTransparentView* content = fPanel->ContentView();
    auto* faces = new QVBoxLayout(content);
    faces->setContentsMargins(0, 0, 0, 0);

    // The progress face: the lines above, the buttons in the lighter band.
    fProgView = new QWidget(content);
    fProgView->setObjectName(QStringLiteral("iProgView"));
    auto* progress = new QVBoxLayout(fProgView);
    progress->setContentsMargins(kPanelMargin, 10, kPanelMargin, 0);
    progress->setSpacing(3);
    fTitle = Line(fProgView, "hudTitle", kTitlePoints, Qt::white);
    QFont bold = fTitle->font();
    bold.setBold(true);
    fTitle->setFont(bold);
    fTitle->setText(fServices.strings.Localized("MTMTabTasks"));
    fFiles = Line(fProgView, "iFiles", kLinePoints, Qt::white);
    fProgress = new NProgressMain(fProgView);
    fProgress->setObjectName(QStringLiteral("iProgress"));
    fProgress->setFixedHeight(kBarHeight);
    fMessage = Line(fProgView, "iMessage", kLinePoints, QColor(0xc8, 0xc8, 0xcc));
    fMessage->setText(fServices.strings.Localized("HUDIdle"));
    fTransfered = Line(fProgView, "iTransfered", kLinePoints, QColor(0xd8, 0xd8, 0xdc));
    fRateLeft = Line(fProgView, "iRateLeft", kLinePoints, Qt::white);
    progress->addWidget(fTitle);
    progress->addWidget(fFiles);
    progress->addWidget(fProgress);
    progress->addWidget(fMessage);
    progress->addWidget(fTransfered);
    progress->addWidget(fRateLeft);
    progress->addStretch(1);
    auto* band = new QHBoxLayout;
    band->setContentsMargins(0, 0, 0, 0);
    fSettingsButton = new QPushButton(fServices.strings.Localized("HUDSettings"), fProgView);
    fSettingsButton->setObjectName(QStringLiteral("hudSettings"));
    fStopButton = new QPushButton(fServices.strings.Localized("HUDStop"), fProgView);
    fStopButton->setObjectName(QStringLiteral("iStopButton"));
    fCloseButton = new QPushButton(fServices.strings.Localized("HUDClose"), fProgView);
    fCloseButton->setObjectName(QStringLiteral("hudClose"));
    for (QPushButton* button : {fSettingsButton, fStopButton, fCloseButton}) button->setFocusPolicy(Qt::NoFocus);
    band->addWidget(fSettingsButton);
    band->addStretch(1);
    band->addWidget(fStopButton);
    band->addWidget(fCloseButton);
    auto* bandBox = new QWidget(fProgView);
    bandBox->setFixedHeight(kPanelTitleBand);
    bandBox->setLayout(band);
    progress->addWidget(bandBox);
    // The bar and the message line take turns: SetIleCzego hides the message while transfers run
    // and brings it back afterwards.
    fProgress->setVisible(false);
    fStopMenu = new QMenu(fPanel);
    fStopMenu->setObjectName(QStringLiteral("hudStopMenu"));
    connect(fStopButton, &QPushButton::clicked, this, [this] {
        // Filled anew on each click, because the queue's tasks change between clicks.
        FillStopMenu(*fStopMenu, fServices.queue);
        fStopMenu->popup(fStopButton->mapToGlobal(QPoint(0, fStopButton->height())));
    });
    connect(fCloseButton, &QPushButton::clicked, this, [this] { CloseWindow(); });
    connect(fSettingsButton, &QPushButton::clicked, this, [this] { ChangeViews(1); });

    // The settings face.
    fPrefsView = new QWidget(content);
    fPrefsView->setObjectName(QStringLiteral("iPrefsView"));
    auto* prefs = new QVBoxLayout(fPrefsView);
    prefs->setContentsMargins(kPanelMargin, 12, kPanelMargin, 10);
    QFont small;
    small.setPointSize(kLinePoints);
    for (int i = 0; i < 3; ++i) {
        fChecks[i] = new QCheckBox(fServices.strings.Localized(kCheckTexts[i]), fPrefsView);
        fChecks[i]->setObjectName(QStringLiteral("hudCheck%1").arg(kCheckTags[i]));
        fChecks[i]->setFont(small);
        // The box is set before toggled is connected, so loading the stored value does not write
        // it back.
        fChecks[i]->setChecked(fServices.settings.boolValue(kCheckKeys[i], kCheckDefaults[i]));
        const char* key = kCheckKeys[i];
        connect(fChecks[i], &QCheckBox::toggled, this, [this, key](bool on) {
            fServices.settings.setValue(key, plat::Value(on));
        });
        prefs->addWidget(fChecks[i]);
    }
    prefs->addStretch(1);
    auto* done = new QHBoxLayout;
    done->addStretch(1);
    fDoneButton = new QPushButton(fServices.strings.Localized("HUDDone"), fPrefsView);
    fDoneButton->setObjectName(QStringLiteral("hudDone"));
    fDoneButton->setFocusPolicy(Qt::NoFocus);
    done->addWidget(fDoneButton);
    prefs->addLayout(done);
    connect(fDoneButton, &QPushButton::clicked, this, [this] { ChangeViews(2); });

    faces->addWidget(fProgView);
    faces->addWidget(fPrefsView);
    fPrefsView->setVisible(false);
    // Lines left from an ended transfer are cleared unless one is running. The position is worked
    // out at each opening, since the tray item may have moved or gone.
    connect(fPanel, &MDBorderlessWindow::windowWillOpen, this, [this] {
        if (!BarVisible()) {
            fRateLeft->clear();
            fTransfered->clear();
        }
        PlacePanel();
    });
}

// Tags other than 10, 11 and 12 give null.
QCheckBox* NStatusIcon::CheckBox(int tag) const {
    for (int i = 0; i < 3; ++i)
        if (kCheckTags[i] == tag) return fChecks[i];
    return nullptr;
}

bool NStatusIcon::eventFilter(QObject* watched, QEvent* event) {
    // The panel closing: it opens on its progress face next time, and its stop menu goes with it.
    if (watched == fPanel && (event->type() == QEvent::Close || event->type() == QEvent::Hide) && fStopMenu)
        fStopMenu->close();
    // isVisibleTo tells whether the face would show if the panel did, so the test does not depend
    // on the panel's own visibility during the close. Closing on the settings face thus also
    // applies the settings, as the Done button does.
    if (watched == fPanel && event->type() == QEvent::Close && !fProgView->isVisibleTo(fPanel)) ChangeViews(0);
    return QObject::eventFilter(watched, event);
}

// Repeating the state of a shown item does nothing. Otherwise a pending hide is cancelled, and the
// item is made if need be. fItemShown is set even on a desktop without a tray; fTray then stays
// null, and a tray is looked for again only after Hide.
void NStatusIcon::ShowWithState(int state) {
    if (state == fState && fItemShown) return;
    fServices.scheduler.cancel(fHideTimer);
    fHideTimer = seams::Scheduler::kNoTimer;
    if (!fItemShown) {
        fItemShown = true;
        fView.SetProgress(false);
        SetItemLength(false);
        if (QSystemTrayIcon::isSystemTrayAvailable()) {
            fTray = new QSystemTrayIcon(this);
            fTray->setObjectName(QStringLiteral("statusItem"));
            connect(fTray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
                // Other reasons, such as the request for a context menu, are ignored.
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    StatusIconClicked(true);
            });
        } else if (!fToldNoTray) {
            fToldNoTray = true;
            qInfo() << "No system tray on this desktop: the status icon is not shown.";
        }
    }
    // TakesState may refuse the new state, and the item then keeps the one it had.
    if (TakesState(fState, state)) fState = state;
    // The icon has to be set before show(), since Qt warns about a tray icon shown without one.
    RedrawItem();
    if (fTray && !fTray->isVisible()) {
        fTray->show();
        emit trayItemShown(true);
    }
}

void NStatusIcon::setIState(int state) {
    if (!TakesState(fState, state)) return;
    fState = state;
    RedrawItem();
}

// The signal is sent only if a tray item existed. Clearing fItemShown lets ShowWithState make a
// new item even for the same state.
void NStatusIcon::Hide() {
    fServices.scheduler.cancel(fHideTimer);
    fHideTimer = seams::Scheduler::kNoTimer;
    // The panel shows no sheets of its own: it always closes with the item.
    fPanel->close();
    const bool stood = fTray != nullptr;
    delete fTray;
    fTray = nullptr;
    fItemShown = false;
    if (stood) emit trayItemShown(false);
}

// A pending timer is left to run, so repeated calls do not push the hiding back. The queue's state
// is tested again when the timer fires, because work may have begun in the meantime.
void NStatusIcon::HideWhenIdle() {
    if (!fItemShown || fServices.scheduler.isPending(fHideTimer)) return;
    fHideTimer = fServices.scheduler.after(kCloseDelay, [this] {
        fHideTimer = seams::Scheduler::kNoTimer;
        if (IsIdle(fServices.queue.MainState())) Hide();
    });
}

// The percentage is repeated in the tooltip, where it can be read at full size.
void NStatusIcon::RedrawItem() {
    if (!fTray) return;
    fTray->setIcon(QIcon(QPixmap::fromImage(ItemImage())));
    const QString title = fServices.strings.Localized("MTMTabTasks");
    fTray->setToolTip(fView.Progress() ? QStringLiteral("%1 %2").arg(title, PercentText(fView.ProgressValue())) : title);
}

void NStatusIcon::SetItemLength(bool percentShown) { fItemLength = statusicon::ItemLength(percentShown); }

bool NStatusIcon::BarVisible() const { return fBarShown; }

// Puts the totals into the panel's lines. A text that PanelTexts leaves out keeps its label as it
// was. The branches on BarVisible run only when transfers start or end, so repeated updates
// neither reopen the panel nor restart its closing.
void NStatusIcon::SetIleCzego(const QueueTotals& totals) {
    const SStatusTexts status = StatusTexts(fServices.queue.Status(), fServices.strings);
    const SPanelTexts texts = PanelTexts(totals, iFilesMsg, status.rate, status.timeLeft, iLeftLen);
    if (texts.files) fFiles->setText(*texts.files);
    if (texts.transferred) fTransfered->setText(*texts.transferred);
    if (texts.running) {
        if (!BarVisible()) {
            fMessage->setVisible(false);
            // Set before TransferStarted, which may open the panel: the windowWillOpen handler
            // clears the rate and transferred lines while BarVisible is false.
            fBarShown = true;
            TransferStarted(true);
            fProgress->setVisible(true);
        }
    } else {
        fProgress->setDoubleValue(0);
        fMessage->setText(fServices.strings.Localized(totals[kTotalFailed] > 0 ? "ErrHUDMsg" : "HUDIdle"));
        if (BarVisible()) {
            fMessage->setVisible(true);
            fBarShown = false;
            TransferStarted(false);
            fProgress->setVisible(false);
        }
    }
    if (texts.colour != ELineColour::kUnchanged) {
        Colour(fFiles, LineColour(texts.colour));
        Colour(fRateLeft, LineColour(texts.colour));
    }
    fRateLeft->setText(texts.rateLeft);
    fProgress->setDoubleValue(texts.percent);
    fStopButton->setEnabled(status.stopEnabled);
    // Cut off rather than rounded, so 99.9 shows as 99 and 100 appears only when it is reached.
    // The item is redrawn only when the whole number changes: from 41.2 to 41.9 nothing is drawn,
    // at 42.0 it is.
    const int whole = int(std::trunc(texts.percent));
    if (fView.Progress() && fView.ProgressValue() != whole) {
        fView.SetProgressValue(whole);
        RedrawItem();
    }
}

// The percentage is turned on only if ShowStatProgress allows it, but the end of the transfers
// always turns it off. A new start cancels a pending close, so the panel stays open between two
// transfers that follow closely. The panel does not open by itself while the queue window is
// visible, which shows the same transfers.
void NStatusIcon::TransferStarted(bool started) {
    if (fView.Progress() != started) {
        const bool shown = started && ShowStatProgress();
        fView.SetProgress(shown);
        SetItemLength(shown);
        RedrawItem();
    }
    if (!started) {
        if (fPanel->isVisible()) ClosePanelLater();
        return;
    }
    fServices.scheduler.cancel(fCloseTimer);
    fCloseTimer = seams::Scheduler::kNoTimer;
    if (iShowProgView && !fPanel->isVisible() && !fServices.queueWindowVisible()) BringUp();
}

// A close that is already pending keeps its time; a second call does not extend it.
void NStatusIcon::ClosePanelLater() {
    if (fServices.scheduler.isPending(fCloseTimer)) return;
    fCloseTimer = fServices.scheduler.after(kCloseDelay, [this] {
        fCloseTimer = seams::Scheduler::kNoTimer;
        fPanel->close();
    });
}

// The qualified name reaches the free function with the rule. Unqualified, the name would find
// this member instead.
bool NStatusIcon::ShowStatProgress() const { return statusicon::ShowStatProgress(iStatBarProg, fActive, iShowProgView); }

// If the rule allows the percentage after the change, it is shown or removed according to whether
// transfers are running, so one that began earlier gets its percentage now. If the rule does not
// allow it, the item is left as it is.
void NStatusIcon::AppIsActive(bool active) {
    fActive = active;
    if (!ShowStatProgress()) return;
    fView.SetProgress(BarVisible());
    SetItemLength(BarVisible());
    RedrawItem();
}

// Force opens the panel whatever the setting and whether or not the application is active. Refresh
// comes last, because opening may have cleared some of the lines.
void NStatusIcon::ShowForce(bool force) {
    if (!fActive && !force) return;
    if (!fPanel->isVisible() && (force || iShowProgView)) BringUp();
    Refresh();
}

void NStatusIcon::Refresh() { SetIleCzego(fServices.queue.WyznaczIleCzego()); }

void NStatusIcon::BringUp() { fPanel->OrderFront(); }

// Switches the panel between open and closed. fClosedByUser becomes true only when a real click
// closes the panel during a transfer, and a real click that opens it clears the flag.
void NStatusIcon::StatusIconClicked(bool withEvent) {
    if (fPanel->isVisible()) {
        fPanel->close();
        fClosedByUser = withEvent && BarVisible();
        return;
    }
    BringUp();
    if (withEvent) {
        Refresh();
        fClosedByUser = false;
    }
}

void NStatusIcon::CloseWindow() {
    fClosedByUser = BarVisible();
    fPanel->close();
}

// Tag 1 shows the settings; 2, from the Done button, and 0, from the closing panel, return to the
// progress face. Only the return reads the check boxes into the fields in use. The layout is
// activated at once, so the newly shown face has its geometry without waiting for the event loop.
void NStatusIcon::ChangeViews(int senderTag) {
    const bool progressFace = senderTag == 2 || senderTag == 0;
    fPrefsView->setVisible(!progressFace);
    fProgView->setVisible(progressFace);
    fPanel->ContentView()->SetDrawTitle(progressFace);
    fPanel->ContentView()->layout()->activate();
    if (progressFace) GetSettings();
    fServices.settings.synchronize();
}

void NStatusIcon::GetSettings() {
    iStatBarProg = fChecks[0]->isChecked();
    iShowProgView = fChecks[1]->isChecked();
    // The box means locked, so its value is inverted here.
    fPanel->ContentView()->SetAllowMove(!fChecks[2]->isChecked());
}

// Without usable tray geometry the panel goes to the top right corner of the available area; the
// fixed rectangle serves when there is no screen.
void NStatusIcon::PlacePanel() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    const QRect item = fTray ? fTray->geometry() : QRect();
    QPoint origin(available.right() - kPanelWidth - kPanelGap, available.top() + kPanelGap);
    if (item.isValid() && !item.isEmpty()) {
        // Centred below the item, or above it if there is no room. With an available area from 0
        // to 767 and an item from 770 to 793, y is first 799; since 799 + 184 exceeds 767, it
        // becomes 770 - 6 - 184 = 580.
        origin = QPoint(item.center().x() - kPanelWidth / 2, item.bottom() + kPanelGap);
        if (origin.y() + kPanelHeight > available.bottom()) origin.setY(item.top() - kPanelGap - kPanelHeight);
    }
    // Keeps the panel 6 pixels inside the available area; the 580 of the example above becomes 767
    // - 184 - 6 = 577. std::clamp requires a lower bound no greater than the upper, which here
    // means an area of at least 313 by 197 pixels.
    origin.setX(std::clamp(origin.x(), available.left() + kPanelGap, available.right() - kPanelWidth - kPanelGap));
    origin.setY(std::clamp(origin.y(), available.top() + kPanelGap, available.bottom() - kPanelHeight - kPanelGap));
    fPanel->move(origin);
}
