/*
 * Fills server menus when they open and passes a chosen server on to the recorded pop-ups.
 * FillComboWithServerList gives a button its menu and its record; opening the menu runs FillMenu,
 * and a triggered server goes to Chosen, which walks the records. Menu and record are linked only
 * by title text, to which suffixes are added for the kind of menu.
 */
#include "services/ui/ServerPopups.h"

#include <QMenu>
#include <QPointer>
#include <QPushButton>

#include <map>

#include "services/NAppHelp.h"
#include "services/ui/AppHelpUi.h"

namespace ServerPopups {

namespace {

struct Recorded {
    // Becomes null when the button is destroyed; Chosen then skips the record.
    QPointer<QPushButton> popup;
    Action action;
};

// Pop-ups by their menu's title, for the program's life.
std::map<QString, Recorded>& Records() {
    static std::map<QString, Recorded> records;
    return records;
}

QIcon ProtocolIcon(int protocol) {
    return AppHelpUi::NamedIcon(QString::fromLatin1(NAddressBook::IconForProtocol(std::int16_t(protocol))));
}

void Show(QPushButton* popup, const ServerMenuItem& item) {
    popup->setText(item.name);
    popup->setIcon(ProtocolIcon(item.protocol));
    popup->setProperty(kRepresentedObject, item.objectURI);
}

// ComboDidSelect: the chosen server becomes the shown item of every pop-up
// recorded under a title that begins the chosen menu's title.
void Chosen(const QString& menuTitle, const ServerMenuItem& item) {
    for (auto& [title, recorded] : Records()) {
        // For the title "Up" the menu is "UpS", or "UpG" with submenus "UpG*", and all of these
        // begin with "Up". A record titled "U" matches too, so titles with a common beginning are
        // linked.
        if (!menuTitle.startsWith(title) || !recorded.popup) continue;
        Show(recorded.popup, item);
        // The action may be empty. It must not clear the records, since the loop is still walking
        // them.
        if (recorded.action) recorded.action(item);
    }
}

void AddServers(QMenu* menu, const QString& menuTitle, const ServerMenuSource& source, int group) {
    for (int i = 0; i < source.serverCount(group); ++i) {
        const ServerMenuItem item = source.server(group, i);
        QAction* action = menu->addAction(ProtocolIcon(item.protocol), item.name);
        // The item is captured by value, so a choice delivers what the menu showed even if the
        // source has changed since.
        QObject::connect(action, &QAction::triggered, menu, [menuTitle, item] { Chosen(menuTitle, item); });
    }
}

}  // namespace

void FillMenu(QMenu* menu, const QString& title, const ServerMenuSource& source) {
    menu->clear();
    if (source.groupCount() == 1) {
        menu->setTitle(title + QLatin1Char(kServersSuffix));
        AddServers(menu, menu->title(), source, 0);
        return;
    }
    // Reached with no groups as well, which leaves the menu empty.
    menu->setTitle(title + QLatin1Char(kGroupsSuffix));
    const QIcon groupIcon = AppHelpUi::NamedIcon(QStringLiteral("srvgrp"));
    for (int group = 0; group < source.groupCount(); ++group) {
        QMenu* submenu = menu->addMenu(groupIcon, source.groupName(group));
        const QString subTitle = menu->title() + QLatin1Char(kSubmenuSuffix);
        // This is the title the user sees; matching uses subTitle, which is handed to AddServers.
        submenu->setTitle(source.groupName(group));
        submenu->setProperty("menuTitle", subTitle);
        // A group's servers are read when its submenu opens.
        QObject::connect(submenu, &QMenu::aboutToShow, submenu, [submenu, subTitle, &source, group] {
            submenu->clear();
            AddServers(submenu, subTitle, source, group);
        });
    }
}

void FillComboWithServerList(QPushButton* popup, const QString& title, const ServerMenuSource& source,
                             const std::optional<QString>& selectURI, Action action) {
    if (!popup) return;
    auto* menu = new QMenu(popup);
    popup->setMenu(menu);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, title, &source] { FillMenu(menu, title, source); });
    // A later call with the same title replaces the record, so one title serves one button.
    Records()[title] = Recorded{popup, std::move(action)};
    if (!selectURI) return;
    // Shown without running the action; when the source finds no server for the address, the
    // button keeps its text and icon.
    if (std::optional<ServerMenuItem> shown = source.serverForURI(*selectURI)) Show(popup, *shown);
}

void ForgetAllForTesting() { Records().clear(); }

}  // namespace ServerPopups
