/*
 * Holds the program's settings in memory and moves them to and from a defaults store. A static
 * table ties each key of the "Prefs" dictionary to a member pointer, a default and a save rule;
 * LoadKey and SaveKey turn one row into a field and back. The constructor that takes a store loads
 * the table first, then the companion dictionaries, then fills in folders, since later steps read
 * or overwrite what the table set. Save reads each dictionary afresh, changes the known keys and
 * puts it back, and the destructor runs it before synchronizing. Some text fields share one mutex,
 * which the table's save pass also holds.
 */
#include "services/NPrefs.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <variant>
#include <vector>

#include "core/Codecs.h"
#include "core/CorePrefs.h"
#include "platform/StringTable.h"
#include "platform/UserDefaults.h"
#include "services/NAppHelp.h"
#include "services/PrefsGlobals.h"

// Points to the object most recently built on a store. It is null before that and again once that
// object is destroyed; the Factory object does not register here.
NPrefs* gPrefs = nullptr;

namespace {

using plat::Dictionary;
using plat::UString;
using plat::Value;

// ---- The "Prefs" key table: every key, its kind, default and save rule ----

enum class SaveRule {
    // The default for a row of the key table, so rows name a rule only when they depart from it.
    Write,     // written back from its field
    // Loading still reads the stored value, so such a field is false until a save has gone through
    // and true on later loads. Only the BoolKey branch of SaveKey acts on this rule.
    WriteYes,  // always written as YES
    // SaveKeyTable skips these rows. Because Save starts from the dictionary already in the store,
    // skipping a key keeps its old value instead of removing it.
    ReadOnly   // never written: a stored value stays as it was
};

// As with the other slot types below, the type itself selects the conversion in LoadKey and
// SaveKey, while the member pointer says which field of a given NPrefs object is read or set.
struct BoolKey {
    bool NPrefs::*field;
    bool def;
};
struct IntKey {
    std::int32_t NPrefs::*field;
    std::int32_t def;
    // Null for rows that take any number. It runs on loading only; SaveKey writes the field as it
    // stands.
    std::int32_t (*normalize)(std::int32_t) = nullptr;  // applied to the value read
};
struct UIntKey {
    std::uint32_t NPrefs::*field;
    std::uint32_t def;
};
struct TextKey {
    UString NPrefs::*field;
    const char* def;
};
struct PasswordKey {  // stored scrambled, held in clear
    UString NPrefs::*field;
    const char* def;
};
struct ColorKey {  // stored as key+"R", key+"G", key+"B"
    CalibratedColor NPrefs::*field;
    CalibratedColor def;
};
struct FontSizeKey {  // stored as a whole number, held as a float
    float NPrefs::*field;
    std::int32_t def;
};
// The default is counted in units as well: 100 here means a field of 100 * kSegmentUnitBytes
// bytes.
struct SegmentSizeKey {  // stored in segment units, held in bytes
    std::int64_t NPrefs::*field;
    std::int32_t defUnits;
};
// Has no default member, because a missing key simply means an empty URL.
struct UrlKey {  // the URL's UTF-8 text as data; "" for none
    UString NPrefs::*field;
};

using KeySlot = std::variant<BoolKey, IntKey, UIntKey, TextKey, PasswordKey, ColorKey, FontSizeKey,
                             SegmentSizeKey, UrlKey>;

// One row of the table. The key text is part of the stored format: after a rename, the old value
// would no longer be found and the default would apply.
struct PrefKey {
    const char* key;
    KeySlot slot;
    SaveRule save = SaveRule::Write;
};

// Packs four characters into one number, the first in the highest byte: "TEXT" gives 0x54455854.
// The array length of 5 admits four characters plus the terminator and rejects other literals at
// compile time. The cast to uint8_t keeps a char above 0x7F from spreading its sign into the
// higher bytes.
constexpr std::uint32_t FourCharCode(const char (&code)[5]) {
    return (std::uint32_t(std::uint8_t(code[0])) << 24) | (std::uint32_t(std::uint8_t(code[1])) << 16) |
           (std::uint32_t(std::uint8_t(code[2])) << 8) | std::uint32_t(std::uint8_t(code[3]));
}

constexpr CalibratedColor kWhite{1, 1, 1, 1};
constexpr CalibratedColor kBlack{0, 0, 0, 1};
constexpr CalibratedColor kGray{0.5f, 0.5f, 0.5f, 1};
constexpr CalibratedColor kBlue{0, 0, 1, 1};
constexpr CalibratedColor kRemoteBack{0.9f, 0.9f, 0.9f, 1};
constexpr CalibratedColor kLinkRed{0.47f, 0, 0, 1};

// Shared by the key table and GetDefFontsAndColors, so that a first start and a return to the
// defaults give the same font.
constexpr const char* kDefaultFontName = "Lucida Grande";
constexpr std::int32_t kDefaultFontSize = 12;
// The anonymous log-in password; a neutral address rather than the user's own,
// which would go to every anonymous server.
constexpr const char* kDefaultAnonPass = "anonymous@example.com";
// Opens a file in the desktop's preferred application for its type.
constexpr const char* kDefaultEditor = "/usr/bin/xdg-open";
// Patterns are parted by spaces. The space that ends the first literal matters, since adjacent
// literals are joined: without it "*.h" and "*.hpp" would become one pattern.
constexpr const char* kDefaultAsText =
    "*.txt *.htm *.html *.php *.shtml *.phtml *.pl *.dhtml *.jhtml *.xml *.vbs *.log *.c *.cpp *.h "
    "*.hpp *.m *.nib *.js *.cgi *.pas *.asp *.cfm";
// The download-folder text that stands for the system's download folder.
constexpr const char* kSystemDownloadFolder = "*";

// Lets two of the values through and turns any other number into kLineEndInitial, which is also
// the default of the "LineEnd" row. The default therefore passes its own rule unchanged.
std::int32_t LineEndRule(std::int32_t v) {
    return v == NPrefs::kLineEndDefault || v == NPrefs::kLineEndUnix ? v : NPrefs::kLineEndInitial;
}
// A stored 0 means "not chosen yet".
std::int32_t OnStartupRule(std::int32_t v) { return v == 0 ? 2 : v; }

}  // namespace

