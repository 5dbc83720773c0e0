/*
 * Builds and fills an information panel for one local item, one server item or a selection of
 * several. The constructor creates the controls for all three cases, then a static factory fills
 * them and hides the rows, buttons and tabs that do not apply. A local size count runs in a
 * counter object that a timer polls; a server's count arrives as text in SizeReady, and both end
 * in ShowCounts. A panel for a server must be attached to its pane before it is filled, because
 * filling reads the pane. When the pane goes, the panel drops its pointer to it, and Forget ends
 * timers and workers before the panel is deleted.
 */
#include "tools/ui/NGetInfo.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QShortcut>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QProgressBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStorageInfo>
#include <QThreadPool>
#include <QToolBar>
#include <QVBoxLayout>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "controls/NDnDView.h"
#include "core/ProtocolFacts.h"
#include "engine/FtpClient.h"
#include "seams/Strings.h"
#include "services/NAppHelp.h"
#include "tools/InfoTexts.h"
#include "tools/ui/NPermService.h"
#include "tools/ui/PreviewContent.h"
#include "transfer/local/LocalAttrSetter.h"
#include "transfer/local/LocalCounter.h"
#include "browser/ToolCommands.h"

namespace {

// One tab of the toolbar: the object name of its action, and the key its label is looked up by.
struct STab {
    const char* name;
    const char* labelKey;
};
// The position in this table is the tab's tag. It indexes fTabs and the stacked pages alike, so
// Build and BuildPreview must add the pages in this same order.
constexpr STab kTabs[] = {
    {"GIGen", "GIGeneral"}, {"GIOwn", "GIOwnership"}, {"GIPer", "GIPermissions"}, {"GIIco", "GIPreview"}};
// Protocol codes below this one (FTP, SFTP, FTP with TLS) have Unix permissions to change.
constexpr int kFirstProtocolWithoutPermissions = 3;
constexpr int kPanelWidth = 480;

// Walks the system's account list from its start. getpwent hands back storage that it reuses, so
// each name is copied before the next call. The names keep the order of the list and are not
// sorted.
std::vector<std::string> AllUserNames() {
    std::vector<std::string> names;
    setpwent();
    while (const passwd* entry = getpwent()) names.emplace_back(entry->pw_name);
    endpwent();
    return names;
}

// The same walk over the groups, with the same need to copy each name at once.
std::vector<std::string> AllGroupNames() {
    std::vector<std::string> names;
    setgrent();
    while (const group* entry = getgrent()) names.emplace_back(entry->gr_name);
    endgrent();
    return names;
}

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

// An invalid date gives an empty text, so the field stays blank.
QString LongDate(const QDateTime& when) {
    return when.isValid() ? QLocale().toString(when, QLocale::LongFormat) : QString();
}

// The kind of a local item as the desktop names it.
QString LocalKind(const std::string& path, bool folder) {
    static const QMimeDatabase database;
    // A folder's type is looked up by its fixed name, which needs no look at the disk; a file's
    // type may depend on its contents as well as its name.
    const QMimeType type = folder ? database.mimeTypeForName(QStringLiteral("inode/directory"))
                                  : database.mimeTypeForFile(Utf8(path));
    return type.comment();
}

}  // namespace

// Closing the panel also deletes it, so a pointer kept elsewhere must be a guarded one. Build runs
// here, before a factory fills the fields, so the fill methods can rely on all controls being
// there.
NGetInfo::NGetInfo(Services services, QWidget* parent) : QWidget(parent, Qt::Tool), fServices(services) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("getInfoPanel"));
    Build();
    // Escape closes the panel, as the window's close box does.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

// After a normal close, closeEvent has already called Forget, so Forget has to bear a second call.
// The pane is told only while it is still known: CloseGetInfo clears fBrowser, and then nothing is
// unregistered.
NGetInfo::~NGetInfo() {
    Forget();
    if (fBrowser) fBrowser->UnregisterForGetInfo(*this);
}

// Has to run before FillRemote or FillSelection, which read fBrowser and fRemote to decide what to
// show.
void NGetInfo::Attach(browser::NFileBrowser& pane, browser::ToolCommands& layer) {
    fBrowser = &pane;
    fLayer = &layer;
    fRemote = true;
    pane.RegisterForGetInfo(*this);
}

void NGetInfo::Forget() {
    // The timers' callbacks hold a bare pointer to this panel, so none may fire after it is gone.
    // Each id is reset once cancelled, which lets this method run again without cancelling an old
    // id twice.
    for (seams::Scheduler::TimerId* timer : {&fCountTimer, &fAttrTimer, &fSetOkTimer, &fRereadTimer, &fLockTimer}) {
        fServices.scheduler.cancel(*timer);
        *timer = seams::Scheduler::kNoTimer;
    }
    // A worker still running stops; the shared pointer keeps it alive until its body ends.
    if (fCounter) fCounter->StopThread();
    if (fSetter) fSetter->StopThread();
    if (fLayer) fLayer->ForgetRequester(this);
}

