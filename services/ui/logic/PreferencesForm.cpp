/*
 * Moves the preferences between the model, the defaults store and a plain form of field values,
 * and holds the rules between the window's controls. PrefsFormFrom fills the form, RunOpeningRules
 * settles its date boxes, and EnablingOf says which controls are usable. ConfirmPrefsForm writes
 * the form back, while CancelPrefsForm leaves the stored settings alone. Number fields travel as
 * text, so they are parsed and mostly limited only on the way back. Five switches live in the
 * store and not in the model, and without a store they take fixed values.
 */
#include "services/ui/logic/PreferencesForm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <climits>

#include "platform/UserDefaults.h"
#include "seams/Scheduler.h"
#include "seams/UStringQt.h"
#include "services/NAppHelp.h"
#include "services/ui/logic/NumberField.h"

namespace prefsform {

using seams::ToQString;
using seams::ToUString;

// The first field repeats the row's index, and OpeningPane uses that index, so rows must stay in
// order and their count must match kPaneCount. A row without a last entry has nullptr there.
const std::array<SPrefsPane, kPaneCount> kPanes = {{
    {0, "PrMisc", "Misc", "general", "PrefsBro", nullptr},
    {1, "PrBrowser", "Browser", "browser", "PrefsMis", nullptr},
    {2, "PrFTP", "FTP", "ftppref", "PrefsFTP", "iConnRetry"},
    {3, "PrTrans", "Transfer", "transfer", "PrefsTrans", "iTxtCre"},
    {4, "PrActions", "Actions", "action", "PrefsTM", nullptr},
    {5, "EditMgr", "PrTM", "transmgr", "PrefsAct", "iDefActionFor"},
    {6, "PrNotif", "Notif", "prnotif", "PrefsFon", "iTMMaxFiles"},
}};

// A remembered tab outside the table opens the first pane: with seven panes, both -1 and 7 give 0.
int OpeningPane(int lastTab) { return lastTab < 0 || lastTab >= kPaneCount ? 0 : lastTab; }

// ---- Number fields

int TextIntValue(const QString& text) {
    // Reads the leading number and ignores what follows: "12ab" gives 12, while an empty text or
    // "abc" gives 0. It accepts more than the NumberField checks do, so a field shown red still
    // yields a value.
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace()) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        // Capped at one above INT_MAX, so that a long row of digits cannot overflow, yet
        // -2147483648 still comes out exactly. "99999999999" stops at 2147483648 and is returned
        // as INT_MAX; with a minus sign it is INT_MIN.
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

int ClampedFieldValue(const QString& text, int minimum, int maximum) {
    const int value = TextIntValue(text);
    return value < minimum ? minimum : value > maximum ? maximum : value;
}

// The division drops the remainder, so a size that is no whole number of units is shown, and later
// written back, rounded down.
QString SegmentSizeText(std::int64_t bytes) { return QString::number(bytes / NPrefs::kSegmentUnitBytes); }

std::int64_t SegmentSizeBytes(const QString& text) {
    // The count is widened to 64 bits before the shift, since a large number of units would
    // overflow an int. The unit's shift and its byte count must describe the same size for this to
    // undo SegmentSizeText.
    const int units = TextIntValue(text);
    // A negative size would make every file a segment's worth: none is kept.
    return units < 0 ? 0 : static_cast<std::int64_t>(units) << NPrefs::kSegmentUnitShift;
}

// Red marks text that is no clean number in range. It only colours the field; what gets stored is
// decided by the parsing in WritePrefsForm.
bool SegmentFieldRed(const QString& text) { return !NumberFieldAccepts(text, 0, kSegmentFieldMax); }
bool ParallelFieldRed(const QString& text) { return !NumberFieldAccepts(text, kParallelMin, kParallelMax); }

// Takes the bytes from the highest down and leaves out zeros, so 0x54455854 becomes "TEXT" and 0
// becomes an empty text.
QString FourCharText(std::uint32_t code) {
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((code >> shift) & 0xff);
        if (c != 0) text += QChar::fromLatin1(c);
    }
    return text;
}

// The inverse for codes of four characters. Longer text is cut and shorter text is padded with
// blanks on the right: "ab" gives 0x61622020.
std::uint32_t FourCharFromText(const QString& text) {
    const QByteArray latin = text.left(4).toLatin1();
    std::uint32_t code = 0;
    for (int i = 0; i < 4; ++i)
        code = (code << 8) | static_cast<unsigned char>(i < latin.size() ? latin[i] : ' ');
    return code;
}

