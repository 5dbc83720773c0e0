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
    return prefs;
}

}  // namespace browser
