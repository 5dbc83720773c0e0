// The menu of a pane's column headings: five switches (size, date, kind,
// attributes, time) that turn the preferences on and off. The menu only
// writes the preference; whoever made it re-draws every window's panes
// (`changed`), since the columns are the same in all of them.
#pragma once

#include <QObject>

#include <functional>

class QHeaderView;
class QMenu;

namespace seams {
class Strings;
}

namespace browser {

class ColumnMenu final : public QObject {
    Q_OBJECT
public:
    // Shown from the heading's context menu; `changed` runs after a switch.
    ColumnMenu(QHeaderView& header, const seams::Strings& strings, std::function<void()> changed);

    // The menu as it would show now, with its check marks (the caller owns it).
    QMenu* Build();
    // A switch flipped, as the menu item does.
    void Toggle(int tag);

private:
    QHeaderView& fHeader;
    const seams::Strings& fStrings;
    std::function<void()> fChanged;
};

}  // namespace browser
