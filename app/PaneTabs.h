// A side's tab list in the settings until the file browser's tab strips
// land: the side holds one tab, its pane, stored as the strip stores its
// tabs (an array of one dictionary with "Type", "Title", "Path", "Selected",
// for a local tab "ExpItems" and the scroll point, for a remote one that came
// from the address book its entry's URI "NABServer") and reopened from it: a
// local tab at its folder; a remote tab only while its address-book entry can
// still be connected, which connects the pane and opens the stored folder.
#pragma once

#include <QString>

#include <functional>
#include <optional>

#include "core/ServerInfo.h"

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
    static constexpr const char* kServerKey = "NABServer";
    static constexpr const char* kLocalType = "L";
    static constexpr const char* kRemoteType = "R";

    // What a remote tab needs of the window; both required.
    struct Remote {
        // The address book's server behind an entry's URI; none when it is gone or cannot connect.
        std::function<std::optional<CServerInfo>(const std::string& uri)> serverRecord;
        // Connects the pane to the record and opens `folder` after the log-in.
        std::function<void(const CServerInfo& record, const QString& folder)> connect;
    };

    PaneTabs(browser::NFileBrowser& pane, seams::SettingsStore& settings, const seams::Strings& strings,
             Remote remote);

    void StoreTabsToPrefsAs(const std::string& key) override;
    bool LoadTabsFromPrefs(const std::string& key) override;
    void AddLocalTab(const QString& title) override;
    const QString& Title() const { return fTitle; }

private:
    browser::NFileBrowser& fPane;
    seams::SettingsStore& fSettings;
    const seams::Strings& fStrings;
    Remote fRemote;
    QString fTitle;
};
