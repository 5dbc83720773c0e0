/*
 * Copies the preferences model behind gPrefs into a plain struct, and maps the column menu's tags
 * to single preferences. Each call to Current reads the model afresh, so a caller holds a snapshot
 * that later changes do not reach. Without a model, reads give the struct's defaults and writes
 * are dropped.
 */
#include "browser/BrowserPrefs.h"

#include "services/NPrefs.h"

namespace browser {

SBrowserPrefs SBrowserPrefs::Current() {
    SBrowserPrefs prefs;
    if (gPrefs == nullptr) return prefs;
    prefs.foldersFirst = gPrefs->FolderFirst();
    prefs.caseSensitive = gPrefs->CaseComp();
    prefs.showHidden = gPrefs->ShowHidden();
    prefs.col2 = gPrefs->Col2();
    prefs.col3 = gPrefs->Col3();
    prefs.col3Date = gPrefs->Col3Date();
    prefs.col3Time = gPrefs->Col3Time();
    prefs.seconds = gPrefs->Seconds();
    prefs.col4 = gPrefs->Col4();
    prefs.col5 = gPrefs->Col5();
    prefs.hiddenColor = gPrefs->HiddenColor();
    prefs.linkColor = gPrefs->LinkColor();
    prefs.zipColor = gPrefs->ZipColor();
    prefs.packedColor = gPrefs->PackedColor();
    prefs.showPer = gPrefs->ShowPer();
    prefs.resolveLinks = gPrefs->ResolveLinks();
    prefs.leftFont = gPrefs->LBrwsFont();
    prefs.rightFont = gPrefs->RBrwsFont();
    prefs.leftText = gPrefs->LocalTColor();
    prefs.rightText = gPrefs->RemoteTColor();
    prefs.leftBack = gPrefs->LocalBColor();
    prefs.rightBack = gPrefs->RemoteBColor();
    prefs.alternating = gPrefs->Alternating();
    return prefs;
}

bool ColumnSwitchOn(int tag) {
    // Going through the snapshot gives an answer without a model too: size then reads as on, kind
    // as off.
    const SBrowserPrefs prefs = SBrowserPrefs::Current();
    switch (tag) {
        case kSwitchSize: return prefs.col2;
        // The date and time switches work on the parts of the date column; col3 itself is neither
        // read nor written by any tag.
        case kSwitchDate: return prefs.col3Date;
        case kSwitchKind: return prefs.col4;
        case kSwitchAttributes: return prefs.col5;
        case kSwitchTime: return prefs.col3Time;
        // An unknown tag reads as off, and SetColumnSwitch ignores it.
        default: return false;
    }
}

void SetColumnSwitch(int tag, bool on) {
    if (gPrefs == nullptr) return;
    switch (tag) {
        case kSwitchSize: gPrefs->SetCol2(on); break;
        case kSwitchDate: gPrefs->SetCol3Date(on); break;
        case kSwitchKind: gPrefs->SetCol4(on); break;
        case kSwitchAttributes: gPrefs->SetCol5(on); break;
        case kSwitchTime: gPrefs->SetCol3Time(on); break;
        default: break;
    }
}

}  // namespace browser
