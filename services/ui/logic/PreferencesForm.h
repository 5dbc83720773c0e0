// The preferences window's decisions, without a widget: what each control
// shows of the preferences model, what it writes back on OK (with the
// limits of the number fields), which control enables which, and the panes.
// The window holds one SPrefsForm while it is open; the model changes only
// when it is closed with OK.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "services/NPrefs.h"

namespace plat {
class UserDefaults;
}
namespace seams {
class Scheduler;
}

namespace prefsform {

// Top-level defaults the window edits besides the model; written on OK only.
inline constexpr const char* kHistoryLogKey = "historyLog";
inline constexpr const char* kPublishABKey = "pAB";
inline constexpr const char* kSegmentingKey = "turboMode";
inline constexpr const char* kTransferTypeKey = "transferType";
// Its values: the transfer modes of the windows' transfers.
inline constexpr int kTransferTypeAutomatic = 1;
inline constexpr int kTransferTypeBinary = 2;
inline constexpr int kTransferTypeText = 3;
inline constexpr const char* kShowDemoKey = "showDemo";
inline constexpr const char* kCloseAllLockedKey = "closeAllLocked";
inline constexpr const char* kRingToneKey = "ringTone";
inline constexpr const char* kRingToneNameKey = "ringToneName";

// The window's own limits.
inline constexpr int kSegmentFieldMax = 9999;  // in 512 KiB units, while typing
inline constexpr int kRetryMin = 0;
inline constexpr int kRetryMax = 999;
inline constexpr int kParallelMin = 1;
inline constexpr int kParallelMax = 99;
// PreferencesSaved runs this long after OK.
inline constexpr int kSavedDelayMillis = 500;

// Tags of the date boxes that the time rules test.
enum EDateBox { kDateBoxDate = 1, kDateBoxTime = 2, kDateBoxSeconds = 3 };
// Tags of the two double-click pop-ups.
inline constexpr int kLocalActionTag = 21;
inline constexpr int kRemoteActionTag = 22;
// Indexes of the remote double-click pop-up.
inline constexpr int kRemoteActionDownload = 0;
inline constexpr int kRemoteActionEdit = 1;
inline constexpr int kRemoteActionOther = 2;
// Cells of the download-folder choice.
inline constexpr int kDoubleDefFolder = 1;
inline constexpr int kDoubleDefAsk = 2;

struct SPrefsForm {
    // Browser pane
    bool folderFirst = false, caseComp = false, showAlias = false, showHidden = false;
    bool showFullPath = false, alternating = false, offline = false, cacheLimit = false;
    bool col2 = false, col3 = false, col3Date = false, col3Time = false, seconds = false;
    bool kind = false, col5 = false;
    CalibratedColor localColor, remoteColor, linkColor, hiddenColor, zipColor, packedColor;
    // General pane
    bool quitOnLast = false, showQuick = false, cfu = false, tutorial = false;
    bool sideBarDisc = false, sideBarFavor = false, kwelFavors = false, leoSelect = false;
    int onStartup = 0, startWith = 0, toolSelect = 0;
    bool historyLog = false, publishAB = false;  // top-level defaults
    bool closeAllLocked = false;                   // top-level too, as is `tutorial` ("showDemo")
    // FTP pane
    QString connRetry, connRetryDelay;
    bool resolveLinks = false, followLinks = false, localLinks = false, defPerm = false, presDate = false;
    // Transfer pane
    QString txtCre, txtTyp, asText, segSize;
    bool setTxt = false, optTextFiles = false, dsStore = false, segmentsInTM = false, segmenting = false;
    int lineEnd = 0;
    // Actions pane
    BrowserFont font1, font2;
    CalibratedColor color1, color2;
    int locAct = 0, remAct = 0, doubleDef = 0;
    // Editors pane
    QString editor, editor2, editCss, defActionFor;
    bool makeDefAct = false, moveToTrash = false;
    // Queue and notices pane
    QString tmMaxFiles, tmDefDownFold, tmUploadServer, tmUploadPath, sound;
    bool tmRmvAfter = false, beep = false, altSound = false, autoClose = false;
    // Sharing (stays off: the program runs no file server)
    QString shIP, shLogFold, shUser, shPass, ctcPort, ctc1Port, pabPort;
    bool shChroot = false, shResUser = false, shAllow = false;