// Member pointers to the model's private fields can only be named here.
struct NPrefsKeyTable {
    // A static member of a named struct rather than a free function, so that NPrefs can grant
    // access to its private fields to this one place.
    static const std::vector<PrefKey>& Keys();
};

// Builds the list on the first call and hands out the same one afterwards. Loading and saving both
// walk it, so a new setting of an existing kind needs just its field and one row here.
const std::vector<PrefKey>& NPrefsKeyTable::Keys() {
    using P = NPrefs;
    using R = SaveRule;
    // Key and field names do not always agree: "MouseConf" fills iCopyConf and "ShowCtC" fills
    // iDontShowCtCDesc. Trust the pairing in the row, and keep the key text when a field is
    // renamed.
    static const std::vector<PrefKey> keys = {
        {"ResolveLinks44", BoolKey{&P::iResolveLinks, false}},
        {"QuitOnLast", BoolKey{&P::iQuitOnLast, false}},
        {"ForceAscii", BoolKey{&P::iForceAscii, false}},
        {"FollowLinks", BoolKey{&P::iFollowLinks, false}},
        {"LocalLinks", BoolKey{&P::iLocalLinks, false}},
        {"MacNewsAdded", BoolKey{&P::iMacNewsAdded, false}, R::WriteYes},
        {"ShowQuick", BoolKey{&P::iShowQuick, false}},
        {"ShowAlias42", BoolKey{&P::iShowAlias, true}},
        {"ShowPer", BoolKey{&P::iShowPer, false}},
        {"ShowHidden", BoolKey{&P::iShowHidden, true}},
        {"DispGroup", BoolKey{&P::iFolderFirst, true}},
        {"CaseComp", BoolKey{&P::iCaseComp, false}},
        {"Offline44", BoolKey{&P::iOfflineBrws, true}},
        {"MoveToTrash", BoolKey{&P::iMoveToTrash, true}},
        {"BeepWhenDone", BoolKey{&P::iBeepWhenDone, true}},
        {"MouseConf", BoolKey{&P::iCopyConf, false}},
        {"ColSize", BoolKey{&P::iCol2, true}},
        {"ColDate", BoolKey{&P::iCol3, true}},
        {"ColKind", BoolKey{&P::iCol4, false}},
        {"ColAttr", BoolKey{&P::iCol5, false}},
        {"ColDDate", BoolKey{&P::iCol3Date, true}},
        {"ColDTime", BoolKey{&P::iCol3Time, true}},
        {"TimeSec", BoolKey{&P::iSeconds, false}},
        {"ShowFullPath7", BoolKey{&P::iShowFullPath, true}},
        {"CFU40", BoolKey{&P::iCFU, true}},
        {"PreserveDate", BoolKey{&P::iPresDate, true}},
        {"DefPerm", BoolKey{&P::iDefPerm, false}},
        {"SetTxt", BoolKey{&P::iSetTxt, false}},
        {"OptTextFiles", BoolKey{&P::iOptTextFiles, true}},
        {"EnableSD", BoolKey{&P::iEnableSD, true}},
        {"SegmentsInTM6", BoolKey{&P::iSegmentsInTM, false}},
        {"ABAdvanced", BoolKey{&P::iABAdvanced, false}},
        {"SortAB", BoolKey{&P::iSortAB, false}},
        {"ABCDOpen", BoolKey{&P::iABCDOpen, false}},
        {"FavorPrefStatic", BoolKey{&P::iFavorPrefStatic, false}},
        {"ShowCtC", BoolKey{&P::iDontShowCtCDesc, false}},
        {"MakeDefAct", BoolKey{&P::iMakeDefAct, false}},
        {"v3Started", BoolKey{&P::iV3Started, false}, R::WriteYes},
        {"RemoveFromTM", BoolKey{&P::iRemoveDoneFromTM, true}},
        {"TMAuto", BoolKey{&P::iTMAuto, false}},
        {"TMCron", BoolKey{&P::iTMCron, true}},
        {"TMSOT", BoolKey{&P::iTMSOT, false}},
        {"CacheLimit", BoolKey{&P::iCacheLimit, true}},
        {"AutoClose", BoolKey{&P::iAutoClose, true}},
        // Unticked: one answer must not silently cover every later file.
        {"QOWCheck", BoolKey{&P::iQOWCheck, false}},
        {"TMUploadAgain", BoolKey{&P::iTMUploadAgain, true}},
        {"DownDefFolder", BoolKey{&P::iDownDefFolder, true}},
        {"AltSound", BoolKey{&P::iAltSound, false}},
        {"AutoMacB", BoolKey{&P::iAutoMacB, true}, R::ReadOnly},
        {"SideBarDisc", BoolKey{&P::iSideBarDisc, true}},
        {"SideBarFavor", BoolKey{&P::iSideBarFavor, true}},
        {"KwelFavor", BoolKey{&P::iKwelFavor, true}},
        {"DSStore", BoolKey{&P::iDSStore, false}},
        {"AlternatingBrowser", BoolKey{&P::iAlternating, true}},
        {"LeoFileSelect", BoolKey{&P::iLeoSelect, true}},
        {"PathTabName", BoolKey{&P::iPathTabName, false}},
        {"StartWith", IntKey{&P::iStartWith, 2}},
        {"LineEnd", IntKey{&P::iLineEnd, NPrefs::kLineEndInitial, LineEndRule}},
        {"SegSize6", SegmentSizeKey{&P::iMinSegmentSize, 100}},
        {"FileAction", IntKey{&P::iDblClickFile, 2}},
        {"RemFileAction", IntKey{&P::iDblClickRFile, 2}},
        {"NewConn", IntKey{&P::iConnMode, 2}},
        {"ToolSelect", IntKey{&P::iToolSelect, 0}},
        {"NumOfTMAuto6", IntKey{&P::iMaxNumOfAutoTransfer, 6}},
        {"SplitState", IntKey{&P::iSplitLeftView, 0}},
        {"SynchroCombo1SL", IntKey{&P::iSynchroCombo1SL, 1}},
        {"SynchroCombo2SL", IntKey{&P::iSynchroCombo2SL, 1}},
        {"SynchroCombo3SL", IntKey{&P::iSynchroCombo3SL, 0}},
        {"SynchroCombo4SL", IntKey{&P::iSynchroCombo4SL, 0}},
        {"SynchroCombo1SR", IntKey{&P::iSynchroCombo1SR, 0}},
        {"SynchroCombo2SR", IntKey{&P::iSynchroCombo2SR, 0}},
        {"SynchroCombo3SR", IntKey{&P::iSynchroCombo3SR, 1}},
        {"SynchroCombo4SR", IntKey{&P::iSynchroCombo4SR, 1}},
        {"SynchroCombo1M", IntKey{&P::iSynchroCombo1M, 1}},
        {"SynchroCombo2M", IntKey{&P::iSynchroCombo2M, 1}},
        {"SynchroCombo3M", IntKey{&P::iSynchroCombo3M, 1}},
        {"SynchroCombo4M", IntKey{&P::iSynchroCombo4M, 1}},
        {"SynchroType", IntKey{&P::iSynchroType, 1}},
        {"FullSynchro", BoolKey{&P::iFullSynchro, false}},
        {"ConnRetry", IntKey{&P::iConnRetry, 30}},
        {"ConnRetryDelay", IntKey{&P::iConnRetryDelay, 15}},
        {"PxHost", TextKey{&P::iPxHost, ""}},
        {"PxUser", TextKey{&P::iPxUser, ""}},
        {"PxPass", TextKey{&P::iPxPass, ""}},  // plain text, as the proxy set-up expects
        {"PxMethod", IntKey{&P::iPxMethod, 1}},
        {"TxtCre", UIntKey{&P::iTxtCre, FourCharCode("ttxt")}},
        {"TxtTyp", UIntKey{&P::iTxtTyp, FourCharCode("TEXT")}},
        {"FontName", TextKey{&P::iLBrwsFontName, kDefaultFontName}},
        {"Font2Name", TextKey{&P::iRBrwsFontName, kDefaultFontName}},
        {"FontSize", FontSizeKey{&P::iLBrwsFontSize, kDefaultFontSize}},
        {"Font2Size", FontSizeKey{&P::iRBrwsFontSize, kDefaultFontSize}},
        {"DownAsTxt", TextKey{&P::iAsText, kDefaultAsText}},
        {"LastSel", TextKey{&P::iLastSel, "*"}},
        {"DefDownPath", TextKey{&P::iDefDownPath, kSystemDownloadFolder}},
        {"RemBColor5", ColorKey{&P::iRemoteBColor, kRemoteBack}},
        {"LocBColor", ColorKey{&P::iLocalBColor, kWhite}},
        {"RemTColor", ColorKey{&P::iRemoteTColor, kBlack}},
        {"LocTColor", ColorKey{&P::iLocalTColor, kBlack}},
        {"HiddenColor", ColorKey{&P::iHiddenColor, kGray}},
        {"LinkColor", ColorKey{&P::iLinkColor, kLinkRed}},
        {"ZipColor", ColorKey{&P::iZipColor, kBlue}},
        {"PackedColor", ColorKey{&P::iPackedColor, kBlue}},
        {"OnStartup", IntKey{&P::iOnStartup, 2, OnStartupRule}},
        {"LastSelAB", TextKey{&P::iLastSelAB, ""}},
        {"Sound", TextKey{&P::iSound, ""}},
        {"AnonPass", PasswordKey{&P::iAnonPass, kDefaultAnonPass}},
        {"EditorPath", TextKey{&P::iEditor, kDefaultEditor}},
        {"Editor2Path", TextKey{&P::iEditor2, kDefaultEditor}},
        {"CssExt", TextKey{&P::iCssExt, "css"}},
        {"TMUploadServer7", UrlKey{&P::iTMUploadServer}},
        {"TMUploadPath", TextKey{&P::iTMUploadPath, ""}},
        {"DefActionFor", TextKey{&P::iDefActionFor, "*.sit *.dmg"}, R::ReadOnly},
        {"CtCIP", TextKey{&P::iIP, ""}, R::ReadOnly},
        {"CtCHome", TextKey{&P::iHomeDir, ""}, R::ReadOnly},
        {"CtCSSL", BoolKey{&P::iSsl, false}, R::ReadOnly},
        {"CtCChroot", BoolKey{&P::iChroot, false}, R::ReadOnly},
        {"CtCUser", TextKey{&P::iCtCUser, ""}, R::ReadOnly},
        {"CtCPass", PasswordKey{&P::iCtCPass, ""}, R::ReadOnly},
        {"CtCAllow", BoolKey{&P::iCtCAllow, false}, R::ReadOnly},
        {"CtCPort", IntKey{&P::iCtCPort, 3822}, R::ReadOnly},
        {"PABPort", IntKey{&P::iPABPort, 3823}, R::ReadOnly},
        {"CtC1Port", IntKey{&P::iCtC1Port, 0}, R::ReadOnly},
    };
    return keys;
}

