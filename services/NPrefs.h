// The preferences model: every user preference in a typed field, read once
// from the user defaults when the program starts (a default at every read)
// and written back once when the model goes away.
//
// The save writes into a copy of the stored "Prefs" dictionary, so keys this
// model does not write (newer or older keys, the read-only sharing keys) keep
// their stored values. Twenty-one accessors answer fixed values whatever is
// stored; their fields are still loaded, set and saved.
//
// The model lives on the main thread and has no lock of its own, except for
// the three texts (AsText, DefActionFor, AnonPass), which are copied under
// one. Engine commands never read it from their workers: they read a copy
// taken on the main thread when they are issued (engine/EnginePrefs.h).
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/FileRef.h"
#include "platform/UString.h"
#include "platform/Value.h"
#include "services/NAppHelp.h"

namespace plat {
class UserDefaults;
}

// Bits OR-ed into the refresh flags when a display preference changes; the
// preferences window hands them to every document window.
enum ERefreshFlags : std::int32_t {
    kRefreshLocal = 0x1,           // local pane
    kRefreshRemote = 0x2,          // remote pane
    kRefreshBoth = kRefreshLocal | kRefreshRemote,
    kRefreshFullPath = 0x10,       // window titles and external editors
    kRefreshLeftFont = 0x200 | kRefreshLocal,
    kRefreshRightFont = 0x400 | kRefreshRemote,
    kRefreshSharing = 0x800        // the file-sharing switch
};

// A font of the file panes by name and size in points; the window layer
// falls back to the system font when no font of that name exists.
struct BrowserFont {
    plat::UString name;
    float size = 0;
    bool operator==(const BrowserFont&) const = default;
};

// The factory fonts and colours (GetDefFontsAndColors).
struct DefaultFontsAndColors {
    BrowserFont font;
    CalibratedColor leftText, rightText, leftBack, rightBack, hidden, alias;
};

class NPrefs {
public:
    // A segment size is stored in units of this many bytes.
    static constexpr int kSegmentUnitShift = 19;
    static constexpr std::int64_t kSegmentUnitBytes = std::int64_t{1} << kSegmentUnitShift;

    // Values of the fixed accessors.
    static constexpr bool kFixedPreCalcSize = true;
    static constexpr bool kFixedEnableSD = true;
    static constexpr bool kFixedAutoClose = false;
    static constexpr std::int32_t kFixedToolSelect = 1;
    static constexpr std::int32_t kFixedStartWith = 2;
    static constexpr bool kFixedShowQuick = false;
    static constexpr std::int32_t kFixedOnStartup = 1;
    static constexpr bool kFixedLeoSelect = true;
    static constexpr std::int32_t kFixedConnRetry = 1;
    static constexpr std::int32_t kFixedConnRetryDelay = 0;
    static constexpr bool kFixedSetTxt = false;
    static constexpr bool kFixedMakeDefAct = false;
    static constexpr bool kFixedMoveToTrash = true;
    static constexpr bool kFixedRemoveDoneFromTM = false;
    static constexpr bool kFixedSegmentsInTM = false;
    static constexpr bool kFixedDownDefFolder = true;
    static constexpr std::int32_t kFixedMaxNumOfAutoTransfer = 5;
    static constexpr std::int32_t kFixedDblClickFile = 1;
    static constexpr bool kFixedCtCAllow = false;

    // Line-end choices of "LineEnd": 1 the classic Mac CR, 2 LF.
    static constexpr std::int32_t kLineEndDefault = 1;
    static constexpr std::int32_t kLineEndUnix = 2;
    // Text files on Linux end their lines with LF: that is the choice until
    // the user stores another.
    static constexpr std::int32_t kLineEndInitial = kLineEndUnix;

    // Registers the top-level defaults ("OnStartup", "historyLog", ...) in the
    // store's registration domain. The constructor does it too.
    static void RegisterTopLevelDefaults(plat::UserDefaults& store);

    // Becomes gPrefs (before anything else) and loads from the store.
    explicit NPrefs(plat::UserDefaults& store);
    // Saves, synchronises the store and clears gPrefs.
    ~NPrefs();
    NPrefs(const NPrefs&) = delete;
    NPrefs& operator=(const NPrefs&) = delete;

    // The values a model takes from an empty store, for readers that run
    // while no model exists. Never saved, never gPrefs.
    static const NPrefs& Factory();

