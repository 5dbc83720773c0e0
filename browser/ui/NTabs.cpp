/*
 * Keeps a strip of coloured tabs whose state lives in QTabBar's own tab data, so it travels with a
 * tab that is dragged to a new place. AddTab stores a list of six values; the setters copy that
 * list, change it and store it back, while the getters and paintEvent read it afresh. Colours
 * handed out are tallied in fUsed, which steers the choice for the next tab. The drag handlers
 * pass the tab under the pointer to HoverOver, which runs one timer that brings a tab to the
 * front.
 */
#include "browser/ui/NTabs.h"

#include <algorithm>

#include <QColor>
#include <QFontMetrics>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace browser {

namespace {

// The tab's data: full title, red, green, blue, busy, progress (-1: none).
constexpr int kTitleField = 0;
constexpr int kBusyField = 4;
constexpr int kProgressField = 5;
// The setters and getters check the list against this length, which also covers a bad index, since
// tabData then yields an empty list. The colour channels sit at 1 to 3 and are addressed by plain
// numbers, so a new field must not shift them.
constexpr int kFields = 6;
constexpr int kNoProgress = -1;
// The share of white over the filled part of a tab at work.
constexpr double kProgressShade = 0.35;
// An unselected tab shows its colour this faded into the window's background.
constexpr double kFadedShare = 0.35;
constexpr double kCornerRadius = 6;

// Mixes channel by channel: a share of 1 gives the colour, 0 the background. With share 0.35, a
// channel of 0.2 over a background of 0.9 becomes 0.07 + 0.585 = 0.655.
QColor Blend(const QColor& colour, const QColor& background, double share) {
    return QColor::fromRgbF(float(colour.redF() * share + background.redF() * (1 - share)),
                            float(colour.greenF() * share + background.greenF() * (1 - share)),
                            float(colour.blueF() * share + background.blueF() * (1 - share)));
}

}  // namespace

NTabs::NTabs(seams::Scheduler& scheduler, QWidget* parent) : QTabBar(parent), fScheduler(scheduler) {
    setAcceptDrops(true);
    setObjectName(QStringLiteral("tabStrip"));
    setMovable(true);
    setExpanding(false);
    setDrawBase(false);
    // AddTab and SetTitle already shorten the text, so Qt must not cut it again.
    setElideMode(Qt::ElideNone);
    setUsesScrollButtons(true);
    setDocumentMode(true);
}

// The timer's callback captures this, so it must not outlive the strip.
NTabs::~NTabs() { fScheduler.cancel(fHoverTimer); }

// Move events keep arriving while the pointer rests on one tab; the early return lets the running
// timer go on instead of restarting it. Changing tabs cancels it, so the next tab needs the full
// delay of its own. -1 means no tab and just clears the state.
void NTabs::HoverOver(int index) {
    if (index == fHovered) return;
    fScheduler.cancel(fHoverTimer);
    fHoverTimer = seams::Scheduler::kNoTimer;
    fHovered = index;
    if (index < 0 || index == currentIndex()) return;
    fHoverTimer = fScheduler.after(kDragSwitchDelay, [this, index] {
        fHoverTimer = seams::Scheduler::kNoTimer;
        // Tabs may have been removed while the timer ran, so the index is checked again.
        if (index < count()) setCurrentIndex(index);
    });
}

void NTabs::dragEnterEvent(QDragEnterEvent* event) {
    // Accepting the enter event makes Qt go on sending move events, which HoverOver depends on,
    // even though dropEvent takes nothing.
    event->setDropAction(Qt::LinkAction);
    event->accept();
    HoverOver(tabAt(event->position().toPoint()));
}

void NTabs::dragMoveEvent(QDragMoveEvent* event) {
    event->setDropAction(Qt::LinkAction);
    event->accept();
    HoverOver(tabAt(event->position().toPoint()));
}

void NTabs::dragLeaveEvent(QDragLeaveEvent* event) {
    HoverOver(-1);
    QTabBar::dragLeaveEvent(event);
}

void NTabs::dropEvent(QDropEvent* event) {
    // Nothing is dropped on the strip itself: the tab's pane takes the drop.
    HoverOver(-1);
    event->ignore();
}

QFont NTabs::TitleFont() const {
    QFont font = this->font();
    font.setPointSize(kTitlePointSize);
    return font;
}

int NTabs::AddTab(const QString& title, std::optional<STabColour> colour) {
    const STabColour chosen = colour ? *colour : tabrules::ColourTable()[tabrules::NextColourIndex(fUsed)];
    tabrules::CountColour(fUsed, chosen);
    // The first tab added to an empty strip becomes current inside this call, so a currentChanged
    // slot runs before the data is set and sees an empty Title.
    const int index = addTab(tabrules::TruncatedTitle(title));
    QVariantList data{title, chosen.red, chosen.green, chosen.blue, false, kNoProgress};
    setTabData(index, data);
    setTabToolTip(index, title);
    return index;
}