// ---- Pop-ups

int LocalActionIndex(std::int32_t dblClickFile) { return dblClickFile > 0 ? dblClickFile - 1 : 0; }
// Stored values count from 1 and pop-up items from 0, so a stored 3 is item 2. A stored 0 or less
// shows as the first item and is written back as 1.
std::int32_t LocalActionValue(int index) { return index + 1; }

// Only 1 and 4 have items of their own. Any other value shows as "other", which RemoteActionValue
// writes as 2, so a stored 3 turns into 2 on confirm.
int RemoteActionIndex(std::int32_t dblClickRFile) {
    if (dblClickRFile == 1) return kRemoteActionDownload;
    if (dblClickRFile == 4) return kRemoteActionEdit;
    return kRemoteActionOther;
}

std::int32_t RemoteActionValue(int index) {
    if (index == kRemoteActionDownload) return 1;
    if (index == kRemoteActionEdit) return 4;
    return 2;
}

// ---- Filling and writing back

namespace {

// Without a store the switch reads as off.
bool TopLevelBool(const plat::UserDefaults* store, const char* key) {
    return store && NAppHelp::GetBoolFromPrefsOrSetDef(*store, key, false);
}

}  // namespace

// Every field set here needs its counterpart in WritePrefsForm or WriteBoundDefaults, else a
// confirmed change is lost. The form holds copies, so editing it does not touch the model.
SPrefsForm PrefsFormFrom(NPrefs& model, const plat::UserDefaults* store) {
    SPrefsForm f;
    f.folderFirst = model.FolderFirst();
    f.caseComp = model.CaseComp();
    f.showAlias = model.ShowAlias();
    f.showHidden = model.ShowHidden();
    f.quitOnLast = model.QuitOnLast();
    f.showQuick = model.ShowQuick();
    f.col2 = model.Col2();
    f.col3 = model.Col3();
    f.col3Date = model.Col3Date();
    f.col3Time = model.Col3Time();
    f.col5 = model.Col5();
    f.seconds = model.Seconds();
    f.kind = model.Col4();
    f.showFullPath = model.ShowFullPath();
    f.autoClose = model.AutoClose();
    f.dsStore = model.DSStore();
    f.followLinks = model.FollowLinks();
    f.localLinks = model.LocalLinks();
    f.alternating = model.Alternating();
    f.onStartup = model.OnStartup();
    f.sideBarDisc = model.SideBarDisc();
    f.sideBarFavor = model.SideBarFavor();
    f.kwelFavors = model.KwelFavor();
    f.leoSelect = model.LeoSelect();
    f.segmentsInTM = model.SegmentsInTM();
    const plat::UString css = model.CssExt();
    // An empty extension is shown as "css", and a confirm then stores that text even if the user
    // left the field alone.
    f.editCss = css.Empty() ? QStringLiteral("css") : ToQString(css);
    f.cfu = model.CFU();
    f.altSound = model.AltSound();
    f.startWith = model.StartWith();
    f.toolSelect = model.ToolSelect();
    // The model keeps a yes or no, the form the code of one of two choices; the write-back
    // compares with kDoubleDefFolder.
    f.doubleDef = model.DownDefFolder() ? kDoubleDefFolder : kDoubleDefAsk;
    f.lineEnd = model.LineEnd();
    // The server may be unset, so it is tested before it is read. Unset becomes the empty text,
    // the same data that FillUploadServers gives its "None" item.
    f.tmUploadServer = model.TMUploadServer() ? ToQString(*model.TMUploadServer()) : QString();
    f.tmUploadPath = ToQString(model.TMUploadPath());
    f.presDate = model.PresDate();
    f.defPerm = model.DefPerm();
    f.setTxt = model.SetTxt();
    f.optTextFiles = model.OptTextFiles();
    f.resolveLinks = model.ResolveLinks();
    f.asText = ToQString(model.AsText());
    f.txtCre = FourCharText(model.TxtCre());
    f.txtTyp = FourCharText(model.TxtTyp());
    f.segSize = SegmentSizeText(model.MinSegmentSize());
    f.connRetry = QString::number(model.ConnRetry());
    f.connRetryDelay = QString::number(model.ConnRetryDelay());
    f.cacheLimit = model.CacheLimit();
    f.offline = model.OfflineBrws();
    f.beep = model.BeepWhenDone();
    f.editor = ToQString(model.Editor());
    f.editor2 = ToQString(model.Editor2());
    f.defActionFor = ToQString(model.DefActionFor());
    f.makeDefAct = model.MakeDefAct();
    f.moveToTrash = model.MoveToTrash();
    f.locAct = LocalActionIndex(model.DblClickFile());
    f.remAct = RemoteActionIndex(model.DblClickRFile());
    f.tmDefDownFold = ToQString(model.DefDownPath());
    f.tmMaxFiles = QString::number(model.MaxNumOfAutoTransfer());
    f.tmRmvAfter = model.RemoveDoneFromTM();
    f.zipColor = model.ZipColor();
    f.packedColor = model.PackedColor();
    f.localColor = model.LocalBColor();
    f.remoteColor = model.RemoteBColor();
    f.linkColor = model.LinkColor();
    f.hiddenColor = model.HiddenColor();
    f.font1 = model.LBrwsFont();
    f.font2 = model.RBrwsFont();
    f.color1 = model.LocalTColor();
    f.color2 = model.RemoteTColor();
    f.sound = ToQString(model.Sound());
    // Sharing: the stored values, the switch always off.
    f.shIP = ToQString(model.CtCIP());
    f.shLogFold = ToQString(model.CtCHomeDir());
    f.shChroot = model.CtCChroot();
    f.shAllow = model.CtCAllow();
    f.ctcPort = QString::number(model.CtCPort());
    f.ctc1Port = QString::number(model.CtC1Port());
    f.pabPort = QString::number(model.PABPort());
    // The box is not stored itself: it is on when a user name is stored. User and password are
    // filled in only then, so a password kept without a user is not shown.
    f.shResUser = !model.CtCUser().Empty();
    f.shUser = f.shResUser ? ToQString(model.CtCUser()) : QString();
    f.shPass = f.shResUser ? ToQString(model.CtCPass()) : QString();
    f.historyLog = TopLevelBool(store, kHistoryLogKey);
    // The tutorial shows unless it was turned off.
    f.tutorial = !store || NAppHelp::GetBoolFromPrefsOrSetDef(*store, kShowDemoKey, true);
    f.closeAllLocked = TopLevelBool(store, kCloseAllLockedKey);
    f.publishAB = TopLevelBool(store, kPublishABKey);
    f.segmenting = TopLevelBool(store, kSegmentingKey);
    return f;
}