    // Writes every written key into copies of the stored dictionaries (the
    // destructor does it). False when the store refused a dictionary.
    bool Save();

    // The store the model was read from; null for the factory values.
    plat::UserDefaults* DefaultsStore() const { return iStore; }

    // --- Refresh flags and the preferences pane shown last ---
    std::int32_t Refresh() const { return iRefresh; }
    void SetRefresh(std::int32_t flags) { iRefresh = flags; }
    std::int32_t LastTab() const { return iLastTab; }
    void SetLastTab(std::int32_t tab) { iLastTab = tab; }

    // The split as the user left it (-1 left side hidden, -2 right side hidden,
    // 0 automatic, else the left width): a first start shows both sides.
    std::int32_t SplitLeftView() const { return iSplitLeftView; }
    void SetSplitLeftView(std::int32_t v) { iSplitLeftView = v; }

    // --- Fixed accessors (the setters still store the field) ---
    bool PreCalcSize() const { return kFixedPreCalcSize; }
    bool EnableSD() const { return kFixedEnableSD; }
    void SetEnableSD(bool v) { iEnableSD = v; }
    bool AutoClose() const { return kFixedAutoClose; }
    void SetAutoClose(bool v) { iAutoClose = v; }
    std::int32_t ToolSelect() const { return kFixedToolSelect; }
    void SetToolSelect(std::int32_t v) { iToolSelect = v; }
    std::int32_t StartWith() const { return kFixedStartWith; }
    void SetStartWith(std::int32_t v) { iStartWith = v; }
    bool ShowQuick() const { return kFixedShowQuick; }
    void SetShowQuick(bool v) { iShowQuick = v; }
    std::int32_t OnStartup() const { return kFixedOnStartup; }
    void SetOnStartup(std::int32_t v) { iOnStartup = v; }
    bool LeoSelect() const { return kFixedLeoSelect; }
    void SetLeoSelect(bool v) { iLeoSelect = v; }
    std::int32_t ConnRetry() const { return kFixedConnRetry; }
    void SetConnRetry(std::int32_t v) { iConnRetry = v; }
    std::int32_t ConnRetryDelay() const { return kFixedConnRetryDelay; }
    void SetConnRetryDelay(std::int32_t v) { iConnRetryDelay = v; }
    bool SetTxt() const { return kFixedSetTxt; }
    void SetSetTxt(bool v) { iSetTxt = v; }
    bool MakeDefAct() const { return kFixedMakeDefAct; }
    void SetMakeDefAct(bool v) { iMakeDefAct = v; }
    bool MoveToTrash() const { return kFixedMoveToTrash; }
    void SetMoveToTrash(bool v) { iMoveToTrash = v; }
    bool RemoveDoneFromTM() const { return kFixedRemoveDoneFromTM; }
    void SetRemoveDoneFromTM(bool v) { iRemoveDoneFromTM = v; }
    bool SegmentsInTM() const { return kFixedSegmentsInTM; }
    void SetSegmentsInTM(bool v) { iSegmentsInTM = v; }
    // The queue's upload server: always none.
    std::optional<plat::UString> TMUploadServer() const { return std::nullopt; }
    void SetTMUploadServer(const plat::UString& url) { iTMUploadServer = url; }
    // The server the upload sheet stored (empty for none): files dropped on
    // the queue go there, though the sheet's pop-up is not preset with it.
    const plat::UString& StoredTMUploadServer() const { return iTMUploadServer; }
    bool DownDefFolder() const { return kFixedDownDefFolder; }
    void SetDownDefFolder(bool v) { iDownDefFolder = v; }
    std::int32_t MaxNumOfAutoTransfer() const { return kFixedMaxNumOfAutoTransfer; }
    void SetMaxNumOfAutoTransfer(std::int32_t v) { iMaxNumOfAutoTransfer = v; }
    std::int32_t DblClickFile() const { return kFixedDblClickFile; }
    void SetDblClickFile(std::int32_t v) { iDblClickFile = v; }
    bool CtCAllow() const { return kFixedCtCAllow; }
    void SetCtCAllow(bool v) { Assign(iCtCAllow, v, kRefreshSharing); }