namespace {

// Companion dictionaries and their keys.
constexpr const char* kPrefsDict = "Prefs";
// The companion dictionaries hold values outside the key table. LoadCompanions reads them; Save
// writes back the first two and leaves "SrvListOpt" as it is.
constexpr const char* kMainWndDict = "MainWnd";
constexpr const char* kSynchroDict = "Synchro";
constexpr const char* kSrvListOptDict = "SrvListOpt";
constexpr const char* kLeftFolderKey = "CurrDirR";  // the left pane's folder, as stored
constexpr const char* kRightFolderKey = "CurrDir";
constexpr const char* kIgnoreDateKey = "IgnoreDate";
constexpr const char* kSubDirsKey = "SubDirs";
// The same text as the "LastSel" row of the key table, but in another dictionary, so the two
// values do not meet.
constexpr const char* kABDefItemKey = "LastSel";

// The top-level defaults: values that apply whenever the key is absent.
Dictionary TopLevelDefaults() {
    // These keys stand beside the "Prefs" dictionary, not inside it. "OnStartup" here and the
    // "OnStartup" row of the key table are therefore two separate values, though both default to
    // 2.
    return Dictionary{
        {"OnStartup", Value(2)},          {"historyLog", Value(true)},
        {"transferType", Value(1)},       {"retSelect", Value(false)},
        {"showSI", Value(true)},          {"saveConn", Value(true)},
        {"warnExisting", Value(false)},   {"openTQ2", Value(false)},
        {"tqNotify", Value(false)},       {"notifyOnce", Value(true)},
        {"notifLogged", Value(true)},     {"notifTransfer2", Value(false)},
        {"notifTransferErr", Value(true)}, {"closeAllLocked", Value(false)},
        {"showDemo", Value(true)},        {"ostrelLaunchedAlready", Value(false)},
        {"dontCheckCrashes", Value(false)},
    };
}

// ---- Reading and writing one key ----

void LoadKey(NPrefs& model, const PrefKey& entry, const Dictionary& prefs) {
    namespace H = NAppHelp;
    const std::string key = entry.key;
    // The branch is chosen at compile time from the slot's type, so each one need only compile
    // against its own kind of field. The chain has no final else: a new alternative in KeySlot
    // needs a branch here and in SaveKey, or its rows would be passed over without an error.
    std::visit(
        [&](const auto& slot) {
            using S = std::decay_t<decltype(slot)>;
            if constexpr (std::is_same_v<S, BoolKey>) {
                model.*slot.field = H::GetBoolFromPrefsOrSetDef(prefs, key, slot.def);
            } else if constexpr (std::is_same_v<S, IntKey>) {
                std::int32_t v = H::GetIntFromPrefsOrSetDef(prefs, key, slot.def);
                // The rule sees the default too, not just stored numbers. For "OnStartup" a stored
                // 0 becomes 2, while 1 stays 1 and a missing key gives 2.
                model.*slot.field = slot.normalize ? slot.normalize(v) : v;
            } else if constexpr (std::is_same_v<S, UIntKey>) {
                model.*slot.field = H::GetUIntFromPrefsOrSetDef(prefs, key, slot.def);
            } else if constexpr (std::is_same_v<S, TextKey>) {
                UString def = UString::Lit(slot.def);
                // When the helper answers with nothing, the field becomes empty text, so no
                // earlier content is left in it.
                model.*slot.field = H::GetStringFromPrefsOrSetDef(prefs, key, def).value_or(UString());
            } else if constexpr (std::is_same_v<S, PasswordKey>) {
                UString def = UString::Lit(slot.def);
                model.*slot.field = H::GetPasswordFromPrefsOrSetDef(prefs, key, def).value_or(UString());
            } else if constexpr (std::is_same_v<S, ColorKey>) {
                // The row's default serves twice: it is handed to the helper for a missing key,
                // and used again here when the helper yields no colour.
                model.*slot.field = H::GetColorFromPrefsOrSetDef(prefs, key, slot.def).value_or(slot.def);
            } else if constexpr (std::is_same_v<S, FontSizeKey>) {
                model.*slot.field = static_cast<float>(H::GetIntFromPrefsOrSetDef(prefs, key, slot.def));
            } else if constexpr (std::is_same_v<S, SegmentSizeKey>) {
                // Widened to 64 bits before the multiplication, so a large unit count does not
                // overflow 32 bits when turned into bytes.
                std::int64_t units = H::GetIntFromPrefsOrSetDef(prefs, key, slot.defUnits);
                model.*slot.field = units * NPrefs::kSegmentUnitBytes;
            } else if constexpr (std::is_same_v<S, UrlKey>) {
                auto it = prefs.find(key);
                // A missing key and a value that yields no data both end as null here, and so as
                // an empty URL. Bytes that are not valid UTF-8 end the same way below.
                const plat::Data* data = it != prefs.end() ? it->second.AsData() : nullptr;
                std::string text = data ? std::string(data->begin(), data->end()) : std::string();
                model.*slot.field = UString::FromUTF8(text).value_or(UString());
            }
        },
        entry.slot);
}

// A whole number for a float field, kept inside the 32-bit range the key holds.
std::int64_t TruncatedFontSize(float size) {
    // NaN and the infinities must be caught first: clamping does not tame a NaN, and converting
    // one to an integer is undefined.
    if (!std::isfinite(size)) return kDefaultFontSize;
    // Done in double because a float cannot hold 2147483647 exactly; it would round up to
    // 2147483648, one past the limit.
    double clamped = std::clamp<double>(size, std::numeric_limits<std::int32_t>::min(),
                                        std::numeric_limits<std::int32_t>::max());
    // Drops the fraction toward zero: 12.7 gives 12, and 1e20, already clamped, gives 2147483647.
    return static_cast<std::int64_t>(std::trunc(clamped));
}

// Changes only the dictionary passed in; nothing reaches the store until Save sets it there. The
// caller must filter out ReadOnly rows, as this function does not test for them.
void SaveKey(const NPrefs& model, const PrefKey& entry, Dictionary& prefs) {
    const std::string key = entry.key;
    std::visit(
        [&](const auto& slot) {
            using S = std::decay_t<decltype(slot)>;
            if constexpr (std::is_same_v<S, BoolKey>) {
                // WriteYes ignores the field altogether, so a false in memory is still stored as
                // true.
                prefs[key] = Value(entry.save == SaveRule::WriteYes ? true : model.*slot.field);
            } else if constexpr (std::is_same_v<S, IntKey>) {
                prefs[key] = Value(model.*slot.field);
            } else if constexpr (std::is_same_v<S, UIntKey>) {
                // Widened to a signed 64-bit number, so codes with the top bit set stay positive.
                prefs[key] = Value(static_cast<long long>(model.*slot.field));
            } else if constexpr (std::is_same_v<S, TextKey>) {
                Value text(model.*slot.field);
                std::string why;
                // Tested value by value, so a text the store cannot hold costs only its own key:
                // the old entry stays in the dictionary and the walk goes on to the next row.
                if (plat::UserDefaults::IsStorable(text, &why)) {
                    prefs[key] = std::move(text);
                } else {
                    std::fprintf(stderr, "NPrefs: \"%s\" not saved (%s); the stored value stays\n",
                                 entry.key, why.c_str());
                }
            } else if constexpr (std::is_same_v<S, PasswordKey>) {
                // A refusal is reported but does not stop the walk or change the result of Save.
                if (!NAppHelp::SetPasswordIntoPrefs(prefs, key, model.*slot.field)) {
                    std::fprintf(stderr, "NPrefs: \"%s\" too long to store; the stored value stays\n",
                                 entry.key);
                }
            } else if constexpr (std::is_same_v<S, ColorKey>) {
                NAppHelp::SetColorToPrefs(prefs, model.*slot.field, key);
            } else if constexpr (std::is_same_v<S, FontSizeKey>) {
                // The fraction is lost for good: a size of 12.5 set during this run comes back as
                // 12 after the next load.
                prefs[key] = Value(static_cast<long long>(TruncatedFontSize(model.*slot.field)));
            } else if constexpr (std::is_same_v<S, SegmentSizeKey>) {
                // Integer division truncates toward zero, as the stored unit count must.
                prefs[key] = Value(static_cast<long long>(model.*slot.field / NPrefs::kSegmentUnitBytes));
            } else if constexpr (std::is_same_v<S, UrlKey>) {
                const UString& url = model.*slot.field;
                if (url.Empty()) {
                    // Writes an empty text instead of leaving the key alone, since the dictionary
                    // came from the store and may still hold an earlier URL.
                    prefs[key] = Value(UString());
                } else {
                    std::string text = url.ToUTF8();
                    prefs[key] = Value(plat::Data(text.begin(), text.end()));
                }
            }
        },
        entry.slot);
}

// ---- The user's folders ----

std::string HomeFolder() {
    // An unset or empty HOME falls back to the user's entry in the password database. The result
    // is empty when neither names a folder, and callers must test for that.
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    struct passwd* pw = getpwuid(getuid());
    return pw && pw->pw_dir ? pw->pw_dir : "";
}

// Only absolute paths count: a stored "*" must never match a file of that
// name in the current folder.
bool IsExistingItem(const std::string& path) {
    // Accepts a file as well as a folder. stat follows symbolic links, so a link whose target is
    // gone counts as missing.
    struct stat st {};
    return !path.empty() && path[0] == '/' && stat(path.c_str(), &st) == 0;
}

// Does not ask for an absolute path, unlike IsExistingItem; XdgUserFolder tests the leading slash
// of a configured value itself.
bool IsExistingFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder named in the desktop's user-dirs.dirs (XDG_DOWNLOAD_DIR="$HOME/...")
// when it exists there and on disk; else the home folder's `fallback`.
std::string XdgUserFolder(const std::string& name, const std::string& fallback) {
    // Without a home folder neither "$HOME" nor the fallback can be resolved, so the search ends
    // with an empty answer.
    const std::string home = HomeFolder();
    if (home.empty()) return "";
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as it would depend on the current folder; ".config"
    // in the home folder is then used.
    std::string base = config && config[0] == '/' ? config : home + "/.config";
    // No test for a failed open is needed: the first getline then fails, the loop is skipped and
    // the fallback is tried.
    std::ifstream in(base + "/user-dirs.dirs");
    std::string line;
    const std::string prefix = name + "=\"";
    while (std::getline(in, line)) {
        // The line must start with the name and end with the closing quote. The size test demands
        // a quote beyond the opening one: for a line that is just the prefix, back() would find
        // the opening quote, and the length computed below would wrap around to a huge number.
        if (line.rfind(prefix, 0) != 0 || line.size() < prefix.size() + 1 || line.back() != '"') continue;
        // For XDG_DOWNLOAD_DIR="$HOME/Loads" the prefix takes 18 of the 30 characters, so 11 are
        // cut out: $HOME/Loads. The next line drops the 5 characters of "$HOME" and puts the home
        // folder in front of "/Loads".
        std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
        // An entry that is relative or not on disk does not end the search; a later line with the
        // same name may still serve.
        if (!value.empty() && value[0] == '/' && IsExistingFolder(value)) return value;
    }
    std::string path = home + "/" + fallback;
    return IsExistingFolder(path) ? path : "";
}

// Nothing is cached, so each call reads the desktop's file again and notices a folder changed
// while the program runs.
std::string DownloadFolder() { return XdgUserFolder("XDG_DOWNLOAD_DIR", "Downloads"); }
std::string DesktopFolder() { return XdgUserFolder("XDG_DESKTOP_DIR", "Desktop"); }
// The folder the user shares with others; not created when missing.
std::string SharedUserDataFolder() { return XdgUserFolder("XDG_PUBLICSHARE_DIR", "Public"); }

// ---- Number format ----

// The first character of a separator as one byte; `fallback` for an empty
// text or a character outside ASCII (its low byte would be some other sign).
char SeparatorByte(const std::optional<UString>& text, char fallback) {
    // A comma gives ','. A no-break space (U+00A0) is not below 0x80 and gives the fallback, as
    // does a missing text.
    if (!text || text->Empty()) return fallback;
    char16_t first = text->At(0);
    return first < 0x80 ? static_cast<char>(first) : fallback;
}

// The stored separator text; nothing when missing or empty, so the fixed
// default applies (never the C library's locale).
std::optional<UString> StoredText(const plat::UserDefaults* store, const char* key) {
    // The Factory object loads without a store, so its separators come from the fixed fallbacks.
    if (!store) return std::nullopt;
    std::optional<UString> stored = store->GetString(key);
    if (stored && !stored->Empty()) return stored;
    return std::nullopt;
}

}  // namespace

