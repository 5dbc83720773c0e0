// A side's tab strip: one button per tab, as wide as the strip's rules say
// for its shortened title, drawn in the tab's colour (the selected tab full,
// the others faded), reordered by dragging a button. The side keeps its
// panes in the strip's order (tabMoved) and shows the selected one.
#pragma once

#include <QTabBar>

#include <array>
#include <optional>

#include "browser/TabStripRules.h"
#include "seams/Scheduler.h"

namespace browser {

class NTabs final : public QTabBar {
    Q_OBJECT
public:
    // The point size of the titles, which the widths are measured in.
    static constexpr int kTitlePointSize = 12;

    // Files dragged over a tab bring it in front after this long.
    static constexpr seams::Scheduler::Duration kDragSwitchDelay{1000};

    explicit NTabs(seams::Scheduler& scheduler, QWidget* parent = nullptr);
    ~NTabs() override;

    // A tab at the end with `title` (shortened) and `colour` (none: the next
    // least-used colour); its index. The caller selects it.
    int AddTab(const QString& title, std::optional<STabColour> colour = std::nullopt);
    void SetTitle(int index, const QString& title);
    // A restored tab brings its own colour, which counts as handed out.
    void SetColour(int index, const STabColour& colour);
    // The full title, as it was given.
    QString Title(int index) const;
    // What the tab's pane is doing, shown on its button: `busy` while it runs
    // a command (the title in italics), `progress` in percent as a lighter
    // fill from the left (none: no fill).
    void SetActivity(int index, bool busy, std::optional<int> progress);
    bool Busy(int index) const;
    std::optional<int> Progress(int index) const;
    STabColour Colour(int index) const;
    const std::array<int, tabrules::kColourCount>& UsedColours() const { return fUsed; }

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }
    void paintEvent(QPaintEvent* event) override;
    // A right click selects its tab before the strip's menu shows.
    void mousePressEvent(QMouseEvent* event) override;
    // A drag that rests on a tab selects it, so its items can be dropped into that tab's pane.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QFont TitleFont() const;
    void HoverOver(int index);
    std::array<int, tabrules::kColourCount> fUsed{};
    seams::Scheduler& fScheduler;
    seams::Scheduler::TimerId fHoverTimer = seams::Scheduler::kNoTimer;
    int fHovered = -1;
};

}  // namespace browser