// Writes the whole form, changed or not. Values that the form shows in another shape are converted
// back here, and the switches of the store are left to WriteBoundDefaults.
void WritePrefsForm(const SPrefsForm& f, NPrefs& model) {
    model.SetFolderFirst(f.folderFirst);
    model.SetCaseComp(f.caseComp);
    model.SetShowAlias(f.showAlias);
    // One box for both: hidden items of the local folders and of the servers.
    model.SetShowHidden(f.showHidden);
    // PrefsFormFrom reads the box from ShowHidden alone, so after a confirm the two settings agree
    // even if they differed before.
    model.SetShowPer(f.showHidden);
    model.SetQuitOnLast(f.quitOnLast);
    model.SetShowQuick(f.showQuick);
    model.SetCol2(f.col2);
    model.SetCol3(f.col3);
    model.SetCol3Date(f.col3Date);
    model.SetCol3Time(f.col3Time);
    model.SetCol5(f.col5);
    model.SetSeconds(f.seconds);
    model.SetCol4(f.kind);
    model.SetShowFullPath(f.showFullPath);
    model.SetAutoClose(f.autoClose);
    model.SetDSStore(f.dsStore);
    model.SetFollowLinks(f.followLinks);
    model.SetLocalLinks(f.localLinks);
    model.SetAlternating(f.alternating);
    model.SetOnStartup(f.onStartup);
    model.SetSideBarDisc(f.sideBarDisc);
    model.SetSideBarFavor(f.sideBarFavor);
    model.SetKwelFavor(f.kwelFavors);
    model.SetLeoSelect(f.leoSelect);
    model.SetSegmentsInTM(f.segmentsInTM);
    // Sharing: only what the user may change; the switch stays as it reads.
    model.SetCtCIP(ToUString(f.shIP));
    model.SetCtCHomeDir(ToUString(f.shLogFold));
    model.SetCtCChroot(f.shChroot);
    model.SetCtCAllow(f.shAllow);
    model.SetCtCPort(TextIntValue(f.ctcPort));
    model.SetPABPort(TextIntValue(f.pabPort));
    model.SetCtC1Port(TextIntValue(f.ctc1Port));
    if (f.shResUser) {
        model.SetCtCUser(ToUString(f.shUser));
        model.SetCtCPass(ToUString(f.shPass));
    } else {
        // The empty user name is what makes PrefsFormFrom show the box as off next time.
        model.SetCtCUser(plat::UString());  // the password stays
    }
    model.SetCssExt(ToUString(f.editCss));
    model.SetCFU(f.cfu);
    model.SetAltSound(f.altSound);
    model.SetStartWith(f.startWith);
    model.SetToolSelect(f.toolSelect);
    model.SetDownDefFolder(f.doubleDef == kDoubleDefFolder);
    model.SetLineEnd(f.lineEnd);
    model.SetTMUploadServer(ToUString(f.tmUploadServer));
    model.SetTMUploadPath(ToUString(f.tmUploadPath));
    model.SetPresDate(f.presDate);
    model.SetDefPerm(f.defPerm);
    model.SetSetTxt(f.setTxt);
    model.SetOptTextFiles(f.optTextFiles);
    model.SetResolveLinks(f.resolveLinks);
    model.SetAsText(ToUString(f.asText));
    model.SetTxtCre(FourCharFromText(f.txtCre));
    model.SetTxtTyp(FourCharFromText(f.txtTyp));
    model.SetMinSegmentSize(SegmentSizeBytes(f.segSize));
    // Text that is no number reads as 0 and is then pulled into the range, so a bad entry does not
    // stop the confirm. Both retry fields share the same limits.
    model.SetConnRetry(ClampedFieldValue(f.connRetry, kRetryMin, kRetryMax));
    model.SetConnRetryDelay(ClampedFieldValue(f.connRetryDelay, kRetryMin, kRetryMax));
    model.SetCacheLimit(f.cacheLimit);
    model.SetOfflineBrws(f.offline);
    model.SetBeepWhenDone(f.beep);
    model.SetEditor(ToUString(f.editor));
    model.SetEditor2(ToUString(f.editor2));
    model.SetDefActionFor(ToUString(f.defActionFor));
    model.SetMakeDefAct(f.makeDefAct);
    model.SetMoveToTrash(f.moveToTrash);
    model.SetDblClickFile(LocalActionValue(f.locAct));
    model.SetDblClickRFile(RemoteActionValue(f.remAct));
    model.SetDefDownPath(ToUString(f.tmDefDownFold));
    // Uses the same limits as ParallelFieldRed, so a number the field accepts is stored unchanged
    // and one outside becomes the nearest limit.
    model.SetMaxNumOfAutoTransfer(ClampedFieldValue(f.tmMaxFiles, kParallelMin, kParallelMax));
    model.SetRemoveDoneFromTM(f.tmRmvAfter);
    model.SetZipColor(f.zipColor);
    model.SetPackedColor(f.packedColor);
    model.SetLocalBColor(f.localColor);
    model.SetRemoteBColor(f.remoteColor);
    model.SetLinkColor(f.linkColor);
    model.SetHiddenColor(f.hiddenColor);
    // The text colour goes in with the font, though PrefsFormFrom reads the two separately.
    model.SetLBrwsFont(f.font1.name, f.font1.size, f.color1);
    model.SetRBrwsFont(f.font2.name, f.font2.size, f.color2);
    model.SetSound(ToUString(f.sound));
}

