// A side's tab strip: one button per tab, as wide as the strip's rules say
// for its shortened title, drawn in the tab's colour (the selected tab full,
// the others faded), reordered by dragging a button. The side keeps its
// panes in the strip's order (tabMoved) and shows the selected one.
#pragma once

#include <QTabBar>

#include <array>
#include <optional>

#include "browser/TabStripRules.h"

namespace browser {

class NTabs final : public QTabBar {
    Q_OBJECT
public:
    // The point size of the titles, which the widths are measured in.
    static constexpr int kTitlePointSize = 12;

    explicit NTabs(QWidget* parent = nullptr);

    // A tab at the end with `title` (shortened) and `colour` (none: the next
    // least-used colour); its index. The caller selects it.
    int AddTab(const QString& title, std::optional<STabColour> colour = std::nullopt);
    void SetTitle(int index, const QString& title);
    // A restored tab brings its own colour, which counts as handed out.
    void SetColour(int index, const STabColour& colour);
    // The full title, as it was given.
    QString Title(int index) const;
    STabColour Colour(int index) const;
    const std::array<int, tabrules::kColourCount>& UsedColours() const { return fUsed; }

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }
    void paintEvent(QPaintEvent* event) override;

private:
    QFont TitleFont() const;
    std::array<int, tabrules::kColourCount> fUsed{};
};

}  // namespace browser