// ---- NPrefs ----

void NPrefs::RegisterTopLevelDefaults(plat::UserDefaults& store) {
    store.RegisterDefaults(TopLevelDefaults());
}

// Keeps a pointer to the store and does not own it: the store must outlive this object, whose
// destructor still writes to it. The pointer is set before Load runs because LoadNumberFormat
// reads through it.
NPrefs::NPrefs(plat::UserDefaults& store) : iStore(&store) {
    gPrefs = this;
    // The core's volume list and synchronisation test read these themselves.
    SetCorePrefReaders({&gpShowAttr, &gpLocalLinks, &NAppHelp::GetPermString});
    RegisterTopLevelDefaults(store);
    // A dictionary that is not in the store yet is passed as an empty one, so a first start loads
    // the defaults.
    Load(store.GetDictionary(kPrefsDict).value_or(Dictionary()),
         store.GetDictionary(kMainWndDict).value_or(Dictionary()),
         store.GetDictionary(kSynchroDict).value_or(Dictionary()),
         store.GetDictionary(kSrvListOptDict).value_or(Dictionary()));
    // Changes the global gByteChar, so it belongs to this constructor and not to Load, which the
    // Factory object runs too.
    SetByteCharFromLocalizedText();
}

// Loads from four empty dictionaries, so the table's fields take their defaults. It sets neither a
// store nor gPrefs, and so does not disturb the live settings.
NPrefs::NPrefs(FactoryTag) {
    Load(Dictionary(), Dictionary(), Dictionary(), Dictionary());
}

