/*
 * Shows tutorial tips one at a time, each beside a given widget, and records in the preferences
 * which ones were shown. All tips are built hidden in the constructor and reused; ShowPopoverWith
 * checks the setting, a tip already up and the stored list, then places the tip and its arrow. A
 * request made while fPopover is set is put off through the scheduler and runs through the same
 * checks again. ClosePopover frees the place for the next one.
 */
#include "services/ui/NDemo.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/UserDefaults.h"
#include "seams/Strings.h"

namespace {

constexpr const char* kShowDemoKey = "showDemo";
constexpr const char* kDoneViewKey = "DemoDoneView";
constexpr int kArrowHeight = 12;
constexpr int kArrowHalfWidth = 10;
constexpr int kCornerRadius = 8;
constexpr int kTipWidth = 300;
const QColor kTipColour(255, 250, 225);
const QColor kTipBorder(120, 110, 80);

// A tip: a rounded panel whose arrow under it points at the part it tells of.
class DemoTip final : public QWidget {
public:
    explicit DemoTip(const QString& text, const QString& closeText)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
        // The tip must not take the keyboard focus from the window it explains.
        setAttribute(Qt::WA_ShowWithoutActivating);
        auto* layout = new QVBoxLayout(this);
        fLayout = layout;
        layout->setContentsMargins(14, 10, 14, 10 + kArrowHeight);
        auto* label = new QLabel(text);
        label->setObjectName(QStringLiteral("demoText"));
        label->setWordWrap(true);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(palette);
        layout->addWidget(label);
        auto* row = new QHBoxLayout;
        row->addStretch();
        fClose = new QPushButton(closeText);
        fClose->setObjectName(QStringLiteral("demoClose"));
        row->addWidget(fClose);
        layout->addLayout(row);
        setFixedWidth(kTipWidth);
        adjustSize();
    }
    QPushButton* CloseButton() const { return fClose; }
    // The arrow's tip, from the tip window's left edge; on the top edge when the tip stands below its part.
    void SetArrow(int x, bool up) {
        // Keeps the arrow's base clear of the rounded corners. At width 300 the tip of the arrow
        // stays within 18 to 282, so an x of 5 becomes 18 and the base runs from 8 to 28.
        fArrowX = std::clamp(x, kCornerRadius + kArrowHalfWidth, width() - kCornerRadius - kArrowHalfWidth);
        fArrowUp = up;
        // The arrow's strip moves between top and bottom, but the two margins always add up to 32.
        // The height therefore stays the same, and a position worked out from it beforehand still
        // holds.
        fLayout->setContentsMargins(14, 10 + (up ? kArrowHeight : 0), 14, 10 + (up ? 0 : kArrowHeight));
        // Without a compositor nothing is see-through: the window takes the tip's shape.
        setMask(QRegion(Outline().toFillPolygon().toPolygon()));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(kTipBorder, 1));
        painter.setBrush(kTipColour);
        painter.drawPath(Outline());
    }

private:
    QPainterPath Outline() const {
        // The half-pixel inset centres the one-pixel border on whole pixels. For a height of 100
        // with the arrow below, the body runs from 0.5 to 87.5 and the arrow ends at 99.5.
        const QRectF body(0.5, 0.5 + (fArrowUp ? kArrowHeight : 0), width() - 1.0, height() - kArrowHeight - 1.0);
        QPainterPath path;
        path.addRoundedRect(body, kCornerRadius, kCornerRadius);
        QPainterPath arrow;
        // The arrow starts one pixel inside the body, so that the two shapes overlap and unite
        // into one outline with no line between them.
        const qreal base = fArrowUp ? body.top() + 1 : body.bottom() - 1;
        arrow.moveTo(fArrowX - kArrowHalfWidth, base);
        arrow.lineTo(fArrowX, fArrowUp ? 0.5 : height() - 0.5);
        arrow.lineTo(fArrowX + kArrowHalfWidth, base);
        arrow.closeSubpath();
        return path.united(arrow);
    }

    QPushButton* fClose = nullptr;
    QVBoxLayout* fLayout = nullptr;
    int fArrowX = kTipWidth / 2;
    bool fArrowUp = false;
};

}  // namespace

NDemo::NDemo(plat::UserDefaults& store, seams::Scheduler& scheduler, const seams::Strings& strings, QObject* parent)
    : QObject(parent), fStore(store), fScheduler(scheduler) {
    // Tip n takes its text from the key DemoView followed by n and sits at index n - 1 of fViews.
    for (int number = 1; number <= kViewCount; ++number) {
        const std::string key = "DemoView" + std::to_string(number);
        auto* tip = new DemoTip(strings.Localized(key.c_str()), strings.Localized("DemoClose"));
        tip->setObjectName(QStringLiteral("demoView%1").arg(number));
        connect(tip->CloseButton(), &QPushButton::clicked, this, [this] { ClosePopover(); });
        fViews.emplace_back(tip);
    }
}

