/*
 * Builds the snapshot of preferences that a command carries, asking one accessor after another and
 * taking no lock here, so nothing may write the preferences until the last one has answered.
 */
#include "engine/EnginePrefs.h"

#include "services/PrefsGlobals.h"

SEnginePrefs SEnginePrefs::Take() {
    // A field without a line below would keep its initialiser, whatever the user set.
    SEnginePrefs prefs;
    prefs.showPer = gpShowPer();
    prefs.showHidden = gpShowHidden();
    prefs.showAlias = gpShowAlias();
    prefs.showLinkDest = gpShowLinkDest();
    prefs.resolveLinks = gpResolveLinks();
    prefs.followLinks = gpFollowLinks();
    prefs.localLinks = gpLocalLinks();
    prefs.informLinkErrors = gpInformLinkErrors();
    prefs.forceAscii = gpForceAscii();
    prefs.optTextFiles = gpOptTextFiles();
    prefs.leUnix = gpLEUnix();
    prefs.presDate = gpPresDate();
    prefs.defPermissions = gpDefPermissions();
    prefs.dsStore = gpDSStore();
    prefs.preCalcSize = gpPreCalcSize();
    prefs.makeDefAct = gpMakeDefAct();
    prefs.asTextTemplates = gpAsTextTmpl();
    prefs.defActionTemplates = gpDefActTempl();
    prefs.thSep = gpThSep();
    prefs.byteText = gpByteText();
    return prefs;
}