// Save must come before Synchronize, because it is what puts the current values into the store. An
// object without a store writes nothing.
NPrefs::~NPrefs() {
    if (iStore) {
        // Both report their own failures; a destructor has no caller to tell.
        (void)Save();
        (void)iStore->Synchronize();
    }
    // The test matters when a newer object has taken over gPrefs or when the Factory object is
    // destroyed: neither case may clear the pointer to the live one.
    if (gPrefs == this) gPrefs = nullptr;
}

// Built on first use and kept until the program ends. Folders are resolved for it as well, so its
// download path is a real folder where one was found, not "*".
const NPrefs& NPrefs::Factory() {
    static const NPrefs factory{FactoryTag{}};
    return factory;
}

// The order counts. ResolveFolders looks at iDefDownPath and iHomeDir, which the key table fills,
// and iSsl is set last because the "CtCSSL" row would otherwise overwrite it.
void NPrefs::Load(const Dictionary& prefs, const Dictionary& mainWnd, const Dictionary& synchro,
                  const Dictionary& srvListOpt) {
    iAnonPass = UString();
    // No key holds the last tab, so it starts at 0 with each load.
    iLastTab = 0;
    LoadNumberFormat();
    LoadLocalizedTexts();
    for (const PrefKey& entry : NPrefsKeyTable::Keys()) LoadKey(*this, entry, prefs);
    LoadCompanions(mainWnd, synchro, srvListOpt);
    ResolveFolders();
    iSsl = true;  // file sharing always runs over TLS, whatever was stored
}