void WriteBoundDefaults(const SPrefsForm& form, plat::UserDefaults& store) {
    store.Set(kHistoryLogKey, plat::Value(form.historyLog));
    store.Set(kShowDemoKey, plat::Value(form.tutorial));
    store.Set(kCloseAllLockedKey, plat::Value(form.closeAllLocked));
    store.Set(kPublishABKey, plat::Value(form.publishAB));
    store.Set(kSegmentingKey, plat::Value(form.segmenting));
}

// The refresh value is cleared before the writes and read after them, so what is returned belongs
// to this confirm and not to an earlier one. The store is optional; without it the five switches
// are not saved.
std::int32_t ConfirmPrefsForm(const SPrefsForm& form, NPrefs& model, plat::UserDefaults* store,
                              seams::Scheduler& scheduler, std::function<void()> saved) {
    model.SetRefresh(0);
    if (store) WriteBoundDefaults(form, *store);
    WritePrefsForm(form, model);
    // `saved` is run by the scheduler after the delay, so what it captures must still be alive
    // then.
    scheduler.after(std::chrono::milliseconds(kSavedDelayMillis), std::move(saved));
    return model.Refresh();
}

// Nothing was written while the form was edited, so there is nothing to undo; clearing the refresh
// value keeps an older one from being acted on.
std::int32_t CancelPrefsForm(NPrefs& model) {
    model.SetRefresh(0);
    return model.Refresh();
}

