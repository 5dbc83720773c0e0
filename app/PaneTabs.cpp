/*
 * Saves a side's tabs to the settings as an array of dictionaries and opens them again from it.
 * Storing goes through Stored, one tab at a time, and loading through Restore, which checks what
 * it reads because settings can be damaged or outdated. An entry that cannot be restored is
 * skipped, and if none can, a single tab on the home folder opens instead. The two functions must
 * agree on keys and on the text that marks the volumes view.
 */
#include "app/PaneTabs.h"

#include <QFileInfo>

#include <cmath>
#include <cstdlib>

#include "addressbook/ServerConversion.h"
#include "browser/NFileBrowser.h"
#include "seams/Required.h"
#include "seams/SettingsStore.h"
#include "seams/Strings.h"
#include "seams/UStringQt.h"
#include "window/PaneLocation.h"

namespace {

// Beyond this a stored scroll point is taken as damaged.
constexpr double kLargestScroll = 1e9;

plat::Value Text(const QString& text) { return plat::Value(seams::ToUString(text)); }

// A missing key and a value of another type both read as empty text, so callers need one test for
// both.
QString TextOf(const plat::Dictionary& tab, const char* key) {
    const auto found = tab.find(key);
    const plat::UString* text = found == tab.end() ? nullptr : found->second.AsString();
    return text ? seams::ToQString(*text) : QString();
}

// Unlike text, a missing number must differ from zero, which is a valid colour part or scroll
// position.
std::optional<double> NumberOf(const plat::Dictionary& tab, const char* key) {
    const auto found = tab.find(key);
    const double* number = found == tab.end() ? nullptr : found->second.AsReal();
    return number ? std::optional<double>(*number) : std::nullopt;
}

bool FlagOf(const plat::Dictionary& tab, const char* key) {
    const auto found = tab.find(key);
    const bool* flag = found == tab.end() ? nullptr : found->second.AsBool();
    return flag && *flag;
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    return home ? home : "/";
}

// One tab as it is stored; none for a pane that is neither local nor remote.
std::optional<plat::Dictionary> Stored(const TabSide::STab& tab, const seams::Strings& strings) {
    browser::NFileBrowser& pane = *tab.pane;
    const window::PaneLocation place = window::LocationOf(pane);
    const bool remote = place.onServer;
    if (!remote && !place.showsLocalFolders) return std::nullopt;
    plat::Dictionary stored;
    stored[PaneTabs::kTypeKey] = Text(QString::fromLatin1(remote ? PaneTabs::kRemoteType : PaneTabs::kLocalType));
    stored[PaneTabs::kSelectedKey] = plat::Value(tab.selected);
    stored[PaneTabs::kRedKey] = plat::Value(tab.colour.red);
    stored[PaneTabs::kGreenKey] = plat::Value(tab.colour.green);
    stored[PaneTabs::kBlueKey] = plat::Value(tab.colour.blue);
    stored[PaneTabs::kTitleKey] = Text(tab.title);
    if (remote) {
        stored[PaneTabs::kPathKey] = Text(pane.RemotePath());
        // Only a server of the address book can be found again at the next start.
        if (const auto object = ABObjectOf(pane.ConnectInfo()))
            stored[PaneTabs::kServerKey] = Text(QString::fromStdString(object->URI()));
        // Expanded folders and the scroll point are kept for local tabs alone.
        return stored;
    }
    // The volumes view has no path of its own, so its localized name stands in for one. Restore
    // compares with the same string to recognise it.
    const QString path = place.kind == window::ELocationKind::kVolumes ? strings.Localized("MsgDisksView")
                                                : QString::fromStdString(pane.CurrentDirSpec().path);
    stored[PaneTabs::kPathKey] = Text(path);
    plat::Array expanded;
    for (const QString& folder : pane.SaveExpandedItems()) expanded.push_back(Text(folder));
    stored[PaneTabs::kExpandedKey] = plat::Value(std::move(expanded));
    const QPoint scroll = pane.ScrollPosition();
    stored[PaneTabs::kScrollXKey] = plat::Value(double(scroll.x()));
    stored[PaneTabs::kScrollYKey] = plat::Value(double(scroll.y()));
    return stored;
}

}  // namespace

PaneTabs::PaneTabs(TabSide& side, seams::SettingsStore& settings, const seams::Strings& strings, Remote remote)
    : fSide(side), fSettings(settings), fStrings(strings), fRemote(std::move(remote)) {
    seams::Require(fRemote.serverRecord, "a side's tabs", "the address book's servers");
    seams::Require(fRemote.connect, "a side's tabs", "the connection of a restored server");
}