    bool operator==(const SPrefsForm&) const = default;
};

// What opening the window shows. `store` gives the top-level defaults
// (none: they read off).
SPrefsForm PrefsFormFrom(NPrefs& model, const plat::UserDefaults* store);
// Writes every control back through the model's setters, in the order the
// window's table gives, with the limits applied.
void WritePrefsForm(const SPrefsForm& form, NPrefs& model);
// The top-level defaults of the form.
void WriteBoundDefaults(const SPrefsForm& form, plat::UserDefaults& store);

// OK: the refresh flags cleared, the form written, the top-level defaults
// saved and `saved` scheduled 0.5 s later. Gives the flags for the windows.
std::int32_t ConfirmPrefsForm(const SPrefsForm& form, NPrefs& model, plat::UserDefaults* store,
                              seams::Scheduler& scheduler, std::function<void()> saved);
// Cancel: nothing written; the flags cleared and given (0).
std::int32_t CancelPrefsForm(NPrefs& model);

// --- Number fields ---
// The integer a text starts with (blanks, a sign, digits), 0 when none;
// beyond int's range it stops at the nearer end.
int TextIntValue(const QString& text);
int ClampedFieldValue(const QString& text, int minimum, int maximum);
QString SegmentSizeText(std::int64_t bytes);
// Whole 512 KiB units; a negative count writes 0.
std::int64_t SegmentSizeBytes(const QString& text);
// Whether a field shows its text on red while typing.
bool SegmentFieldRed(const QString& text);
bool ParallelFieldRed(const QString& text);
// A four-character code as text and back (blank-padded, Latin-1).
QString FourCharText(std::uint32_t code);
std::uint32_t FourCharFromText(const QString& text);

// --- Pop-ups ---
int LocalActionIndex(std::int32_t dblClickFile);
std::int32_t LocalActionValue(int index);
int RemoteActionIndex(std::int32_t dblClickRFile);
std::int32_t RemoteActionValue(int index);

// --- Rules between controls ---
struct SPrefsEnabling {
    bool localColor = true, remoteColor = true, linkColor = true, hiddenColor = true;
    bool segSize = true, sd1 = true, defActionFor = true, cacheLimit = true, doubleDef = true;
    bool shSetBtn = false, shIP = false, shLogFold = false, shChroot = false, shResUser = false;
    bool shUser = false, shPass = false, ringTone = true;
    bool operator==(const SPrefsEnabling&) const = default;
};
SPrefsEnabling EnablingOf(const SPrefsForm& form);

// Tags of the two sound boxes the ring-tone rule tests.
inline constexpr int kBeepBoxTag = 0;
inline constexpr int kAltSoundBoxTag = 2;
// The ring-tone pop-up after a sound box changed: the beep box enables it
// while it is on, the other-sound box while it and the beep box are on.
bool RingToneEnabledAfter(int senderTag, const SPrefsForm& form);

// The date column's boxes as the time rules see them.
struct SDateBoxes {
    bool column = false, date = false, time = false, seconds = false;
    bool operator==(const SDateBoxes&) const = default;
};
// A date box (or none: 0) changed.
SDateBoxes ShowTime(SDateBoxes boxes, int senderTag);
// The date column box changed.
SDateBoxes ShowDateTime(SDateBoxes boxes);
// The localized key of the label beside a double-click pop-up.
const char* ActionLabelKey(int senderTag, int selectedTag);
// Runs the rules in the order the window runs them when it opens.
void RunOpeningRules(SPrefsForm& form);

// --- Ring tone ---
// Tags of the ring-tone pop-up's items.
inline constexpr int kRingToneOther = 0;
inline constexpr int kRingToneStandard = 1;
inline constexpr int kRingToneCustom = 2;
inline constexpr const char* kRingToneFolder = "RingTone";
// Copies the chosen file as the one custom ring tone into `dataFolder`'s
// "RingTone" folder (made anew, so an older tone goes) and stores
// "ringTone" 2 and "ringToneName": the file's name, or nothing when the copy
// failed (the stored choice then stays as it was).
std::optional<QString> TakeRingTone(const QString& chosen, const QString& dataFolder, plat::UserDefaults& store);

// --- Panes ---
struct SPrefsPane {
    int number;
    const char* titleKey;  // window title and tool tip
    const char* labelKey;
    const char* image;
    const char* identifier;
    const char* firstResponder;  // object name of the control, or null
};
inline constexpr int kPaneCount = 7;
extern const std::array<SPrefsPane, kPaneCount> kPanes;
inline constexpr const char* kToolbarIdentifier = "xftpprefstool";
// The pane to show on opening: the one shown last, 0 when out of range.
int OpeningPane(int lastTab);

}  // namespace prefsform
