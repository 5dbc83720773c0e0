#include "app/PaneTabs.h"

#include <QFileInfo>

#include <cstdlib>

#include "addressbook/ServerConversion.h"
#include "browser/NFileBrowser.h"
#include "seams/Required.h"
#include "seams/SettingsStore.h"
#include "seams/Strings.h"
#include "seams/UStringQt.h"

namespace {

plat::Value Text(const QString& text) { return plat::Value(seams::ToUString(text)); }

QString TextOf(const plat::Dictionary& tab, const char* key) {
    const auto found = tab.find(key);
    const plat::UString* text = found == tab.end() ? nullptr : found->second.AsString();
    return text ? seams::ToQString(*text) : QString();
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    return home ? home : "/";
}

}  // namespace

PaneTabs::PaneTabs(browser::NFileBrowser& pane, seams::SettingsStore& settings, const seams::Strings& strings,
                   Remote remote)
    : fPane(pane), fSettings(settings), fStrings(strings), fRemote(std::move(remote)) {
    seams::Require(fRemote.serverRecord, "a side's tabs", "the address book's servers");
    seams::Require(fRemote.connect, "a side's tabs", "the connection of a restored server");
}

void PaneTabs::StoreTabsToPrefsAs(const std::string& key) {
    plat::Dictionary tab;
    const bool remote = fPane.Type() == browser::kPaneRemote;
    if (!remote && fPane.Type() != browser::kPaneLocal) return;  // no tab of neither kind is stored
    tab[kTypeKey] = Text(QString::fromLatin1(remote ? kRemoteType : kLocalType));
    tab[kSelectedKey] = plat::Value(true);
    if (remote) {
        tab[kTitleKey] = Text(QString::fromStdString(fPane.ConnectInfo().name.ToUTF8()));
        tab[kPathKey] = Text(fPane.RemotePath());
        // Only a server of the address book can be found again at the next start.
        if (const auto object = ABObjectOf(fPane.ConnectInfo()))
            tab[kServerKey] = Text(QString::fromStdString(object->URI()));
    } else {
        const QString path = fPane.ShowsVolumeList() ? fStrings.Localized("MsgDisksView")
                                                     : QString::fromStdString(fPane.CurrentDirSpec().path);
        tab[kTitleKey] = Text(fPane.ShowsVolumeList() ? path : QFileInfo(path).fileName());
        tab[kPathKey] = Text(path);
        plat::Array expanded;
        for (const QString& folder : fPane.SaveExpandedItems()) expanded.push_back(Text(folder));
        tab[kExpandedKey] = plat::Value(std::move(expanded));
        const QPoint scroll = fPane.ScrollPosition();
        tab[kScrollXKey] = plat::Value(double(scroll.x()));
        tab[kScrollYKey] = plat::Value(double(scroll.y()));
    }
    fSettings.setValue(key, plat::Value(plat::Array{plat::Value(std::move(tab))}));
}

bool PaneTabs::LoadTabsFromPrefs(const std::string& key) {
    const plat::Value stored = fSettings.value(key);
    const plat::Array* tabs = stored.AsArray();
    if (!tabs || tabs->empty()) {
        AddLocalTab(fStrings.Localized("MyMac"));
        return false;
    }
    for (const plat::Value& value : *tabs) {
        const plat::Dictionary* tab = value.AsDictionary();
        if (!tab) continue;
        if (TextOf(*tab, kTypeKey) == QLatin1String(kRemoteType)) {
            const QString uri = TextOf(*tab, kServerKey);
            const std::optional<CServerInfo> record =
                uri.isEmpty() ? std::nullopt : fRemote.serverRecord(uri.toStdString());
            if (!record) continue;
            fTitle = TextOf(*tab, kTitleKey);
            fRemote.connect(*record, TextOf(*tab, kPathKey));
            return true;
        }
        if (TextOf(*tab, kTypeKey) != QLatin1String(kLocalType)) continue;
        const QString path = TextOf(*tab, kPathKey);
        fTitle = TextOf(*tab, kTitleKey);
        const bool volumes = path == fStrings.Localized("MsgDisksView");
        if (!fPane.OpenLocalFolder(volumes ? std::string() : path.toStdString(), std::string())) continue;
        const auto expanded = tab->find(kExpandedKey);
        if (expanded != tab->end() && expanded->second.AsArray()) {
            QStringList folders;
            for (const plat::Value& folder : *expanded->second.AsArray())
                if (const plat::UString* text = folder.AsString()) folders << seams::ToQString(*text);
            fPane.RestoreExpandedItems(folders);
        }
        return true;
    }
    AddLocalTab(fStrings.Localized("MyMac"));
    return false;
}

void PaneTabs::AddLocalTab(const QString& title) {
    fTitle = title;
    fPane.OpenLocalFolder(HomeFolder(), std::string());
}
