// A side's tabs in the settings: an array with one dictionary per tab, left
// to right ("Type", "Title", "Path", "Selected", the colour as "ColorR",
// "ColorG", "ColorB", for a local tab "ExpItems" and the scroll point, for a
// remote one that came from the address book its entry's URI "NABServer"),
// and the tabs reopened from it: a local tab at its folder; a remote tab only
// while its address-book entry can still be connected, which connects the
// pane and opens the stored folder. Nothing stored, or nothing that could be
// reopened: one local tab at the home folder.
#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "browser/TabStripRules.h"
#include "core/ServerInfo.h"

#include "app/wnd/WindowTabs.h"

namespace browser { class NFileBrowser; }
namespace seams { class SettingsStore; class Strings; }

// What the stored tabs need of a side's strip.
class TabSide {
public:
    struct STab {
        browser::NFileBrowser* pane = nullptr;
        QString title;
        browser::STabColour colour;
        bool selected = false;
    };
    virtual ~TabSide() = default;
    virtual std::vector<STab> Tabs() const = 0;
    // `first`: the side's first tab, which stands already, takes the title and
    // colour; otherwise a new tab. A local pane opens `path` itself; a remote
    // one is connected by the caller. Null when no tab could be had.
    virtual browser::NFileBrowser* OpenTab(bool first, bool local, const QString& title, const QString& path,
                                           std::optional<browser::STabColour> colour) = 0;
    virtual void SelectTab(int index) = 0;
};

class PaneTabs final : public WindowTabs {
public:
    static constexpr const char* kTypeKey = "Type";
    static constexpr const char* kTitleKey = "Title";
    static constexpr const char* kPathKey = "Path";
    static constexpr const char* kSelectedKey = "Selected";
    static constexpr const char* kRedKey = "ColorR";
    static constexpr const char* kGreenKey = "ColorG";
    static constexpr const char* kBlueKey = "ColorB";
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
        std::function<void(browser::NFileBrowser& pane, const CServerInfo& record, const QString& folder)> connect;
    };

    PaneTabs(TabSide& side, seams::SettingsStore& settings, const seams::Strings& strings, Remote remote);

    void StoreTabsToPrefsAs(const std::string& key) override;
    bool LoadTabsFromPrefs(const std::string& key) override;
    void AddLocalTab(const QString& title) override;

private:
    // The tab a stored dictionary describes, opened; false when it was skipped.
    bool Restore(const plat::Dictionary& tab, bool first);

    TabSide& fSide;
    seams::SettingsStore& fSettings;
    const seams::Strings& fStrings;
    Remote fRemote;
};