    // --- Listing and display (setters raise refresh flags on a change) ---
    bool ResolveLinks() const { return iResolveLinks; }
    void SetResolveLinks(bool v) { Assign(iResolveLinks, v, kRefreshRemote); }
    bool ShowAlias() const { return iShowAlias; }
    void SetShowAlias(bool v) { Assign(iShowAlias, v, kRefreshBoth); }
    bool ShowPer() const { return iShowPer; }
    void SetShowPer(bool v) { Assign(iShowPer, v, kRefreshBoth); }
    bool ShowHidden() const { return iShowHidden; }
    void SetShowHidden(bool v) { Assign(iShowHidden, v, kRefreshLocal); }
    bool FolderFirst() const { return iFolderFirst; }
    void SetFolderFirst(bool v) { Assign(iFolderFirst, v, kRefreshBoth); }
    bool CaseComp() const { return iCaseComp; }
    void SetCaseComp(bool v) { Assign(iCaseComp, v, kRefreshBoth); }
    bool Col2() const { return iCol2; }
    void SetCol2(bool v) { Assign(iCol2, v, kRefreshBoth); }
    bool Col3() const { return iCol3; }
    void SetCol3(bool v) { Assign(iCol3, v, kRefreshBoth); }
    bool Col4() const { return iCol4; }
    void SetCol4(bool v) { Assign(iCol4, v, kRefreshBoth); }
    bool Col5() const { return iCol5; }
    void SetCol5(bool v) { Assign(iCol5, v, kRefreshBoth); }
    bool Col3Date() const { return iCol3Date; }
    void SetCol3Date(bool v) { Assign(iCol3Date, v, kRefreshBoth); }
    bool Col3Time() const { return iCol3Time; }
    void SetCol3Time(bool v) { Assign(iCol3Time, v, kRefreshBoth); }
    bool Seconds() const { return iSeconds; }
    void SetSeconds(bool v) { Assign(iSeconds, v, kRefreshBoth); }
    bool Alternating() const { return iAlternating; }
    void SetAlternating(bool v) { Assign(iAlternating, v, kRefreshBoth); }
    bool ShowFullPath() const { return iShowFullPath; }
    void SetShowFullPath(bool v) { Assign(iShowFullPath, v, kRefreshFullPath); }

    // --- Colours and fonts ---
    const CalibratedColor& LocalTColor() const { return iLocalTColor; }
    const CalibratedColor& RemoteTColor() const { return iRemoteTColor; }
    const CalibratedColor& LocalBColor() const { return iLocalBColor; }
    void SetLocalBColor(const CalibratedColor& c) { Assign(iLocalBColor, c, kRefreshLocal); }
    const CalibratedColor& RemoteBColor() const { return iRemoteBColor; }
    void SetRemoteBColor(const CalibratedColor& c) { Assign(iRemoteBColor, c, kRefreshRemote); }
    const CalibratedColor& HiddenColor() const { return iHiddenColor; }
    void SetHiddenColor(const CalibratedColor& c) { Assign(iHiddenColor, c, kRefreshBoth); }
    const CalibratedColor& LinkColor() const { return iLinkColor; }
    void SetLinkColor(const CalibratedColor& c) { Assign(iLinkColor, c, kRefreshBoth); }
    const CalibratedColor& ZipColor() const { return iZipColor; }
    void SetZipColor(const CalibratedColor& c) { Assign(iZipColor, c, kRefreshLocal); }
    const CalibratedColor& PackedColor() const { return iPackedColor; }
    void SetPackedColor(const CalibratedColor& c) { Assign(iPackedColor, c, kRefreshLocal); }
    BrowserFont LBrwsFont() const { return {iLBrwsFontName, iLBrwsFontSize}; }
    BrowserFont RBrwsFont() const { return {iRBrwsFontName, iRBrwsFontSize}; }
    void SetLBrwsFont(const plat::UString& name, float size, const CalibratedColor& color);
    void SetRBrwsFont(const plat::UString& name, float size, const CalibratedColor& color);
    static DefaultFontsAndColors GetDefFontsAndColors();

