/*
 * Answers the engine's preference calls from one place. Most getters forward to Model(), which
 * picks the loaded preferences or the factory ones at every call, so nothing here is cached. Two
 * switches skip the model's getters and read its store by key through TopLevelBool, and the byte
 * abbreviation comes from the global gByteChar. The three text getters hand out UTF-8 copies made
 * by ToXString.
 */
#include "services/PrefsGlobals.h"

#include <syslog.h>


#include "platform/UserDefaults.h"
#include "services/NAppHelp.h"
#include "services/NPrefs.h"

char gByteChar[5] = "B";

namespace {

// gPrefs is tested on each call, so a model that appears or goes away counts from the next getter
// on.
const NPrefs& Model() { return gPrefs ? *gPrefs : NPrefs::Factory(); }

// A top-level boolean of the model's store; false without a model.
bool TopLevelBool(const char* key) {
    const plat::UserDefaults* store = gPrefs ? gPrefs->DefaultsStore() : nullptr;
    // The && keeps a null store from being dereferenced; a store without the key yields the false
    // passed as default.
    return store && NAppHelp::GetBoolFromPrefsOrSetDef(*store, key, false);
}

// The whole text in UTF-8, however many bytes it needs.
XString ToXString(const plat::UString& text) { return XString(text.ToUTF8().c_str()); }

}  // namespace

bool gpShowPer() { return Model().ShowPer(); }
bool gpShowHidden() { return Model().ShowHidden(); }
bool gpShowAlias() { return Model().ShowAlias(); }
bool gpResolveLinks() { return Model().ResolveLinks(); }
bool gpDefPermissions() { return Model().DefPerm(); }
bool gpShowLinkDest() { return false; }
bool gpPresDate() { return Model().PresDate(); }
bool gpPreCalcSize() { return Model().PreCalcSize(); }
bool gpSegmentsInTM() { return Model().SegmentsInTM(); }
bool gpMakeDefAct() { return Model().MakeDefAct(); }
bool gpCacheLimit() { return Model().CacheLimit(); }
bool gpForceAscii() { return Model().ForceAscii(); }
bool gpFollowLinks() { return Model().FollowLinks(); }
bool gpLocalLinks() { return Model().LocalLinks(); }
bool gpShowAttr() { return Model().Col5(); }
bool gpAutoMacB() { return Model().AutoMacB(); }
bool gpDSStore() { return Model().DSStore(); }
bool gpSetTxt() { return Model().SetTxt(); }
bool gpOptTextFiles() { return Model().OptTextFiles(); }

std::int64_t gpMinSegmentSize() { return Model().MinSegmentSize(); }
std::int32_t gpConnRetry() { return Model().ConnRetry(); }
std::int32_t gpConnRetryDelay() { return Model().ConnRetryDelay(); }
char gpThSep() { return Model().ThSep(); }
// For a character of several UTF-8 bytes this is just its lead byte, which is no text by itself.
char gpByteChar() { return gByteChar[0]; }
// Points into the shared buffer, so a later change of gByteChar shows through a pointer kept by
// the caller.
const char* gpByteText() { return gByteChar; }
bool gpLEUnix() { return Model().LineEnd() == NPrefs::kLineEndUnix; }
std::uint32_t gpTxtCre() { return Model().TxtCre(); }
std::uint32_t gpTxtTyp() { return Model().TxtTyp(); }
bool gpInformLinkErrors() { return TopLevelBool("linkErrors"); }
bool gpSegmenting() { return TopLevelBool("turboMode"); }

XString gpAsTextTmpl() { return ToXString(Model().AsText()); }
XString gpDefActTempl() { return ToXString(Model().DefActionFor()); }
XString gpAnonPass() { return ToXString(Model().AnonPass()); }

// Diagnostics of this kind go to the system log, not to a terminal nobody watches.
void timeMark(const char* text) { syslog(LOG_INFO, "%s", text ? text : ""); }