void PaneTabs::StoreTabsToPrefsAs(const std::string& key) {
    const std::vector<TabSide::STab> tabs = fSide.Tabs();
    // A side without tabs leaves what was stored before.
    if (tabs.empty()) return;
    plat::Array stored;
    // Tabs showing neither folders nor a server are left out. If that leaves none, an empty array
    // is stored, which loads as the home tab.
    for (const TabSide::STab& tab : tabs)
        if (auto dictionary = Stored(tab, fStrings)) stored.push_back(plat::Value(std::move(*dictionary)));
    fSettings.setValue(key, plat::Value(std::move(stored)));
}

// True when at least one stored tab was opened, false when the home tab had to stand in.
bool PaneTabs::LoadTabsFromPrefs(const std::string& key) {
    const plat::Value stored = fSettings.value(key);
    const plat::Array* tabs = stored.AsArray();
    if (!tabs || tabs->empty()) {
        AddLocalTab(fStrings.Localized("MyMac"));
        return false;
    }
    int opened = 0;
    std::optional<int> selected;
    for (const plat::Value& value : *tabs) {
        const plat::Dictionary* tab = value.AsDictionary();
        // The first-tab mark stays set until a tab really opens, so a damaged entry at the front
        // does not use it up.
        if (!tab || !Restore(*tab, opened == 0)) continue;
        // The last tab stored as selected wins.
        if (FlagOf(*tab, kSelectedKey)) selected = opened;
        ++opened;
    }
    if (opened == 0) {
        AddLocalTab(fStrings.Localized("MyMac"));
        return false;
    }
    // Done after the loop, once the tab with this index is sure to exist.
    if (selected) fSide.SelectTab(*selected);
    return true;
}

// Opens one tab from its dictionary, or returns false for an unknown type, a server that cannot be
// found or a tab the side does not open.
bool PaneTabs::Restore(const plat::Dictionary& tab, bool first) {
    const QString type = TextOf(tab, kTypeKey);
    const QString title = TextOf(tab, kTitleKey).isEmpty() ? QStringLiteral("?") : TextOf(tab, kTitleKey);
    std::optional<browser::STabColour> colour;
    const auto red = NumberOf(tab, kRedKey), green = NumberOf(tab, kGreenKey), blue = NumberOf(tab, kBlueKey);
    // A colour counts only when all three parts are there; otherwise the tab opens without one.
    if (red && green && blue) colour = browser::STabColour{*red, *green, *blue};
    if (type == QLatin1String(kRemoteType)) {
        const QString uri = TextOf(tab, kServerKey);
        const std::optional<CServerInfo> record =
            uri.isEmpty() ? std::nullopt : fRemote.serverRecord(uri.toStdString());
        // Checked before OpenTab, so a server deleted from the address book leaves no empty tab
        // behind.
        if (!record) return false;
        browser::NFileBrowser* pane = fSide.OpenTab(first, false, title, TextOf(tab, kPathKey), colour);
        if (!pane) return false;
        fRemote.connect(*pane, *record, TextOf(tab, kPathKey));
        return true;
    }
    if (type != QLatin1String(kLocalType)) return false;
    QString path = TextOf(tab, kPathKey);
    // An empty path asks for the volumes view, and the folder check below lets it pass.
    if (path == fStrings.Localized("MsgDisksView")) path.clear();
    // A folder gone since opens the home folder.
    if (!path.isEmpty() && !QFileInfo(path).isDir()) path = QString::fromStdString(HomeFolder());
    browser::NFileBrowser* pane = fSide.OpenTab(first, true, title, path, colour);
    if (!pane) return false;
    const auto expanded = tab.find(kExpandedKey);
    if (expanded != tab.end() && expanded->second.AsArray()) {
        QStringList folders;
        // Entries that are not text are skipped; the rest are still expanded.
        for (const plat::Value& folder : *expanded->second.AsArray())
            if (const plat::UString* text = folder.AsString()) folders << seams::ToQString(*text);
        pane->RestoreExpandedItems(folders);
    }
    // A stored point is only taken when it is one a scroll bar can have.
    const auto x = NumberOf(tab, kScrollXKey), y = NumberOf(tab, kScrollYKey);
    // The limit also keeps the conversion to int defined: 1e9 fits in 32 bits, while NaN, infinity
    // or a huge number would not. A point with one bad coordinate is dropped whole.
    const auto usable = [](double value) { return std::isfinite(value) && value >= 0 && value <= kLargestScroll; };
    if (x && y && usable(*x) && usable(*y)) pane->RestoreScrollPoint(QPoint(int(*x), int(*y)));
    return true;
}

// Opens its tab as the first one, so it may be called only while nothing has been opened, as in
// both calls above.
void PaneTabs::AddLocalTab(const QString& title) {
    fSide.OpenTab(true, true, title, QString::fromStdString(HomeFolder()), std::nullopt);
}