// A range of 0 to 0 makes Qt draw a moving bar without a percentage, which suits work of unknown
// length. The idle range of 0 to 1 stops that movement, and the bar is hidden.
void NGetInfo::ShowBusy(QProgressBar* indicator, bool busy) {
    indicator->setRange(0, busy ? 0 : 1);
    indicator->setVisible(busy);
}

QString NGetInfo::Text(const char* key) const { return fServices.strings.Localized(key); }

// Puts the parameter in place of the first "%@", which is two characters long. With the parameter
// 3, "%@ x" becomes "3 x"; a text without the mark comes back unchanged.
QString NGetInfo::Fill(const char* key, const QString& parameter) const {
    QString text = Text(key);
    const qsizetype at = text.indexOf(QLatin1String("%@"));
    if (at >= 0) text.replace(at, 2, parameter);
    return text;
}

// Adds a row with a selectable value. The object name given here is what ShownText later finds the
// field by.
QLabel* NGetInfo::AddField(QFormLayout* form, const char* labelKey, const char* name) {
    auto* field = new QLabel(form->parentWidget());
    field->setObjectName(QString::fromLatin1(name));
    field->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(Text(labelKey), field);
    return field;
}

// Creates the controls for local, server and multiple items together; the fill methods then hide
// what their case does not use.
void NGetInfo::Build() {
    // The whole content is the drop view, so an item dropped anywhere on it is taken.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    fDropView = new NDnDView(this);
    fDropView->setObjectName(QStringLiteral("getInfoDropView"));
    outer->addWidget(fDropView);
    auto* column = new QVBoxLayout(fDropView);
    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("zovaGItool"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    column->addWidget(toolbar);
    fPages = new QStackedWidget(this);
    for (int tag = 0; tag < int(std::size(kTabs)); ++tag) {
        // The tag is captured by value, so each action keeps its own number after the loop has
        // moved on.
        QAction* tab = toolbar->addAction(Text(kTabs[tag].labelKey), this, [this, tag] { ShowTab(tag); });
        tab->setObjectName(QString::fromLatin1(kTabs[tag].name));
        tab->setCheckable(true);
        fTabs.push_back(tab);
    }

    // General
    auto* general = new QWidget(fPages);
    auto* generalColumn = new QVBoxLayout(general);
    auto* head = new QHBoxLayout;
    fIcon = new QLabel(general);
    fIcon->setObjectName(QStringLiteral("iSmallIcon"));
    fIcon->setFixedSize(kIconSize, kIconSize);
    fName = new QLabel(general);
    fName->setObjectName(QStringLiteral("iName"));
    QFont bold = fName->font();
    bold.setBold(true);
    fName->setFont(bold);
    fName->setWordWrap(true);
    head->addWidget(fIcon);
    head->addWidget(fName, 1);
    generalColumn->addLayout(head);
    fGeneral = new QFormLayout;
    fGeneral->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    // The form must be in the page's layout before the first AddField, which takes the new label's
    // parent from the form. Until then parentWidget() would be null.
    generalColumn->addLayout(fGeneral);
    fKind = AddField(fGeneral, "GIKind", "iKind");
    fSize1 = AddField(fGeneral, "GISize", "iSize1");
    fSize2 = AddField(fGeneral, "GIContains", "iSize2");
    fSize3 = AddField(fGeneral, "GIOnDisk", "iSize3");
    fPathField = AddField(fGeneral, "GIWhere", "iPath");
    fOriginal = AddField(fGeneral, "Original", "iOriginal");
    fCapacity = AddField(fGeneral, "GICapacity", "iCapacity");
    fFreeSpace = AddField(fGeneral, "GIFree", "iFreeSpace");
    fCreated = AddField(fGeneral, "GICreated", "iCreated");
    fModified = AddField(fGeneral, "GIModified", "iModified");
    BuildLockAndCodes(general);
    auto* calcRow = new QHBoxLayout;
    fCalcBtn = new QPushButton(Text("BtnCalcSize"), general);
    fCalcBtn->setObjectName(QStringLiteral("iCalcBtn"));
    fCalcProg = new QProgressBar(general);
    ShowBusy(fCalcProg, false);
    fCalcProg->setTextVisible(false);
    fCalcProg->setMaximumWidth(80);
    calcRow->addWidget(fCalcBtn);
    calcRow->addWidget(fCalcProg);
    calcRow->addStretch(1);
    generalColumn->addLayout(calcRow);
    generalColumn->addStretch(1);
    connect(fCalcBtn, &QPushButton::clicked, this, &NGetInfo::CalcSize);
    fPages->addWidget(general);

    // Ownership
    auto* ownership = new QWidget(fPages);
    auto* ownForm = new QFormLayout(ownership);
    // The page holds two sets of controls: pop-ups of known names for local items, and text fields
    // with a Set button for a server's, whose names cannot be listed here. The fill methods hide
    // the set that does not apply.
    fOwnerPop = new QComboBox(ownership);
    fOwnerPop->setObjectName(QStringLiteral("iOwner"));
    fGroupPop = new QComboBox(ownership);
    fGroupPop->setObjectName(QStringLiteral("iGroup"));
    fOwnerR = new QLineEdit(ownership);
    fOwnerR->setObjectName(QStringLiteral("iOwnerR"));
    fGroupR = new QLineEdit(ownership);
    fGroupR->setObjectName(QStringLiteral("iGroupR"));
    fSetBtn1 = new QPushButton(Text("BtnAttrSet"), ownership);
    fSetBtn1->setObjectName(QStringLiteral("iSetBtn1"));
    ownForm->addRow(Text("GIOwner"), fOwnerPop);
    ownForm->addRow(Text("GIGroup"), fGroupPop);
    ownForm->addRow(Text("GIOwner"), fOwnerR);
    ownForm->addRow(Text("GIGroup"), fGroupR);
    ownForm->addRow(QString(), fSetBtn1);
    // The signal activated comes from a choice by the user and not from adding items in code, so
    // filling the lists does not start a change. The number tells SetOwnerGroup which control
    // asked: 1 the owner list, 2 the group list, 0 the Set button.
    connect(fOwnerPop, &QComboBox::activated, this, [this] { SetOwnerGroup(1); });
    connect(fGroupPop, &QComboBox::activated, this, [this] { SetOwnerGroup(2); });
    connect(fSetBtn1, &QPushButton::clicked, this, [this] { SetOwnerGroup(0); });
    fPages->addWidget(ownership);

    // Permissions
    auto* permissions = new QWidget(fPages);
    auto* permColumn = new QVBoxLayout(permissions);
    fMatrix = new QWidget(permissions);
    fMatrix->setObjectName(QStringLiteral("iMatrix"));
    permColumn->addWidget(fMatrix);
    auto* textRow = new QHBoxLayout;
    fChmod = new QLineEdit(permissions);
    fChmod->setObjectName(QStringLiteral("iCHMOD"));
    fChmod->setMaximumWidth(80);
    textRow->addWidget(new QLabel(Text("GIOctal"), permissions));
    textRow->addWidget(fChmod);
    textRow->addStretch(1);
    permColumn->addLayout(textRow);
    fRecurse = new QCheckBox(Text("GIRecurse"), permissions);
    fRecurse->setObjectName(QStringLiteral("iRecurse"));
    permColumn->addWidget(fRecurse);
    auto* setRow = new QHBoxLayout;
    fAttrBtn = new QPushButton(Text("BtnAttrSet"), permissions);
    fAttrBtn->setObjectName(QStringLiteral("iAttrBtn"));
    fAttrProg = new QProgressBar(permissions);
    ShowBusy(fAttrProg, false);
    fAttrProg->setTextVisible(false);
    fAttrProg->setMaximumWidth(80);
    fSetOk = new QLabel(permissions);
    fSetOk->setObjectName(QStringLiteral("iSetOk"));
    setRow->addWidget(fAttrBtn);
    setRow->addWidget(fAttrProg);
    setRow->addWidget(fSetOk, 1);
    permColumn->addLayout(setRow);
    permColumn->addStretch(1);
    connect(fAttrBtn, &QPushButton::clicked, this, &NGetInfo::SetPerm);
    fPages->addWidget(permissions);
    // The service is given references to the matrix and the octal field, so both must exist by
    // now.
    fPerm = new NPermService(*fMatrix, *fChmod, fServices.strings);
    // Adds the fourth page and hides its tab, so it must come after the other pages and after
    // fTabs is filled.
    BuildPreview();

    column->addWidget(fPages, 1);
    // The height is taken last, when the content that decides it is in place.
    resize(kPanelWidth, sizeHint().height());
}

// A tag out of range or a hidden tab is ignored and the current page stays. A fill method must
// therefore settle which tabs are visible before it shows one.
void NGetInfo::ShowTab(int tag) {
    if (tag < 0 || tag >= fPages->count() || !fTabs[std::size_t(tag)]->isVisible()) return;
    // A click on a checkable action toggles it, so clicking the current tab would uncheck it.
    // Setting the state of all tabs here leaves exactly the shown one checked.
    for (std::size_t i = 0; i < fTabs.size(); ++i) fTabs[i]->setChecked(int(i) == tag);
    fPages->setCurrentIndex(tag);
    if (tag == kPermissionsTab) fChmod->setFocus();
    // The contents are read when the tab is first opened, so a panel whose preview is not looked
    // at costs no read.
    if (tag == kPreviewTab) LoadPreview();
}

void NGetInfo::BuildPreview() {
    fPreviewPages = new QStackedWidget(fPages);
    auto* scroll = new QScrollArea(fPreviewPages);
    fImage = new QLabel(scroll);
    fImage->setObjectName(QStringLiteral("iImage"));
    fImage->setAlignment(Qt::AlignCenter);
    // The scroll area moves the label into its viewport, so the scroll area is the label's
    // grandparent. ShowPreview goes up those two levels to find this page again.
    scroll->setWidget(fImage);
    scroll->setWidgetResizable(true);
    fPreviewPages->addWidget(scroll);
    fEdit = new QPlainTextEdit(fPreviewPages);
    fEdit->setObjectName(QStringLiteral("iEdit"));
    fEdit->setReadOnly(true);
    fEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    fPreviewPages->addWidget(fEdit);
    fPages->addWidget(fPreviewPages);
    // Only a single local item has contents to show.
    fTabs[kPreviewTab]->setVisible(false);
}

void NGetInfo::LoadPreview() {
    // One read per request flag: coming back to the tab does not read again while the flag is set.
    // A server's item and a selection have no fPath and stop here.
    if (fPreviewAsked || fPath.empty()) return;
    fPreviewAsked = true;
    // The panel may be closed and deleted while the worker reads. The worker only carries this
    // guarded pointer along; it is tested on the main thread, where the panel is deleted.
    QPointer<NGetInfo> self(this);
    // Read on a worker: a large picture or a slow disk must not hold up the panel.
    QThreadPool::globalInstance()->start([self, path = QString::fromStdString(fPath)] {
        // Uses the path copied into the lambda, not the panel's own field, which the main thread
        // may change meanwhile.
        preview::SContent content = preview::ReadContent(path);
        // Posted to the application object rather than to the panel, because the panel may no
        // longer exist when the read ends.
        QMetaObject::invokeMethod(
            qApp,
            [self, path, content = std::move(content)] {
                // A late answer for an item dropped over since is not shown.
                if (self && QString::fromStdString(self->fPath) == path) self->ShowPreview(content);
            },
            Qt::QueuedConnection);
    });
}

void NGetInfo::ShowPreview(const preview::SContent& content) {
    if (!content.image.isNull()) {
        // The picture is fitted to the page less 8 pixels each way, which leaves room for the
        // scroll area's frame. The tooltip keeps the size of the unfitted picture, such as "1920 x
        // 1080".
        fImage->setPixmap(preview::FittedPicture(content.image, fPreviewPages->size() - QSize(8, 8)));
        fImage->setToolTip(QStringLiteral("%1 x %2").arg(content.image.width()).arg(content.image.height()));
        fPreviewPages->setCurrentWidget(fImage->parentWidget()->parentWidget());
    } else {
        // A folder lists its names, each on a line of its own; a file shows its first bytes.
        if (fEdit->document()->isEmpty()) {
            // Reached only while the text view is empty, so text already shown there is not
            // replaced.
            QString text = content.text;
            if (content.folder)
                for (const QString& name : content.entries) text += name + QLatin1Char('\n');
            fEdit->setPlainText(text);
        }
        fPreviewPages->setCurrentWidget(fEdit);
    }
    fPreviewShown = true;
}

QString NGetInfo::PreviewText() const { return fEdit->toPlainText(); }

// Gives the size of the picture as fitted, not of the original. The result is an invalid size
// while the text page is shown or no picture is set.
QSize NGetInfo::PreviewImageSize() const {
    const QPixmap picture = fImage->pixmap();
    return fPreviewPages->currentWidget() == fEdit || picture.isNull() ? QSize() : picture.size();
}

// Tries labels, then line edits, then pop-ups with this object name. A field in a hidden row is
// found too, and an unknown name gives an empty text.
QString NGetInfo::ShownText(const char* field) const {
    if (const auto* label = findChild<QLabel*>(QString::fromLatin1(field))) return label->text();
    if (const auto* edit = findChild<QLineEdit*>(QString::fromLatin1(field))) return edit->text();
    if (const auto* pop = findChild<QComboBox*>(QString::fromLatin1(field))) return pop->currentText();
    return {};
}

// ---- Filling

namespace {

// Hides the field's label along with it, which hiding the field alone would not promise.
void HideRow(QFormLayout* form, QWidget* field) { form->setRowVisible(field, false); }

}  // namespace

NGetInfo* NGetInfo::ForLocal(const std::string& path, Services services, QWidget* parent) {
    auto* panel = new NGetInfo(services, parent);
    panel->FillLocal(path);
    return panel;
}

void NGetInfo::FillLocal(const std::string& path) {
    fPath = path;
    struct stat st {};
    // lstat describes a link itself instead of what it leads to, so a broken link still gets its
    // panel. Only a path that cannot be examined at all ends in the warning, and the panel closes.
    if (lstat(path.c_str(), &st) != 0) {
        QMessageBox::warning(parentWidget(), Text("MainTitle"), Text("CantGetInfo"));
        close();
        return;
    }
    // A path with no last part, such as "/" or one ending in a slash, is shown whole; "/srv/a.txt"
    // is shown as "a.txt".
    const QString shown = QFileInfo(Utf8(path)).fileName().isEmpty() ? Utf8(path) : QFileInfo(Utf8(path)).fileName();
    fName->setText(shown);
    setWindowTitle(shown);
    const bool link = S_ISLNK(st.st_mode);
    struct stat target = st;
    // The target decides between folder and file for the icon and the kind. A link whose target
    // cannot be reached keeps its own data, and so counts as a file.
    if (link && stat(path.c_str(), &target) != 0) target = st;
    const bool folder = S_ISDIR(target.st_mode);
    const QStorageInfo storage(Utf8(path));
    // A folder is a volume when it is the root of the storage it lies on. The texts are compared
    // exactly, so the path must be written as Qt reports the root.
    const bool mountPoint = folder && !link && storage.isValid() && storage.rootPath() == Utf8(path);
    // The key is put together in two steps: a link to a folder gives "FolderLnk", one to a file or
    // to nothing "FileLnk". "VolumeLnk" cannot arise, as a mount point is by definition above not
    // a link.
    std::string kindKey = mountPoint ? "Volume" : folder ? "Folder" : "File";
    if (link) kindKey += "Lnk";
    fKind->setText(folder || link ? Text(kindKey.c_str()) : LocalKind(path, false));
    fIcon->setPixmap(style()->standardIcon(folder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon).pixmap(kIconSize));
    fPathField->setText(Utf8(path));
    // A link shows its original.
    if (link) {
        const QString original = QFileInfo(Utf8(path)).symLinkTarget();
        fOriginal->setText(original);
    } else {
        HideRow(fGeneral, fOriginal);
    }
    // The total must be above zero, since the percentage below divides by it.
    if (mountPoint && storage.bytesTotal() > 0) {
        const auto total = std::uint64_t(storage.bytesTotal());
        const auto free = std::uint64_t(storage.bytesAvailable());
        fCapacity->setText(Utf8(infotexts::SizeText(total)));
        // The conversion drops the fraction: 30 free of 400 is 7.5 and gives 7, while 2 of 400 is
        // 0.5 and gives 0, which the next step raises to 1.
        int percent = int(double(free) * 100.0 / double(total));
        // Almost full still shows 1 %: only a full volume shows 0.
        if (percent == 0 && free > 0) percent = 1;
        fFreeSpace->setText(QStringLiteral("%1%2").arg(percent).arg(Text("FreeSpace1")));
    } else {
        HideRow(fGeneral, fCapacity);
        HideRow(fGeneral, fFreeSpace);
    }
    const QFileInfo info(Utf8(path));
    fModified->setText(LongDate(info.lastModified()));
    fCreated->setText(LongDate(info.birthTime()));
    // Not every file system records when an item was created, so the row goes when there is no
    // such date.
    if (!info.birthTime().isValid()) HideRow(fGeneral, fCreated);
    // A local item needs no button: a folder's count starts by itself below, and a file's size is
    // known already.
    fCalcBtn->hide();
    fCalcProg->hide();
    fOwnerR->hide();
    fGroupR->hide();
    fSetBtn1->hide();
    // Only a real folder is counted; a link to one shows the link's own size. The text set here is
    // a placeholder that stays until PollCounter reports.
    if (folder && !link) {
        fSize1->setText(Text(mountPoint ? "StatVSIZE" : "StatSIZE"));
        StartLocalCount(nullptr, path);
    } else {
        fSize1->setText(Utf8(infotexts::SizeText(std::uint64_t(st.st_size))));
        // st_blocks counts units of 512 bytes whatever the block size of the disk, so 8 blocks are
        // 4096 bytes. A sparse file can show less here than its length above.
        fSize3->setText(Utf8(infotexts::SizeText(std::uint64_t(st.st_blocks) * 512)) + QLatin1Char(' ') + Text("OnDisk"));
        HideRow(fGeneral, fSize2);
        fRecurse->hide();
    }
    for (const std::string& name : AllUserNames()) fOwnerPop->addItem(Utf8(name));
    for (const std::string& name : AllGroupNames()) fGroupPop->addItem(Utf8(name));
    ReadOwnerGroup();
    // The mode is the item's own from lstat, so a link shows its own bits and not its target's.
    fOrgPerm = fPerm->ConvertPermCodeToButtons(st.st_mode, true);
    if (link) LeaveLinkAlone();
    FillLockAndCodes();
    AcceptDroppedItems();
    fTabs[kPreviewTab]->setVisible(true);
    ShowTab(kGeneralTab);
}

NGetInfo* NGetInfo::ForRemote(const FileInfoClass& entry, const QString& relative, browser::NFileBrowser& pane,
                              browser::ToolCommands& layer, Services services, QWidget* parent) {
    auto* panel = new NGetInfo(services, parent);
    panel->Attach(pane, layer);
    panel->FillRemote(entry, relative);
    return panel;
}

void NGetInfo::FillRemote(const FileInfoClass& entry, const QString& relative) {
    browser::NFileBrowser& pane = *fBrowser;
    fShowPermissions = pane.ConnectInfo().protocol < kFirstProtocolWithoutPermissions;
    // The full path comes from joining the pane's folder and the item's relative path; the path
    // field shows it.
    fRemotePath = Utf8(infotexts::RemoteJoin(pane.RemotePath().toStdString(), relative.toStdString()));
    // An item named by its full path (a search hit) lies in a folder of its own.
    fSuperPath = relative.startsWith(QLatin1Char('/')) ? Utf8(infotexts::RemoteParent(fRemotePath.toStdString()))
                                                      : pane.RemotePath();
    // The last part of the path is the name: "docs/a.txt" gives "a.txt", and a name without a
    // slash is kept whole.
    const QString shown = relative.section(QLatin1Char('/'), -1);
    fName->setText(shown);
    setWindowTitle(shown);
    const bool folder = entry.attributes & infotexts::kFolder;
    fIcon->setPixmap(style()->standardIcon(folder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon).pixmap(kIconSize));
    QString kind = Text(infotexts::RemoteKindKey(entry.attributes).c_str());
    // The file's contents lie on the server, so its kind is guessed from the extension alone. An
    // unknown extension yields the default type, and then the general kind text stays.
    if (!folder && !(entry.attributes & infotexts::kLink)) {
        static const QMimeDatabase database;
        const QMimeType type = database.mimeTypeForFile(shown, QMimeDatabase::MatchExtension);
        if (!type.isDefault()) kind = type.comment();
    }
    fKind->setText(kind);
    fPathField->setText(fRemotePath);
    HideRow(fGeneral, fOriginal);
    HideRow(fGeneral, fCapacity);
    HideRow(fGeneral, fFreeSpace);
    HideRow(fGeneral, fCreated);
    HideRow(fGeneral, fSize3);
    FillLockAndCodes();
    // A folder's size stays blank here until a count has been made. The row for the counts is
    // hidden in both cases, and ShowCounts brings it back when it has something to say.
    if (folder) {
        HideRow(fGeneral, fSize2);
    } else {
        fSize1->setText(Utf8(infotexts::SizeText(entry.size)));
        HideRow(fGeneral, fSize2);
        fRecurse->hide();
    }
    if (!infotexts::RemoteSizeCountable(entry.attributes)) {
        fCalcBtn->hide();
        fCalcProg->hide();
    }
    // A default date stands for a listing without one.
    fModified->setText(entry.modTime == plat::UTCDateTime{} ? Text("Unknown") : pane.DateText(&entry));
    fOwnerPop->hide();
    fGroupPop->hide();
    // The form hides the labels of the pop-ups with them.
    if (auto* form = qobject_cast<QFormLayout*>(fOwnerPop->parentWidget()->layout())) {
        form->setRowVisible(fOwnerPop, false);
        form->setRowVisible(fGroupPop, false);
    }
    fOwner = entry.user.str();
    fGroup = entry.group.str();
    if (fShowPermissions) {
        fOwnerR->setText(Utf8(fOwner));
        fGroupR->setText(Utf8(fGroup));
    } else {
        // Without changeable permissions the fields stay visible but disabled, and they are empty
        // unless the protocol is one that shows a fixed owner.
        fOwnerR->setEnabled(false);
        fGroupR->setEnabled(false);
        fSetBtn1->setEnabled(false);
        if (ProtocolFacts(pane.ConnectInfo().protocol).showsFixedOwner) fOwnerR->setText(Utf8(fOwner));
        fTabs[kPermissionsTab]->setVisible(false);
    }
    fOrgPerm = fPerm->ConvertPermCodeToButtons(NAppHelp::GetPermCode(entry.permissions.c_str()), true);
    if (entry.attributes & infotexts::kLink) LeaveLinkAlone();
    ShowTab(kGeneralTab);
}

NGetInfo* NGetInfo::ForSelection(browser::NFileBrowser& pane, browser::ToolCommands& layer, Services services,
                                 QWidget* parent) {
    auto* panel = new NGetInfo(services, parent);
    // Only a server's pane is attached. For a local selection fBrowser stays unset and the panel
    // lives on without the pane.
    if (pane.Type() == browser::kPaneRemote) {
        panel->Attach(pane, layer);
        panel->fSuperPath = pane.RemotePath();
        panel->fShowPermissions = pane.ConnectInfo().protocol < kFirstProtocolWithoutPermissions;
    }
    // The entries are copied, so the panel keeps its items when the pane's selection or listing
    // changes. The row leading up a folder and rows without an entry are left out.
    panel->fItems = std::make_unique<CFileInfoList>();
    for (const browser::NFileBrowserRow* row : pane.SelectedRows())
        if (row && !row->IsUpRow() && row->ItemID()) panel->fItems->Add(new FileInfoClass(*row->ItemID()));
    panel->FillSelection();
    return panel;
}

void NGetInfo::FillSelection() {
    const int count = fItems->GetCount();
    fName->setText(Fill("Items", QString::number(count)));
    setWindowTitle(Text("MItems"));
    fIcon->setPixmap(style()->standardIcon(QStyle::SP_FileIcon).pixmap(kIconSize));
    // fPermSet starts with all bits on and is narrowed by AND; fPermClear starts empty and is
    // widened by OR. For modes 0644 and 0755 they end as 0644 and 0755: bits in both are on
    // everywhere, bits in neither are off everywhere, and the difference 0111 is mixed.
    fPermSet = 0xFFFF;
    fPermClear = 0;
    bool links = false;
    std::map<QString, int> kinds;
    static const QMimeDatabase database;
    for (int i = 0; i < count; ++i) {
        const FileInfoClass* entry = fItems->At(i);
        if (!entry) continue;
        const bool folder = entry->attributes & infotexts::kFolder;
        // Stays empty for a link, which keeps the link out of the mixture below.
        std::optional<std::uint32_t> mode;
        if (fRemote) {
            links = links || (entry->attributes & infotexts::kLink);
            if (!(entry->attributes & infotexts::kLink)) mode = NAppHelp::GetPermCode(entry->permissions.c_str());
        } else {
            struct stat st {};
            // A local item that is gone or cannot be examined is left out of the kinds, the counts
            // and the permissions, though the heading still includes it.
            if (!entry->spec || lstat(entry->spec->path.c_str(), &st) != 0) continue;
            if (!S_ISLNK(st.st_mode)) mode = st.st_mode;
        }
        if (folder) {
            ++fMFolders;
        } else {
            ++fMFiles;
            // A link's listed size is its own, not what it leads to: the count tells that.
            if (!(fRemote && (entry->attributes & infotexts::kLink))) fMTotalSize += entry->size;
        }
        // A link's mode is no part of the mixture: a change leaves links alone.
        if (mode) {
            fPermSet &= *mode;
            fPermClear |= *mode;
        }
        const QString name = Utf8(entry->name.str());
        // The kind comes from the extension alone, so no file is opened however large the
        // selection is.
        const QString kind = folder ? Text("BFolder")
                                    : database.mimeTypeForFile(name, QMimeDatabase::MatchExtension).comment();
        ++kinds[kind];
    }
    // The kinds by count, largest first.
    std::vector<std::pair<int, QString>> byCount;
    for (const auto& [kind, number] : kinds) byCount.emplace_back(number, kind);
    // The map delivers the kinds sorted by name and the stable sort keeps that order among equal
    // counts, so the list does not change from one panel to the next.
    std::stable_sort(byCount.begin(), byCount.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList lines;
    for (const auto& [number, kind] : byCount) lines << QStringLiteral("%1 %2").arg(number).arg(kind);
    fKind->setText(lines.join(QLatin1Char('\n')));
    fPerm->ConvertPermCodeToButtons(fPermSet & permbits::kShownBits, fPermClear & permbits::kShownBits, true);
    HideRow(fGeneral, fOriginal);
    HideRow(fGeneral, fCapacity);
    HideRow(fGeneral, fFreeSpace);
    HideRow(fGeneral, fCreated);
    HideRow(fGeneral, fModified);
    HideRow(fGeneral, fPathField);
    FillLockAndCodes();
    if (!fRemote) AcceptDroppedItems();
    // Applying a change to enclosed items makes sense only with a folder among the chosen.
    if (fMFolders == 0) fRecurse->hide();
    fTabs[kOwnershipTab]->setVisible(false);
    if (!fShowPermissions) fTabs[kPermissionsTab]->setVisible(false);
    if (fRemote) {
        HideRow(fGeneral, fSize3);
        // A count is needed for folders, and for links, whose targets' sizes are not listed. Plain
        // files alone already have their total from the listing.
        if (fMFolders == 0 && !links) {
            fCalcBtn->hide();
            fCalcProg->hide();
        }
        if (fMFolders == 0) {
            fSize1->setText(Utf8(infotexts::SizeText(fMTotalSize)));
            fSize2->setText(QStringLiteral("%1 %2").arg(fMFiles).arg(Text("FileMany")));
        }
    } else {
        fCalcBtn->hide();
        fCalcProg->hide();
        fSize1->setText(Text("StatSIZE"));
        // The counter is given a copy of the list, and fItems stays with the panel. The path
        // argument is not read when a list is passed.
        StartLocalCount(std::make_unique<CFileInfoList>(*fItems), std::string());
    }
    ShowTab(kGeneralTab);
}

// ---- Sizes

void NGetInfo::StartLocalCount(std::unique_ptr<CFileInfoList> items, const std::string& single) {
    // Counts the list if there is one, otherwise the single path. If the count does not start, the
    // placeholder is cleared and no timer is set up, so the panel does not seem to wait.
    fCounter = std::make_shared<CLocalCounter>();
    const bool started = items ? fCounter->CalculateSize(*items, kSizeBothLogical)
                               : fCounter->CalculateSize(plat::FSSpec{1, single}, kSizeBothLogical);
    if (!started) {
        fCounter.reset();
        fSize1->clear();
        return;
    }
    // The timer repeats until PollCounter sees the end or Forget cancels it.
    fCountTimer = fServices.scheduler.every(kPollInterval, [this] { PollCounter(); });
}

void NGetInfo::PollCounter() {
    if (!fCounter || !fCounter->IsFinished()) return;
    fServices.scheduler.cancel(fCountTimer);
    fCountTimer = seams::Scheduler::kNoTimer;
    // The counter is taken out of the field first, so the panel counts as idle while the result is
    // shown; the local pointer keeps it alive to the end of this method.
    const std::shared_ptr<CLocalCounter> counter = std::move(fCounter);
    // A stopped count is incomplete, so its figures are dropped rather than shown as the size.
    if (counter->ThreadShouldStop()) {
        fSize1->clear();
        return;
    }
    // A tree deeper than the walk goes shows what lies above the limit, as an approximate size
    // with the walk's own notice beside the counts.
    const QString notice = Utf8(counter->Notices()).section(QLatin1Char('\n'), 0, 0).trimmed();
    // The case of the letter carries the accuracy: 'X' is an exact count, 'x' an approximate one
    // that ShowCounts marks with "~".
    ShowCounts(counter->Size(), counter->Files(), counter->Folders(), notice.isEmpty() ? 'X' : 'x',
               counter->PhysicalSize());
    // On a line of its own: beside the counts it widens the window off a small screen.
    if (!notice.isEmpty()) fSize2->setText(fSize2->text() + QLatin1Char('\n') + notice);
}

void NGetInfo::ShowCounts(std::uint64_t bytes, std::uint32_t files, std::uint32_t folders, char kind,
                          std::optional<std::uint64_t> onDisk) {
    // The totals grow with each call, but are shown only for a server's selection. Two answers of
    // 100 and 50 bytes raise the total by 150 there; for a single item just the latest answer is
    // shown.
    fTotalSize += bytes;
    // An answer of kind 'F' leaves the running number of files alone, while its bytes and folders
    // are still added.
    if (kind != 'F') fFiles += files;
    fFolders += folders;
    // A remote selection adds each counted folder to what it knew of its files.
    const bool running = fRemote && fItems;
    const std::uint64_t shownBytes = running ? fTotalSize : bytes;
    const std::uint32_t shownFiles = running ? fFiles : files;
    const std::uint32_t shownFolders = running ? fFolders : folders;
    // A small letter marks the size as approximate, whichever kind it is.
    const bool approximate = kind >= 'a' && kind <= 'z';
    const QString size = Utf8(infotexts::SizeText(shownBytes));
    fSize1->setText(approximate ? QStringLiteral("~") + size : size);
    // Only the local count passes a size on disk. The row may have been hidden when the panel was
    // filled, so it is shown again.
    if (onDisk) {
        fGeneral->setRowVisible(fSize3, true);
        fSize3->setText(Utf8(infotexts::SizeText(*onDisk)) + QLatin1Char(' ') + Text("OnDisk"));
    }
    // Folds the approximate kinds into the exact ones for the test below. The cast matters because
    // toupper is not defined for a negative char.
    const char upper = char(std::toupper(static_cast<unsigned char>(kind)));
    if (upper == 'D' || upper == 'X' || upper == 'F') {
        fGeneral->setRowVisible(fSize2, true);
        // Singular words are used for exactly 1, so 1 file and 0 folders take "File" and
        // "FoldMany". Other kinds of answer leave this line as it was.
        fSize2->setText(QStringLiteral("%1 %2 %3 %4 %5.")
                            .arg(shownFiles)
                            .arg(Text(shownFiles == 1 ? "File" : "FileMany"))
                            .arg(Text("AndStr"))
                            .arg(shownFolders)
                            .arg(Text(shownFolders == 1 ? "Folder" : "FoldMany")));
    }
}

void NGetInfo::SizeReady(const QString& text) {
    // The flag is cleared before the controls are refreshed, the same order as in CloseGetInfo.
    fRemoteCalculating = false;
    SetInterfaceForBackground();
    const std::optional<infotexts::SSizeCount> count = infotexts::ParseSizeCount(text.toStdString());
    // An answer that cannot be read as a count shows the error text and adds nothing to the
    // totals.
    if (!count) {
        fSize1->setText(Text("CalcErr"));
            return;
    }
    ShowCounts(count->bytes, count->files, count->folders, count->kind, std::nullopt);
}

void NGetInfo::SizeFinished() {
    ShowBusy(fCalcProg, false);
    fCalcBtn->setText(Text("BtnCalcSize"));
    // The placeholder still standing means that no size arrived. It is cleared so the panel does
    // not look busy for ever; a size or an error text already shown is kept.
    if (fSize1->text() == Text("StatSIZE")) {
        fSize1->clear();
        fSize2->clear();
    }
}

// Empty once the pane is gone, so a panel without a pane no longer answers for any folder.
QString NGetInfo::RSuperPath() const { return fBrowser ? fSuperPath : QString(); }

// Detaches first, so that closeEvent finds neither a pane nor a running count and does not reach
// into the pane's connection.
void NGetInfo::PaneClosed() {
    CloseGetInfo();
    close();
}

// Despite the name, the panel stays open with what it shows; it only loses its pane, and the
// buttons that would need a connection are disabled. With fBrowser cleared, the destructor does
// not unregister either.
void NGetInfo::CloseGetInfo() {
    fBrowser = nullptr;
    fRemoteCalculating = false;
    fAttrSetting = false;
    SetInterfaceForBackground();
    fCalcBtn->setEnabled(false);
    fAttrBtn->setEnabled(false);
    fSetBtn1->setEnabled(false);
}

void NGetInfo::closeEvent(QCloseEvent* event) {
    // A size count still running for this panel stops with it.
    if (fRemoteCalculating && fBrowser && fBrowser->Ftp()) fBrowser->Ftp()->StopThread();
    // Deletion follows later than the close, so timers and workers end here and not first in the
    // destructor.
    Forget();
    QWidget::closeEvent(event);
}