    // --- Transfers ---
    bool QuitOnLast() const { return iQuitOnLast; }
    void SetQuitOnLast(bool v) { iQuitOnLast = v; }
    bool ForceAscii() const { return iForceAscii; }
    void SetForceAscii(bool v) { iForceAscii = v; }
    bool FollowLinks() const { return iFollowLinks; }
    void SetFollowLinks(bool v) { iFollowLinks = v; }
    bool LocalLinks() const { return iLocalLinks; }
    void SetLocalLinks(bool v) { iLocalLinks = v; }
    bool OfflineBrws() const { return iOfflineBrws; }
    void SetOfflineBrws(bool v) { iOfflineBrws = v; }
    bool BeepWhenDone() const { return iBeepWhenDone; }
    void SetBeepWhenDone(bool v) { iBeepWhenDone = v; }
    bool CopyConf() const { return iCopyConf; }
    void SetCopyConf(bool v) { iCopyConf = v; }
    bool CFU() const { return iCFU; }
    void SetCFU(bool v) { iCFU = v; }
    bool PresDate() const { return iPresDate; }
    void SetPresDate(bool v) { iPresDate = v; }
    bool DefPerm() const { return iDefPerm; }
    void SetDefPerm(bool v) { iDefPerm = v; }
    bool OptTextFiles() const { return iOptTextFiles; }
    void SetOptTextFiles(bool v) { iOptTextFiles = v; }
    bool CacheLimit() const { return iCacheLimit; }
    void SetCacheLimit(bool v) { iCacheLimit = v; }
    // Kept as stored; the overwrite sheet's "apply to all" no longer starts from it (it is the batch's).
    bool QOWCheck() const { return iQOWCheck; }
    void SetQOWCheck(bool v) { iQOWCheck = v; }
    bool AltSound() const { return iAltSound; }
    void SetAltSound(bool v) { iAltSound = v; }
    bool AutoMacB() const { return iAutoMacB; }
    bool DSStore() const { return iDSStore; }
    void SetDSStore(bool v) { iDSStore = v; }
    std::int32_t LineEnd() const { return iLineEnd; }
    void SetLineEnd(std::int32_t v) { iLineEnd = v; }
    // The smallest segment of a segmented download, in bytes.
    std::int64_t MinSegmentSize() const { return iMinSegmentSize; }
    void SetMinSegmentSize(std::int64_t bytes) { iMinSegmentSize = bytes; }
    std::int32_t DblClickRFile() const { return iDblClickRFile; }
    void SetDblClickRFile(std::int32_t v) { iDblClickRFile = v; }
    std::int32_t ConnMode() const { return iConnMode; }
    void SetConnMode(std::int32_t v) { iConnMode = v; }
    std::uint32_t TxtCre() const { return iTxtCre; }
    void SetTxtCre(std::uint32_t v) { iTxtCre = v; }
    std::uint32_t TxtTyp() const { return iTxtTyp; }
    void SetTxtTyp(std::uint32_t v) { iTxtTyp = v; }
    // File-name patterns transferred as text; copied under a lock because
    // engine threads read it.
    plat::UString AsText() const;
    void SetAsText(const plat::UString& v);
    // Patterns of downloaded files that get the default action.
    plat::UString DefActionFor() const;
    void SetDefActionFor(const plat::UString& v);
    // The anonymous log-in password, in clear. False (nothing changed) for a
    // password too long to be stored scrambled.
    plat::UString AnonPass() const;
    bool SetAnonPass(const plat::UString& v);
    void GetProxy(plat::UString* host, plat::UString* user, plat::UString* pass,
                  std::int32_t* method) const;
    void SetProxy(const plat::UString& host, const plat::UString& user,
                  const plat::UString& pass, std::int32_t method);

    // --- Download folder, editors, sounds ---
    // The stored download folder when it exists; otherwise the home folder's
    // "Downloads", else the desktop folder, which then becomes the stored
    // folder; empty when none is found.
    plat::UString DefDownPath();
    void SetDefDownPath(const plat::UString& v) { iDefDownPath = v; }
    const plat::UString& Editor() const { return iEditor; }
    void SetEditor(const plat::UString& v) { Assign(iEditor, v, kRefreshFullPath); }
    const plat::UString& Editor2() const { return iEditor2; }
    void SetEditor2(const plat::UString& v) { Assign(iEditor2, v, kRefreshFullPath); }
    // The stored extension without a leading "*.".
    plat::UString CssExt() const;
    void SetCssExt(const plat::UString& v) { iCssExt = v; }
    const plat::UString& Sound() const { return iSound; }
    void SetSound(const plat::UString& v) { iSound = v; }
    // The ring tone chosen under "ringToneName" in the "RingTone" folder of
    // the program's data folder, else of the resources, when such a file exists.
    static std::optional<std::string> RingToneName(const plat::UserDefaults& store);
    // What sounds when the queue goes idle: nothing without "BeepWhenDone", the
    // chosen ring tone when "ringTone" is 2 and its file is there, else "" (the beep).
    static std::optional<std::string> QueueEndSound(bool beepWhenDone, const plat::UserDefaults& store);