// ---- Ring tone

std::optional<QString> TakeRingTone(const QString& chosen, const QString& dataFolder, plat::UserDefaults& store) {
    const QFileInfo source(chosen);
    // Tested before anything is deleted, so a choice that is no file leaves the present tone in
    // place.
    if (!source.isFile() || dataFolder.isEmpty()) return std::nullopt;
    QDir folder(dataFolder + u'/' + QLatin1String(kRingToneFolder));
    // The folder is removed and made anew, so it holds one tone at a time. QFile::copy also
    // refuses to overwrite, so an old file of the same name would make it fail.
    if (folder.exists() && !folder.removeRecursively()) return std::nullopt;
    if (!QDir().mkpath(folder.path())) return std::nullopt;
    const QString name = source.fileName();
    if (!QFile::copy(source.absoluteFilePath(), folder.filePath(name))) return std::nullopt;
    // The keys are written last, so a failed copy does not change them. The name is stored without
    // its folder.
    store.Set(kRingToneKey, plat::Value(kRingToneCustom));
    store.Set(kRingToneNameKey, plat::Value(ToUString(name)));
    return name;
}

// ---- Rules between controls

SPrefsEnabling EnablingOf(const SPrefsForm& f) {
    SPrefsEnabling e;
    // With alternating rows on, the two background colours cannot be chosen.
    e.localColor = e.remoteColor = !f.alternating;
    e.linkColor = f.showAlias;
    e.hiddenColor = f.showHidden;
    e.sd1 = e.segSize = f.segmenting;
    e.defActionFor = f.makeDefAct;
    e.cacheLimit = f.offline;
    // The choice of what a double-click download does applies only while the remote action is
    // "other".
    e.doubleDef = f.remAct == kRemoteActionOther;
    e.shSetBtn = e.shIP = e.shLogFold = e.shChroot = e.shResUser = f.shAllow;
    // Needs both boxes: turning sharing off disables user and password even while the user box
    // stays ticked.
    e.shUser = e.shPass = f.shAllow && f.shResUser;
    // As when the window opens: the beep box's rule, then the other-sound box's.
    e.ringTone = RingToneEnabledAfter(kAltSoundBoxTag, f);
    return e;
}

// The result depends on which box was clicked last. With the beep on and the other sound off, a
// click on the beep box enables the ring tone, while a click on the other-sound box disables it.
bool RingToneEnabledAfter(int senderTag, const SPrefsForm& form) {
    return senderTag == kBeepBoxTag ? form.beep : form.altSound && form.beep;
}

// Keeps the boxes consistent after a click on one of the parts. Seconds cannot show without the
// time: ticking seconds ticks time, and unticking time unticks seconds. The column is then on
// exactly when a part is on, so unticking the last part turns it off.
SDateBoxes ShowTime(SDateBoxes boxes, int senderTag) {
    if (senderTag == kDateBoxSeconds && boxes.seconds) boxes.time = true;
    if (senderTag == kDateBoxTime && !boxes.time) boxes.seconds = false;
    boxes.column = boxes.date || boxes.time || boxes.seconds;
    return boxes;
}

// The other direction, for the column box: turning it on with no part chosen picks the date, and
// turning it off clears all three parts.
SDateBoxes ShowDateTime(SDateBoxes boxes) {
    if (boxes.column && !boxes.date && !boxes.time && !boxes.seconds) boxes.date = true;
    if (!boxes.column) boxes.date = boxes.time = boxes.seconds = false;
    return boxes;
}

// For the remote pop-up, tags 1 and 2 share one label and the rest take the other; for any other
// sender, only tag 0 differs.
const char* ActionLabelKey(int senderTag, int selectedTag) {
    if (senderTag == kRemoteActionTag) return selectedTag == 1 || selectedTag == 2 ? "Alt21" : "Alt20";
    return selectedTag == 0 ? "Alt10" : "Alt11";
}

// Brings stored values that contradict each other into line before the window shows them. No box
// was clicked, so the sender is 0. ShowTime runs first and derives the column from its parts, so
// the parts win: a stored column with no part comes out off, and a stored date without the column
// turns the column on.
void RunOpeningRules(SPrefsForm& f) {
    SDateBoxes boxes{f.col3, f.col3Date, f.col3Time, f.seconds};
    boxes = ShowTime(boxes, 0);
    boxes = ShowDateTime(boxes);
    f.col3 = boxes.column;
    f.col3Date = boxes.date;
    f.col3Time = boxes.time;
    f.seconds = boxes.seconds;
}

}  // namespace prefsform