void NTabs::SetTitle(int index, const QString& title) {
    if (index < 0 || index >= count()) return;
    QVariantList data = tabData(index).toList();
    if (data.size() != kFields) return;
    data[kTitleField] = title;
    setTabData(index, data);
    setTabText(index, tabrules::TruncatedTitle(title));
    setTabToolTip(index, title);
}

void NTabs::SetColour(int index, const STabColour& colour) {
    QVariantList data = tabData(index).toList();
    if (data.size() != kFields) return;
    tabrules::CountColour(fUsed, colour);
    data[1] = colour.red;
    data[2] = colour.green;
    data[3] = colour.blue;
    setTabData(index, data);
    // setTabData does not repaint by itself.
    update();
}

void NTabs::SetActivity(int index, bool busy, std::optional<int> progress) {
    QVariantList data = tabData(index).toList();
    if (data.size() != kFields) return;
    // Out-of-range values are clamped, so 140 is stored as 100, and no progress is stored as -1.
    // The comparison below uses the clamped value, so repeated reports of the same state cause no
    // repaint.
    const int percent = progress ? std::clamp(*progress, 0, 100) : kNoProgress;
    if (data[kBusyField].toBool() == busy && data[kProgressField].toInt() == percent) return;
    data[kBusyField] = busy;
    data[kProgressField] = percent;
    setTabData(index, data);
    update(tabRect(index));
}

bool NTabs::Busy(int index) const {
    const QVariantList data = tabData(index).toList();
    return data.size() == kFields && data[kBusyField].toBool();
}

std::optional<int> NTabs::Progress(int index) const {
    const QVariantList data = tabData(index).toList();
    if (data.size() != kFields || data[kProgressField].toInt() < 0) return std::nullopt;
    return data[kProgressField].toInt();
}

QString NTabs::Title(int index) const {
    const QVariantList data = tabData(index).toList();
    return data.size() == kFields ? data[kTitleField].toString() : QString();
}

STabColour NTabs::Colour(int index) const {
    const QVariantList data = tabData(index).toList();
    if (data.size() != kFields) return {};
    return {data[1].toDouble(), data[2].toDouble(), data[3].toDouble()};
}

void NTabs::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        const int index = tabAt(event->position().toPoint());
        if (index >= 0) setCurrentIndex(index);
    }
    QTabBar::mousePressEvent(event);
}

// Measured in the plain title font, so a tab keeps its width when it turns bold as selected or
// italic as busy.
QSize NTabs::tabSizeHint(int index) const {
    const int width = QFontMetrics(TitleFont()).horizontalAdvance(tabText(index));
    return {tabrules::ButtonWidth(width), tabrules::kButtonHeight};
}

void NTabs::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(TitleFont());
    const QColor background = palette().color(QPalette::Window);
    // The selected tab is drawn last, over its neighbours.
    auto draw = [&](int index) {
        const QRect rect = tabRect(index).adjusted(1, 2, -1, 0);
        const STabColour tab = Colour(index);
        const QColor colour = QColor::fromRgbF(float(tab.red), float(tab.green), float(tab.blue));
        const bool selected = index == currentIndex();
        const QColor fill = selected ? colour : Blend(colour, background, kFadedShare);
        QPainterPath path;
        // The rounded shape reaches one corner radius below the button and the clip cuts that part
        // off, leaving round corners at the top, square ones at the bottom and no outline along
        // the lower edge.
        path.addRoundedRect(QRectF(rect).adjusted(0, 0, 0, kCornerRadius), kCornerRadius, kCornerRadius);
        painter.save();
        painter.setClipRect(rect);
        painter.fillPath(path, fill);
        if (const std::optional<int> progress = Progress(index); progress && *progress > 0) {
            QColor shade = Qt::white;
            shade.setAlphaF(float(kProgressShade));
            painter.fillRect(QRect(rect.left(), rect.top(), rect.width() * *progress / 100, rect.height()), shade);
        }
        painter.setPen(colour.darker(130));
        painter.drawPath(path);
        // Lifts the clip and the outline pen before the title's own pen is set.
        painter.restore();
        // Light titles on dark colours, dark ones on light colours.
        painter.setPen(qGray(fill.rgb()) < 140 ? Qt::white : Qt::black);
        QFont font = TitleFont();
        font.setBold(selected);
        font.setItalic(Busy(index));
        painter.setFont(font);
        painter.drawText(rect, Qt::AlignCenter, tabText(index));
    };
    for (int index = 0; index < count(); ++index)
        if (index != currentIndex()) draw(index);
    if (currentIndex() >= 0) draw(currentIndex());
}

}  // namespace browser
