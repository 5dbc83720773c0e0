// The tab strip of a side until the file browser's strips land: one tab
// showing a stand-in pane's local folder, kept in the settings as a list of
// tabs with their folders.
#pragma once

#include "app/wnd/WindowTabs.h"

class StandInPane;
namespace seams {
class SettingsStore;
}

class StandInTabs final : public WindowTabs {
public:
    // A stored tab's folder, under this key of its dictionary.
    static constexpr const char* kFolderKey = "path";

    StandInTabs(StandInPane& pane, seams::SettingsStore& settings) : fPane(pane), fSettings(settings) {}

    void StoreTabsToPrefsAs(const std::string& key) override;
    bool LoadTabsFromPrefs(const std::string& key) override;
    void AddLocalTab(const QString& title) override { fTitle = title; }
    const QString& Title() const { return fTitle; }

private:
    StandInPane& fPane;
    seams::SettingsStore& fSettings;
    QString fTitle;
};
