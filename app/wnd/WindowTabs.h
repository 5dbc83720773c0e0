// What the window controller asks of a side's tab strip: keep its tabs in
// the settings under a name, take them back, or start with one local tab.
#pragma once

#include <QString>

#include <string>

class WindowTabs {
public:
    virtual ~WindowTabs() = default;
    virtual void StoreTabsToPrefsAs(const std::string& key) = 0;
    // False when nothing was stored under the key.
    virtual bool LoadTabsFromPrefs(const std::string& key) = 0;
    virtual void AddLocalTab(const QString& title) = 0;
};
