#include "browser/ui/NTabs.h"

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

constexpr int kTitleRole = Qt::UserRole;
constexpr int kRedRole = Qt::UserRole + 1;
constexpr int kGreenRole = Qt::UserRole + 2;
constexpr int kBlueRole = Qt::UserRole + 3;
// An unselected tab shows its colour this faded into the window's background.
constexpr double kFadedShare = 0.35;
constexpr double kCornerRadius = 6;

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
    setElideMode(Qt::ElideNone);
    setUsesScrollButtons(true);
    setDocumentMode(true);
}

NTabs::~NTabs() { fScheduler.cancel(fHoverTimer); }

void NTabs::HoverOver(int index) {
    if (index == fHovered) return;
    fScheduler.cancel(fHoverTimer);
    fHoverTimer = seams::Scheduler::kNoTimer;
    fHovered = index;
    if (index < 0 || index == currentIndex()) return;
    fHoverTimer = fScheduler.after(kDragSwitchDelay, [this, index] {
        fHoverTimer = seams::Scheduler::kNoTimer;
        if (index < count()) setCurrentIndex(index);
    });
}

void NTabs::dragEnterEvent(QDragEnterEvent* event) {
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
    const int index = addTab(tabrules::TruncatedTitle(title));
    QVariantList data{title, chosen.red, chosen.green, chosen.blue};
    setTabData(index, data);
    setTabToolTip(index, title);
    return index;
}

void NTabs::SetTitle(int index, const QString& title) {
    if (index < 0 || index >= count()) return;
    QVariantList data = tabData(index).toList();
    if (data.size() != 4) return;
    data[0] = title;
    setTabData(index, data);
    setTabText(index, tabrules::TruncatedTitle(title));
    setTabToolTip(index, title);
}

void NTabs::SetColour(int index, const STabColour& colour) {
    QVariantList data = tabData(index).toList();
    if (data.size() != 4) return;
    tabrules::CountColour(fUsed, colour);
    setTabData(index, QVariantList{data[0], colour.red, colour.green, colour.blue});
    update();
}

QString NTabs::Title(int index) const {
    const QVariantList data = tabData(index).toList();
    return data.size() == 4 ? data[0].toString() : QString();
}

STabColour NTabs::Colour(int index) const {
    const QVariantList data = tabData(index).toList();
    if (data.size() != 4) return {};
    return {data[1].toDouble(), data[2].toDouble(), data[3].toDouble()};
}

void NTabs::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        const int index = tabAt(event->position().toPoint());
        if (index >= 0) setCurrentIndex(index);
    }
    QTabBar::mousePressEvent(event);
}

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
        path.addRoundedRect(QRectF(rect).adjusted(0, 0, 0, kCornerRadius), kCornerRadius, kCornerRadius);
        painter.save();
        painter.setClipRect(rect);
        painter.fillPath(path, fill);
        painter.setPen(colour.darker(130));
        painter.drawPath(path);
        painter.restore();
        // Light titles on dark colours, dark ones on light colours.
        painter.setPen(qGray(fill.rgb()) < 140 ? Qt::white : Qt::black);
        QFont font = TitleFont();
        font.setBold(selected);
        painter.setFont(font);
        painter.drawText(rect, Qt::AlignCenter, tabText(index));
    };
    for (int index = 0; index < count(); ++index)
        if (index != currentIndex()) draw(index);
    if (currentIndex() >= 0) draw(currentIndex());
}

}  // namespace browser