    // --- Windows, queue, address book ---
    bool V3Started() const { return iV3Started; }
    bool MacNewsAdded() const { return iMacNewsAdded; }
    bool ABAdvanced() const { return iABAdvanced; }
    void SetABAdvanced(bool v) { iABAdvanced = v; }
    bool SortAB() const { return iSortAB; }
    void SetSortAB(bool v) { iSortAB = v; }
    bool ABCDOpen() const { return iABCDOpen; }
    void SetABCDOpen(bool v) { iABCDOpen = v; }
    bool FavorPrefStatic() const { return iFavorPrefStatic; }
    void SetFavorPrefStatic(bool v) { iFavorPrefStatic = v; }
    bool DontShowCtCDesc() const { return iDontShowCtCDesc; }
    void SetDontShowCtCDesc(bool v) { iDontShowCtCDesc = v; }
    bool TMAuto() const { return iTMAuto; }
    void SetTMAuto(bool v) { iTMAuto = v; }
    bool TMCron() const { return iTMCron; }
    void SetTMCron(bool v) { iTMCron = v; }
    bool TMSOT() const { return iTMSOT; }
    void SetTMSOT(bool v) { iTMSOT = v; }
    bool TMUploadAgain() const { return iTMUploadAgain; }
    void SetTMUploadAgain(bool v) { iTMUploadAgain = v; }
    const plat::UString& TMUploadPath() const { return iTMUploadPath; }
    void SetTMUploadPath(const plat::UString& v) { iTMUploadPath = v; }
    bool SideBarDisc() const { return iSideBarDisc; }
    void SetSideBarDisc(bool v) { iSideBarDisc = v; }
    bool SideBarFavor() const { return iSideBarFavor; }
    void SetSideBarFavor(bool v) { iSideBarFavor = v; }
    bool KwelFavor() const { return iKwelFavor; }
    void SetKwelFavor(bool v) { iKwelFavor = v; }
    bool PathTabName() const { return iPathTabName; }
    void SetPathTabName(bool v) { iPathTabName = v; }
    const plat::UString& LastSel() const { return iLastSel; }
    void SetLastSel(const plat::UString& v) { iLastSel = v; }
    const plat::UString& LastSelAB() const { return iLastSelAB; }
    void SetLastSelAB(const plat::UString& v) { iLastSelAB = v; }
    const plat::UString& ABDefItem() const { return iABDefItem; }
    void SetABDefItem(const plat::UString& v) { iABDefItem = v; }
    const plat::FSSpec* CurrDirSpecL() const { return &iCurrDirSpecL; }
    const plat::FSSpec* CurrDirSpecR() const { return &iCurrDirSpecR; }
    // A null spec stands for the root of all volumes.
    void SetCurrDirSpecL(const plat::FSSpec* spec) { iCurrDirSpecL = SpecOrDisksRoot(spec); }
    void SetCurrDirSpecR(const plat::FSSpec* spec) { iCurrDirSpecR = SpecOrDisksRoot(spec); }
    // Publish the address book (the top-level "pAB").
    bool PAB() const;

    // --- Folder synchronisation ---
    bool IgnoreDate() const { return iIgnoreDate; }
    void SetIgnoreDate(bool v) { iIgnoreDate = v; }
    bool SubDirs() const { return iSubDirs; }
    void SetSubDirs(bool v) { iSubDirs = v; }
    bool FullSynchro() const { return iFullSynchro; }
    void SetFullSynchro(bool v) { iFullSynchro = v; }
    std::int32_t SynchroType() const { return iSynchroType; }
    void SetSynchroType(std::int32_t v) { iSynchroType = v; }
    // Each of the four values, or 1 for a value outside 0..2.
    void SynchroCombosSL(std::int32_t* combo1, std::int32_t* combo2,
                         std::int32_t* combo3, std::int32_t* combo4) const;
    void SynchroCombosSR(std::int32_t* combo1, std::int32_t* combo2,
                         std::int32_t* combo3, std::int32_t* combo4) const;
    void SynchroCombosM(std::int32_t* combo1, std::int32_t* combo2,
                        std::int32_t* combo3, std::int32_t* combo4) const;
    void SetSynchroCombosSL(std::int32_t combo1, std::int32_t combo2,
                            std::int32_t combo3, std::int32_t combo4);
    void SetSynchroCombosSR(std::int32_t combo1, std::int32_t combo2,
                            std::int32_t combo3, std::int32_t combo4);
    void SetSynchroCombosM(std::int32_t combo1, std::int32_t combo2,
                           std::int32_t combo3, std::int32_t combo4);

