// A side's tab list in the settings until the file browser's tab strips
// land: the side holds one tab, its pane, stored as the strip stores its
// tabs (an array of one dictionary with "Type", "Title", "Path", "Selected",
// the colour and, for a local tab, "ExpItems" and the scroll point) and
// reopened from it: a local tab at its folder; a remote tab only when it came
// from the address book (its "NABServer"), which the window cannot name yet,
// so such a side opens on the home folder.
#pragma once

#include <QString>

#include "app/wnd/WindowTabs.h"

namespace browser { class NFileBrowser; }
namespace seams { class SettingsStore; class Strings; }

class PaneTabs final : public WindowTabs {
public:
    static constexpr const char* kTypeKey = "Type";
    static constexpr const char* kTitleKey = "Title";
    static constexpr const char* kPathKey = "Path";
    static constexpr const char* kSelectedKey = "Selected";
    static constexpr const char* kExpandedKey = "ExpItems";
    static constexpr const char* kScrollXKey = "ExpItemsPosX";
    static constexpr const char* kScrollYKey = "ExpItemsPosY";
    static constexpr const char* kLocalType = "L";
    static constexpr const char* kRemoteType = "R";

    PaneTabs(browser::NFileBrowser& pane, seams::SettingsStore& settings, const seams::Strings& strings)
        : fPane(pane), fSettings(settings), fStrings(strings) {}

    void StoreTabsToPrefsAs(const std::string& key) override;
    bool LoadTabsFromPrefs(const std::string& key) override;
    void AddLocalTab(const QString& title) override;
    const QString& Title() const { return fTitle; }

private:
    browser::NFileBrowser& fPane;
    seams::SettingsStore& fSettings;
    const seams::Strings& fStrings;
    QString fTitle;
};
