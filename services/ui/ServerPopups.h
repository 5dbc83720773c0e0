// Pop-up buttons that offer the address book's servers. The menu is filled
// each time it opens: the servers themselves when the address book has one
// group, else one submenu per group. Choosing a server makes it the
// pop-up's shown item, for every pop-up recorded under a title that begins
// the chosen menu's title, and runs their actions.
#pragma once

#include <QString>

#include <functional>
#include <optional>

#include "services/ui/logic/ServerMenuSource.h"

class QMenu;
class QPushButton;

namespace ServerPopups {

// The title suffixes of a top menu that lists servers or groups, and of a
// group's submenu.
inline constexpr char kServersSuffix = 'S';
inline constexpr char kGroupsSuffix = 'G';
inline constexpr char kSubmenuSuffix = '*';
// The property that holds a pop-up's shown server (its object address).
inline constexpr const char* kRepresentedObject = "representedObject";

using Action = std::function<void(const ServerMenuItem&)>;

// Prepares the pop-up under `title`: its menu, its record, and with an
// object address that server as the shown item. The source must outlive
// the pop-up.
void FillComboWithServerList(QPushButton* popup, const QString& title, const ServerMenuSource& source,
                             const std::optional<QString>& selectURI, Action action);
// Forgets every recorded pop-up (tests).
void ForgetAllForTesting();

// Fills a menu as the pop-up does when it opens (the lazy fill).
void FillMenu(QMenu* menu, const QString& title, const ServerMenuSource& source);

}  // namespace ServerPopups