    // --- File sharing and the published address book (read, never saved) ---
    const plat::UString& CtCIP() const { return iIP; }
    void SetCtCIP(const plat::UString& v) { iIP = v; }
    const plat::UString& CtCHomeDir() const { return iHomeDir; }
    void SetCtCHomeDir(const plat::UString& v) { iHomeDir = v; }
    bool CtCSsl() const { return iSsl; }
    void SetCtCSsl(bool v) { iSsl = v; }
    bool CtCChroot() const { return iChroot; }
    void SetCtCChroot(bool v) { iChroot = v; }
    const plat::UString& CtCUser() const { return iCtCUser; }
    void SetCtCUser(const plat::UString& v) { iCtCUser = v; }
    const plat::UString& CtCPass() const { return iCtCPass; }
    void SetCtCPass(const plat::UString& v) { iCtCPass = v; }
    std::int32_t CtCPort() const { return iCtCPort; }
    void SetCtCPort(std::int32_t v) { iCtCPort = v; }
    std::int32_t PABPort() const { return iPABPort; }
    void SetPABPort(std::int32_t v) { iPABPort = v; }
    std::int32_t CtC1Port() const { return iCtC1Port; }
    void SetCtC1Port(std::int32_t v) { iCtC1Port = v; }

    // --- Number format and localized texts ---
    char DecSep() const { return iDecSep; }
    char ThSep() const { return i1000Sep; }
    const plat::UString& SecShrt() const { return iSecShrt; }
    void SetSecShrt(const plat::UString& v) { iSecShrt = v; }
    const plat::UString& LeftStr() const { return iLeftStr; }
    void SetLeftStr(const plat::UString& v) { iLeftStr = v; }
    const plat::UString& LinkingStr() const { return iLinkingStr; }

private:
    struct FactoryTag {};
    explicit NPrefs(FactoryTag);

    // Stores a value, raising the refresh flags when it differs from the old one.
    template <class T>
    void Assign(T& field, const T& value, std::int32_t refreshFlags) {
        if (!(field == value)) iRefresh |= refreshFlags;
        field = value;
    }
    static plat::FSSpec SpecOrDisksRoot(const plat::FSSpec* spec);

    // Load steps; see NPrefs.cpp.
    void Load(const plat::Dictionary& prefs, const plat::Dictionary& mainWnd,
              const plat::Dictionary& synchro, const plat::Dictionary& srvListOpt);
    void LoadKeyTable(const plat::Dictionary& prefs);
    void LoadCompanions(const plat::Dictionary& mainWnd, const plat::Dictionary& synchro,
                        const plat::Dictionary& srvListOpt);
    void LoadNumberFormat();
    void LoadLocalizedTexts();
    static void SetByteCharFromLocalizedText();
    void ResolveFolders();
    void SaveKeyTable(plat::Dictionary& prefs) const;

    plat::UserDefaults* iStore = nullptr;  // null for the factory values
    mutable std::mutex iTextLock;          // guards iAsText, iDefActionFor, iAnonPass

