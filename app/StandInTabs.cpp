/*
 * Stores the pane's folder as a one-element array of dictionaries and reads it back from the same
 * key. Loading looks at the first element alone and leaves the pane as it was unless that element
 * holds a folder string.
 */
#include "app/StandInTabs.h"

#include "app/StandInPane.h"
#include "seams/SettingsStore.h"

void StandInTabs::StoreTabsToPrefsAs(const std::string& key) {
    plat::Dictionary tab;
    // Text that does not convert from UTF-8 is stored as an empty string.
    tab[kFolderKey] = plat::Value(plat::UString::FromUTF8(fPane.CurrentLocalFolder()).value_or(plat::UString()));
    fSettings.setValue(key, plat::Value(plat::Array{plat::Value(std::move(tab))}));
}

bool StandInTabs::LoadTabsFromPrefs(const std::string& key) {
    const plat::Value stored = fSettings.value(key);
    const plat::Array* tabs = stored.AsArray();
    if (!tabs || tabs->empty()) return false;
    const plat::Dictionary* first = tabs->front().AsDictionary();
    if (!first) return false;
    const auto folder = first->find(kFolderKey);
    if (folder == first->end() || !folder->second.AsString()) return false;
    fPane.ShowLocalFolder(folder->second.AsString()->ToUTF8(), std::string());
    return true;
}