void NPrefs::LoadNumberFormat() {
    // A stored "," gives ','; a sign outside ASCII, such as the Arabic decimal separator U+066B,
    // gives '.'.
    iDecSep = SeparatorByte(StoredText(iStore, "NSDecimalSeparator"), '.');
    // Any non-ASCII thousands separator (no-break spaces above all) becomes a plain space.
    i1000Sep = SeparatorByte(StoredText(iStore, "NSThousandsSeparator"), ' ');
}

// These come from the string table and not from the store, and Save does not write them.
void NPrefs::LoadLocalizedTexts() {
    iLeftStr = plat::LocalizedString("TimeLeft");
    iSecShrt = plat::LocalizedString("SecShortStr");
    iLinkingStr = plat::LocalizedString("LinkingStr");
}

void NPrefs::SetByteCharFromLocalizedText() {
    // The whole first character: one byte of a longer UTF-8 sequence would
    // make every size text unreadable.
    const std::string text = plat::LocalizedString("ByteShort").ToUTF8();
    // With no translated text, gByteChar keeps what it held before.
    if (text.empty()) return;
    std::size_t length = 1;
    // Takes in the bytes of the form 10xxxxxx that continue a UTF-8 character: "B" gives length 1,
    // while the Cyrillic letter with the bytes D0 91 gives 2. The bound leaves room for the
    // terminator.
    while (length < text.size() && length < sizeof gByteChar - 1 &&
           (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        ++length;
    std::memcpy(gByteChar, text.data(), length);
    gByteChar[length] = '\0';
}

void NPrefs::LoadCompanions(const Dictionary& mainWnd, const Dictionary& synchro,
                            const Dictionary& srvListOpt) {
    // A missing or vanished folder leaves the spec at the root of all volumes.
    (void)NAppHelp::GetSpecFromPrefs(mainWnd, iCurrDirSpecL, kLeftFolderKey);
    (void)NAppHelp::GetSpecFromPrefs(mainWnd, iCurrDirSpecR, kRightFolderKey);
    // Both synchronisation options count as on when the key is missing.
    iIgnoreDate = NAppHelp::GetBoolFromPrefsOrSetDef(synchro, kIgnoreDateKey, true);
    iSubDirs = NAppHelp::GetBoolFromPrefsOrSetDef(synchro, kSubDirsKey, true);
    // No default is offered to the helper here, so a missing entry ends as empty text.
    iABDefItem = NAppHelp::GetStringFromPrefsOrSetDef(srvListOpt, kABDefItemKey, std::nullopt)
                     .value_or(UString());
}

void NPrefs::ResolveFolders() {
    // Only the exact text "*" is replaced. Since "DefDownPath" is a written key, the folder found
    // here takes the place of "*" in the store at the next save. When none is found, "*" stays and
    // DefDownPath() looks again.
    if (iDefDownPath == UString::Lit(kSystemDownloadFolder)) {
        std::string downloads = DownloadFolder();
        if (!downloads.empty()) iDefDownPath = UString::FromUTF8(downloads).value_or(iDefDownPath);
    }
    // "CtCHome" is a ReadOnly key, so a folder found here lasts for this run and is not stored.
    if (iHomeDir.Empty()) {
        std::string shared = SharedUserDataFolder();
        if (!shared.empty()) iHomeDir = UString::FromUTF8(shared).value_or(UString());
    }
}

// Answers true only when the store took all three dictionaries. Single texts or passwords that
// SaveKey skipped are reported on stderr and do not turn the answer false.
bool NPrefs::Save() {
    if (!iStore) return false;
    // Starting from the stored dictionary keeps ReadOnly keys and keys the table does not know; an
    // empty start would erase them.
    Dictionary prefs = iStore->GetDictionary(kPrefsDict).value_or(Dictionary());
    SaveKeyTable(prefs);
    bool ok = iStore->Set(kPrefsDict, Value(std::move(prefs)));

    Dictionary mainWnd = iStore->GetDictionary(kMainWndDict).value_or(Dictionary());
    // A spec without a path cannot be written; the stored folder then stays.
    (void)NAppHelp::SetSpecIntoPrefs(mainWnd, iCurrDirSpecR, kRightFolderKey);
    (void)NAppHelp::SetSpecIntoPrefs(mainWnd, iCurrDirSpecL, kLeftFolderKey);
    // Set stands before "&& ok" on purpose: the other way round, an earlier failure would keep
    // this dictionary from being written at all.
    ok = iStore->Set(kMainWndDict, Value(std::move(mainWnd))) && ok;

    Dictionary synchro = iStore->GetDictionary(kSynchroDict).value_or(Dictionary());
    synchro[kIgnoreDateKey] = Value(iIgnoreDate);
    synchro[kSubDirsKey] = Value(iSubDirs);
    ok = iStore->Set(kSynchroDict, Value(std::move(synchro))) && ok;
    return ok;
}

// Holds iTextLock for the whole walk, so a setter on another thread cannot change a guarded text
// while it is copied. SaveKey must go on reading the fields directly: AsText() and its like take
// the same non-recursive mutex and would deadlock.
void NPrefs::SaveKeyTable(Dictionary& prefs) const {
    std::lock_guard<std::mutex> lock(iTextLock);
    for (const PrefKey& entry : NPrefsKeyTable::Keys()) {
        if (entry.save != SaveRule::ReadOnly) SaveKey(*this, entry, prefs);
    }
}

// Turns "no folder" (null) into a spec with volume 0, which stands for the root of all volumes, so
// callers get a usable value in both cases.
plat::FSSpec NPrefs::SpecOrDisksRoot(const plat::FSSpec* spec) {
    if (spec) return *spec;
    plat::FSSpec root;
    root.volume = 0;
    return root;
}

// ---- Accessors with rules of their own ----

void NPrefs::SetLBrwsFont(const UString& name, float size, const CalibratedColor& color) {
    // Compared before the fields are overwritten, so setting the same values again asks for no
    // redraw. The flag is or-ed in, which keeps other pending refresh bits.
    if (!(name == iLBrwsFontName) || size != iLBrwsFontSize || !(color == iLocalTColor)) {
        iRefresh |= kRefreshLeftFont;
    }
    iLBrwsFontName = name;
    iLBrwsFontSize = size;
    iLocalTColor = color;
}

// The right pane's counterpart of SetLBrwsFont; its text colour lives in iRemoteTColor and it
// raises its own refresh bit.
void NPrefs::SetRBrwsFont(const UString& name, float size, const CalibratedColor& color) {
    if (!(name == iRBrwsFontName) || size != iRBrwsFontSize || !(color == iRemoteTColor)) {
        iRefresh |= kRefreshRightFont;
    }
    iRBrwsFontName = name;
    iRBrwsFontSize = size;
    iRemoteTColor = color;
}

// Returns the constants that the key table uses as defaults and changes no setting; applying them
// is up to the caller. A new default must be changed in the shared constant to keep the two in
// step.
DefaultFontsAndColors NPrefs::GetDefFontsAndColors() {
    DefaultFontsAndColors d;
    d.font = {UString::Lit(kDefaultFontName), static_cast<float>(kDefaultFontSize)};
    d.leftText = kBlack;
    d.rightText = kBlack;
    d.leftBack = kWhite;
    d.rightBack = kRemoteBack;
    d.hidden = kGray;
    d.alias = kLinkRed;
    return d;
}

// Returns a copy made under the lock; a reference would let the caller read the text while
// SetAsText replaces it.
UString NPrefs::AsText() const {
    std::lock_guard<std::mutex> lock(iTextLock);
    return iAsText;
}

void NPrefs::SetAsText(const UString& v) {
    std::lock_guard<std::mutex> lock(iTextLock);
    iAsText = v;
}

// Guarded by the same mutex as AsText, so a caller must not hold iTextLock when calling it.
UString NPrefs::DefActionFor() const {
    std::lock_guard<std::mutex> lock(iTextLock);
    return iDefActionFor;
}

// The change lasts for this run: "DefActionFor" is a ReadOnly key, so a save does not store it.
void NPrefs::SetDefActionFor(const UString& v) {
    std::lock_guard<std::mutex> lock(iTextLock);
    iDefActionFor = v;
}

UString NPrefs::AnonPass() const {
    std::lock_guard<std::mutex> lock(iTextLock);
    return iAnonPass;
}

bool NPrefs::SetAnonPass(const UString& v) {
    // The limit counts UTF-8 bytes, not characters, so an "é" uses two. A password that is too
    // long leaves the old one in place.
    if (v.ToUTF8().size() > kMaxPassLength) return false;
    std::lock_guard<std::mutex> lock(iTextLock);
    iAnonPass = v;
    return true;
}

// Each pointer may be null when the caller does not need that part.
void NPrefs::GetProxy(UString* host, UString* user, UString* pass, std::int32_t* method) const {
    if (host) *host = iPxHost;
    if (user) *user = iPxUser;
    if (pass) *pass = iPxPass;
    if (method) *method = iPxMethod;
}

void NPrefs::SetProxy(const UString& host, const UString& user, const UString& pass, std::int32_t method) {
    iPxHost = host;
    iPxUser = user;
    iPxPass = pass;
    iPxMethod = method;
}

// Not const, because it may repair the field. A stored path that still exists is returned as it
// is; otherwise the download folder, then the desktop folder, then empty text replaces it, and the
// next save stores the replacement.
UString NPrefs::DefDownPath() {
    std::string stored = iDefDownPath.ToUTF8();
    if (IsExistingItem(stored)) return iDefDownPath;
    std::string found = DownloadFolder();
    if (found.empty()) found = DesktopFolder();
    iDefDownPath = UString::FromUTF8(found).value_or(UString());
    return iDefDownPath;
}

UString NPrefs::CssExt() const {
    static const UString kWildcardDot = UString::Lit("*.");
    // "*.css" gives "css"; "css" has no such prefix and comes back unchanged, as does ".css".
    return iCssExt.HasPrefix(kWildcardDot) ? iCssExt.Substring(kWildcardDot.Length()) : iCssExt;
}

std::optional<std::string> NPrefs::RingToneName(const plat::UserDefaults& store) {
    std::optional<UString> name = store.GetString("ringToneName");
    if (!name || name->Empty()) return std::nullopt;
    // A file name only: a stored "/" or ".." must never reach outside the folder.
    const std::string file = name->ToUTF8();
    // The length of 2 is given because a string_view made from the bare literal would stop at the
    // zero byte and search for "/" alone. A zero byte inside the name would cut the path short
    // when it is passed to stat.
    if (file == "." || file == ".." || file.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
        return std::nullopt;
    // A tone the user chose lies in the program's data folder; one shipped with it among the resources.
    const std::string own = NAppHelp::ApplicationSupportFolder() + "/RingTone/" + file;
    // Tried first, so a tone of the user's own wins over a shipped one with the same file name.
    if (IsExistingItem(own)) return own;
    std::string path = plat::ResourceDir() + "/RingTone/" + file;
    return IsExistingItem(path) ? std::optional<std::string>(path) : std::nullopt;
}

// Has three answers: nothing when no sound is wanted, a path when a chosen tone exists, and an
// empty string when a sound is wanted but no tone file applies.
std::optional<std::string> NPrefs::QueueEndSound(bool beepWhenDone, const plat::UserDefaults& store) {
    if (!beepWhenDone) return std::nullopt;
    // A missing "ringTone" counts as 0. With the value 2 but no usable file, control falls through
    // to the empty string.
    if (store.GetInteger("ringTone").value_or(0) == 2)
        if (std::optional<std::string> tone = RingToneName(store)) return tone;
    return std::string();
}

// Asks the store on each call instead of keeping a field, so a change there shows at once. Without
// a store the answer is false.
bool NPrefs::PAB() const { return iStore && NAppHelp::GetBoolFromPrefsOrSetDef(*iStore, "pAB", false); }

namespace {

// Only 0, 1 and 2 are choices of a synchronisation pop-up; anything else
// (negative values too) answers 1.
std::int32_t ComboChoice(std::int32_t v) {
    constexpr std::uint32_t kChoices = 3;
    // As an unsigned number, -1 becomes 4294967295, so one comparison catches negative and too
    // large values: -1 and 3 give 1, while 0, 1 and 2 pass unchanged.
    return static_cast<std::uint32_t>(v) >= kChoices ? 1 : v;
}

// Null pointers are skipped. Only the answer is corrected, not the field, so a save still writes
// the number as it was set.
void GetCombos(std::int32_t stored1, std::int32_t stored2, std::int32_t stored3, std::int32_t stored4,
               std::int32_t* combo1, std::int32_t* combo2, std::int32_t* combo3, std::int32_t* combo4) {
    if (combo1) *combo1 = ComboChoice(stored1);
    if (combo2) *combo2 = ComboChoice(stored2);
    if (combo3) *combo3 = ComboChoice(stored3);
    if (combo4) *combo4 = ComboChoice(stored4);
}

}  // namespace

// The three getters differ only in the fields they read. With nothing stored, this one answers 1,
// 1, 0, 0, the SR one 0, 0, 1, 1, and the M one 1 throughout.
void NPrefs::SynchroCombosSL(std::int32_t* combo1, std::int32_t* combo2,
                             std::int32_t* combo3, std::int32_t* combo4) const {
    GetCombos(iSynchroCombo1SL, iSynchroCombo2SL, iSynchroCombo3SL, iSynchroCombo4SL, combo1, combo2,
              combo3, combo4);
}

void NPrefs::SynchroCombosSR(std::int32_t* combo1, std::int32_t* combo2,
                             std::int32_t* combo3, std::int32_t* combo4) const {
    GetCombos(iSynchroCombo1SR, iSynchroCombo2SR, iSynchroCombo3SR, iSynchroCombo4SR, combo1, combo2,
              combo3, combo4);
}

void NPrefs::SynchroCombosM(std::int32_t* combo1, std::int32_t* combo2,
                            std::int32_t* combo3, std::int32_t* combo4) const {
    GetCombos(iSynchroCombo1M, iSynchroCombo2M, iSynchroCombo3M, iSynchroCombo4M, combo1, combo2,
              combo3, combo4);
}

// Like the two setters below, stores the numbers unchecked; ComboChoice limits them when they are
// read.
void NPrefs::SetSynchroCombosSL(std::int32_t combo1, std::int32_t combo2,
                                std::int32_t combo3, std::int32_t combo4) {
    iSynchroCombo1SL = combo1;
    iSynchroCombo2SL = combo2;
    iSynchroCombo3SL = combo3;
    iSynchroCombo4SL = combo4;
}

void NPrefs::SetSynchroCombosSR(std::int32_t combo1, std::int32_t combo2,
                                std::int32_t combo3, std::int32_t combo4) {
    iSynchroCombo1SR = combo1;
    iSynchroCombo2SR = combo2;
    iSynchroCombo3SR = combo3;
    iSynchroCombo4SR = combo4;
}

void NPrefs::SetSynchroCombosM(std::int32_t combo1, std::int32_t combo2,
                               std::int32_t combo3, std::int32_t combo4) {
    iSynchroCombo1M = combo1;
    iSynchroCombo2M = combo2;
    iSynchroCombo3M = combo3;
    iSynchroCombo4M = combo4;
}