NDemo::~NDemo() {
    // The waiting callbacks hold this object's bare pointer, so they must not run after it is
    // gone.
    for (seams::Scheduler::TimerId id : fDelayed) fScheduler.cancel(id);
    // The tips have no parent widget to delete them.
    for (const QPointer<QWidget>& view : fViews) delete view.data();
}

void NDemo::ResetTutorial(plat::UserDefaults& store) { store.Set(kDoneViewKey, plat::Value(plat::Array{})); }

std::vector<int> NDemo::DoneViews(const plat::UserDefaults& store) {
    std::vector<int> numbers;
    // A missing list counts as no tip shown, and entries that are not integers are skipped.
    if (const std::optional<plat::Array> done = store.GetArray(kDoneViewKey))
        for (const plat::Value& each : *done)
            if (const std::int64_t* number = each.AsInteger()) numbers.push_back(int(*number));
    return numbers;
}

QWidget* NDemo::GetViewNumber(int number) const {
    if (number < 1 || number > kViewCount) return nullptr;
    return fViews[std::size_t(number - 1)];
}

void NDemo::ShowPopoverWith(const QVariantList& numberAndView) {
    // The second entry is not tested here: one that holds no widget gives null, which places the
    // tip at the screen's top left.
    if (numberAndView.size() != 2 || !numberAndView[0].canConvert<int>()) return;
    ShowPopoverWith(numberAndView[0].toInt(), numberAndView[1].value<QWidget*>());
}

void NDemo::ShowPopoverWith(int number, QWidget* view) {
    // A setting that was never stored counts as on.
    if (!fStore.GetBool(kShowDemoKey).value_or(true)) return;
    if (fPopover) {
        // One tip at a time: this one waits its turn.
        QPointer<QWidget> anchor(view);
        // The retry starts from the top, so it waits again if a tip is still up, and ends quietly
        // if its own tip was shown in the meantime. A view destroyed while waiting arrives as
        // null.
        fDelayed.push_back(fScheduler.after(kBusyRetryDelay, [this, number, anchor] {
            ShowPopoverWith(QVariantList{number, QVariant::fromValue<QWidget*>(anchor.data())});
        }));
        return;
    }
    std::vector<int> done = DoneViews(fStore);
    if (std::find(done.begin(), done.end(), number) != done.end()) return;
    // The cast holds because the constructor puts nothing but DemoTip objects into fViews.
    auto* tip = static_cast<DemoTip*>(GetViewNumber(number));
    if (!tip) return;
    // Above the view's upper edge, the arrow at its middle; below the view when the screen ends above it.
    const QRect bounds = view ? QRect(view->mapToGlobal(QPoint(0, 0)), view->size()) : QRect();
    QPoint target = view ? QPoint(bounds.center().x(), bounds.top()) : QPoint(0, 0);
    QPoint origin(target.x() - tip->width() / 2, target.y() - tip->height());
    bool below = false;
    if (const QScreen* screen = view ? view->screen() : QApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Shifts the tip sideways to stay on the screen. With the view's middle at x 30 and the
        // screen's left at 0, a tip 300 wide would start at -120 and is moved to 0. The inner max
        // keeps the clamp's bounds in order on a screen narrower than the tip.
        origin.setX(std::clamp(origin.x(), area.left(), std::max(area.left(), area.right() - tip->width())));
        // A view from y 40 to 69 leaves no room for a tip 100 high, which would start at -60, so
        // the tip goes to y 70, right under the view.
        if (origin.y() < area.top() && view) {
            below = true;
            target.setY(bounds.bottom() + 1);
            origin.setY(target.y());
        }
        origin.setY(std::max(origin.y(), area.top()));
    }
    // The arrow is set relative to the tip's final place, so it still points at the view after a
    // sideways shift.
    tip->SetArrow(target.x() - origin.x(), below);
    tip->move(origin);
    tip->show();
    tip->raise();
    fPopover = tip;
    // The tip counts as shown from the moment it appears, not when it is closed.
    plat::Array stored;
    for (int each : done) stored.emplace_back(each);
    stored.emplace_back(number);
    fStore.Set(kDoneViewKey, plat::Value(std::move(stored)));
}

void NDemo::ClosePopover() {
    // Hidden rather than deleted, since the same tip is needed again after ResetTutorial.
    if (fPopover) fPopover->hide();
    popoverDidClose();
}

void NDemo::popoverDidClose() { fPopover = nullptr; }