    // Fields in the order of the stored preferences' documentation.
    bool iV3Started = false;
    bool iAutoClose = false;
    bool iFullSynchro = false;
    bool iTMUploadAgain = false;
    bool iDownDefFolder = false;
    std::int32_t iStartWith = 0;
    std::int64_t iMinSegmentSize = 0;  // bytes; wide enough for any stored unit count
    std::int32_t iConnMode = 0;
    std::int32_t iMaxNumOfAutoTransfer = 0;
    std::int32_t iSplitLeftView = 0;
    std::int32_t iPABPort = 0;
    std::int32_t iCtCPort = 0;
    std::int32_t iCtC1Port = 0;
    bool iShowAlias = false;
    bool iShowPer = false;
    bool iShowHidden = false;
    bool iFolderFirst = false;
    bool iCaseComp = false;
    bool iIgnoreDate = false;
    bool iSubDirs = false;
    bool iBeepWhenDone = false;
    bool iQuitOnLast = false;
    bool iMoveToTrash = false;
    bool iCopyConf = false;
    bool iFollowLinks = false;
    bool iLocalLinks = false;
    bool iShowQuick = false;
    bool iCol2 = false;
    bool iCol3 = false;
    bool iCol3Date = false;
    bool iCol3Time = false;
    bool iSeconds = false;
    bool iCol4 = false;
    bool iCol5 = false;
    bool iShowFullPath = false;
    bool iCFU = false;
    bool iABAdvanced = false;
    bool iSortAB = false;
    bool iABCDOpen = false;
    bool iFavorPrefStatic = false;
    bool iMakeDefAct = false;
    bool iRemoveDoneFromTM = false;
    bool iTMSOT = false;
    bool iTMAuto = false;
    bool iTMCron = false;
    plat::UString iLBrwsFontName;
    plat::UString iRBrwsFontName;
    plat::UString iLastSel;
    plat::UString iTMUploadPath;
    plat::UString iTMUploadServer;  // URL text; empty for none
    float iLBrwsFontSize = 0;
    float iRBrwsFontSize = 0;
    plat::FSSpec iCurrDirSpecL{0, ""};
    plat::FSSpec iCurrDirSpecR{0, ""};
    std::int32_t iDblClickFile = 0;
    std::int32_t iDblClickRFile = 0;
    CalibratedColor iLocalTColor;
    CalibratedColor iLocalBColor;
    CalibratedColor iRemoteTColor;
    CalibratedColor iRemoteBColor;
    CalibratedColor iHiddenColor;
    CalibratedColor iLinkColor;
    CalibratedColor iZipColor;
    CalibratedColor iPackedColor;
    char iDecSep = '.';
    char i1000Sep = ' ';
    plat::UString iAsText;
    plat::UString iSecShrt;
    plat::UString iLeftStr;
    plat::UString iAnonPass;
    plat::UString iEditor;
    plat::UString iEditor2;
    plat::UString iCssExt;
    plat::UString iDefActionFor;
    plat::UString iABDefItem;
    plat::UString iDefDownPath;
    plat::UString iLinkingStr;
    plat::UString iPxHost;
    plat::UString iPxUser;
    plat::UString iPxPass;
    std::int32_t iPxMethod = 0;
    std::int32_t iSynchroCombo1SL = 0, iSynchroCombo2SL = 0, iSynchroCombo3SL = 0, iSynchroCombo4SL = 0;
    std::int32_t iSynchroCombo1SR = 0, iSynchroCombo2SR = 0, iSynchroCombo3SR = 0, iSynchroCombo4SR = 0;
    std::int32_t iSynchroCombo1M = 0, iSynchroCombo2M = 0, iSynchroCombo3M = 0, iSynchroCombo4M = 0;
    std::int32_t iSynchroType = 0;
    std::int32_t iConnRetry = 0;
    std::int32_t iConnRetryDelay = 0;
    std::int32_t iLineEnd = 0;
    bool iPresDate = false;
    bool iDefPerm = false;
    bool iSetTxt = false;
    bool iOfflineBrws = false;
    bool iOptTextFiles = false;
    bool iCacheLimit = false;
    bool iResolveLinks = false;
    bool iEnableSD = false;
    bool iForceAscii = false;
    bool iQOWCheck = false;
    bool iAltSound = false;
    bool iAutoMacB = false;
    bool iSideBarDisc = false;
    bool iSideBarFavor = false;
    bool iDSStore = false;
    bool iKwelFavor = false;
    bool iPathTabName = false;
    bool iSegmentsInTM = false;
    bool iMacNewsAdded = false;
    bool iAlternating = false;
    bool iLeoSelect = false;
    std::uint32_t iTxtCre = 0;
    std::uint32_t iTxtTyp = 0;
    std::int32_t iToolSelect = 0;
    std::int32_t iOnStartup = 0;
    bool iSsl = false;
    bool iChroot = false;
    bool iCtCAllow = false;
    plat::UString iIP;
    plat::UString iHomeDir;
    plat::UString iCtCUser;
    plat::UString iCtCPass;
    plat::UString iLastSelAB;
    plat::UString iSound;
    bool iDontShowCtCDesc = false;
    std::int32_t iRefresh = 0;
    std::int32_t iLastTab = 0;

    friend struct NPrefsKeyTable;
};

// The one model of the program; null before the application makes it and
// after it is gone.
extern NPrefs* gPrefs;
