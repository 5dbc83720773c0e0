/*
 * Runs a search window for either a local folder walk, done by CLocalFinder, or a server search,
 * run as a command of a browser pane. Start launches the search and, pressed again, stops it.
 * Local hits are pulled from the finder when its port reports; server hits are pushed in batches
 * through the pane's findHits hook. Both kinds land in fResults, with fItemsAdded as the running
 * count, and both searches finish in EndOfSearching, which writes the summary and returns the
 * controls to idle. Inputs are read from the settings when a window is made and stored when it
 * closes.
 */
#include "tools/ui/NFindFile.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QShortcut>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "browser/NFileBrowser.h"
#include "browser/ui/NBrowserOutline.h"
#include "controls/NScroller.h"
#include "controls/NScrollerV.h"
#include "engine/Commands.h"
#include "engine/FtpClient.h"
#include "services/NAppHelp.h"
#include "seams/QtScheduler.h"
#include "seams/SettingsStore.h"
#include "seams/Strings.h"
#include "tools/InfoTexts.h"
#include "browser/ToolCommands.h"

namespace {

// Local and server windows share this one settings entry; the !fLocal flag given to Read and Write
// tells them which kind is asking.
constexpr const char* kDefaultsKey = "FindWindow";
// Stands in for an empty name when only the text inside files is searched for.
constexpr const char* kAnyName = "*";
constexpr int kFirstWidth = 640;
constexpr int kFirstHeight = 460;
// The placard beside the results' scroller counts the hits.
constexpr int kPlacardWidth = 80;
// Local hits' modification times, as a local listing keeps them.
constexpr double kNanosecondsPerSecond = 1e9;
constexpr double kFractionUnits = 65536.0;
// The rows of the inputs that only a local search has.
constexpr int kTextRow = 3;
// Rows count from 0 in the order Build adds them: name 0, folder 1, subfolders 2, text 3, switches
// 4. A row put in above these must move both numbers, or ForRemote hides the wrong rows.
constexpr int kSwitchesRow = 4;

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

std::string TextOf(const QComboBox* combo) { return findinputs::FirstLine(combo->currentText().toStdString()); }

// The first item added to an empty QComboBox becomes current, so an editable combo then shows
// items[0]. ReadDefaults leaves the text to find that way; the name and the folder are set again
// after filling.
void FillCombo(QComboBox* combo, const std::vector<std::string>& items) {
    combo->clear();
    for (const std::string& item : items) combo->addItem(Utf8(item));
}

std::vector<std::string> ItemsOf(const QComboBox* combo) {
    std::vector<std::string> items;
    for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i).toStdString());
    return items;
}

// A typed text goes first into its combo, as it is remembered.
void AddTypedStringIntoCombo(QComboBox* combo) {
    const QString text = combo->currentText();
    std::vector<std::string> items = ItemsOf(combo);
    const std::size_t before = items.size();
    findinputs::AddTyped(items, findinputs::FirstLine(text.toStdString()));
    // The list is only a scratch copy: its growth tells whether the text is new, and the combo
    // itself then gets just the one added row.
    if (items.size() == before) return;
    combo->insertItem(0, text);
    // Inserting at the top shifts the current index, so the new row is made current to keep the
    // typed text shown.
    combo->setCurrentIndex(0);
}

// The process id separates running programs and the counter separates searches within one: process
// 4711 makes zova-find-4711-1, then zova-find-4711-2. The counter is atomic, so calls from several
// threads still get different names.
std::string UniquePortName() {
    static std::atomic<unsigned> counter{0};
    return "zova-find-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

}  // namespace

NFindFile::NFindFile(bool local, Services services, QWidget* parent)
    : QWidget(parent, Qt::Window), fServices(std::move(services)), fLocal(local) {
    // Closing also deletes the window, so the pointer from ForLocal or ForRemote must not be used
    // after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("findWindow"));
    Build();
    // Escape closes the panel, as the window's close box does.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

// The order matters: the walk is told to stop and its port is released before anything its
// messages would reach is torn down.
NFindFile::~NFindFile() {
    if (fFinder) fFinder->StopThread();
    ReleasePort();
    if (fBrowser) {
        // The hook holds a bare pointer to this window and the pane lives on, so a batch arriving
        // later would call into freed memory. The findEnded connection needs no such step, since
        // Qt drops it with its receiver.
        fBrowser->CommandState().findHits = nullptr;
        fBrowser->UnregisterForGetInfo(*this);
    }
    // The results pane's timers run on this window's scheduler, which goes before the children.
    delete fResults;
    fResults = nullptr;
}

// May be called with no port open, as in a server window, which never makes one.
void NFindFile::ReleasePort() {
    if (fPort) CPortComm::ReleaseCommPort(fPort);
}

QString NFindFile::Text(const char* key) const { return fServices.strings.Localized(key); }

// Replaces each "%@" in turn. For "%@ in %@" with 3 and 5, the first is found at 0 and the next at
// 5, giving "3 in 5". The search goes on behind the inserted text, so a folder name that itself
// contains "%@" is not filled in. Surplus parameters are dropped, and missing ones leave their
// "%@" standing.
QString NFindFile::Fill(const char* key, const QStringList& parameters) const {
    QString text = Text(key);
    qsizetype at = 0;
    for (const QString& parameter : parameters) {
        at = text.indexOf(QLatin1String("%@"), at);
        if (at < 0) break;
        text.replace(at, 2, parameter);
        at += parameter.size();
    }
    return text;
}

void NFindFile::Build() {
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // Kept so that ForRemote can hide whole rows of the form.
    fForm = form;
    fSearchFor = new QComboBox(this);
    fSearchFor->setObjectName(QStringLiteral("iSearchFor"));
    fSearchFor->setEditable(true);
    fSearchIn = new QComboBox(this);
    fSearchIn->setObjectName(QStringLiteral("iSearchIn"));
    fSearchIn->setEditable(true);
    auto* inRow = new QHBoxLayout;
    inRow->addWidget(fSearchIn, 1);
    fBrowse = new QPushButton(Text("BtnBrowse"), this);
    fBrowse->setObjectName(QStringLiteral("iBrowse"));
    inRow->addWidget(fBrowse);
    form->addRow(Text("FindSearchFor"), fSearchFor);
    form->addRow(Text("FindSearchIn"), inRow);
    fInclude = new QCheckBox(Text("FindInclude"), this);
    fInclude->setObjectName(QStringLiteral("iInclude"));
    form->addRow(QString(), fInclude);
    fFind = new QCheckBox(Text("FindInside"), this);
    fFind->setObjectName(QStringLiteral("iFind"));
    fFindText = new QComboBox(this);
    fFindText->setObjectName(QStringLiteral("iFindText"));
    fFindText->setEditable(true);
    auto* textRow = new QHBoxLayout;
    textRow->addWidget(fFind);
    textRow->addWidget(fFindText, 1);
    form->addRow(QString(), textRow);
    fCase = new QCheckBox(Text("FindCase"), this);
    fCase->setObjectName(QStringLiteral("iCase"));
    fWhole = new QCheckBox(Text("FindWhole"), this);
    fWhole->setObjectName(QStringLiteral("iWhole"));
    auto* switches = new QHBoxLayout;
    switches->addWidget(fCase);
    switches->addWidget(fWhole);
    switches->addStretch(1);
    form->addRow(QString(), switches);
    column->addLayout(form);

    auto* startRow = new QHBoxLayout;
    fStart = new QPushButton(Text("BtnStart"), this);
    fStart->setObjectName(QStringLiteral("iStart"));
    fStart->setDefault(true);
    fProgress = new QProgressBar(this);
    fProgress->setTextVisible(false);
    fProgress->setMaximumWidth(120);
    fProgress->hide();
    fStatus = new QLabel(this);
    fStatus->setObjectName(QStringLiteral("iStatus"));
    startRow->addWidget(fStart);
    startRow->addWidget(fProgress);
    startRow->addWidget(fStatus, 1);
    column->addLayout(startRow);

    BuildResults(column);
    auto* actions = new QHBoxLayout;
    fOpen = new QPushButton(Text("BtnOpen"), this);
    fOpen->setObjectName(QStringLiteral("findOpen"));
    fInfo = new QPushButton(Text("MenuGetInfo"), this);
    fInfo->setObjectName(QStringLiteral("findGetInfo"));
    fDownload = new QPushButton(Text("BtnDownload"), this);
    fDownload->setObjectName(QStringLiteral("findDownload"));
    fView = new QPushButton(Text("AView"), this);
    fView->setObjectName(QStringLiteral("findView"));
    fEdit = new QPushButton(Text("AEdit"), this);
    fEdit->setObjectName(QStringLiteral("findEdit"));
    actions->addWidget(fView);
    actions->addWidget(fEdit);
    actions->addStretch(1);
    actions->addWidget(fDownload);
    actions->addWidget(fOpen);
    actions->addWidget(fInfo);
    column->addLayout(actions);

    connect(fStart, &QPushButton::clicked, this, &NFindFile::Start);
    connect(fSearchFor->lineEdit(), &QLineEdit::returnPressed, this, &NFindFile::Start);
    connect(fFind, &QCheckBox::toggled, this, &NFindFile::FindTextSwitched);
    connect(fBrowse, &QPushButton::clicked, this, [this] {
        const QString chosen = QFileDialog::getExistingDirectory(this, QString(), fSearchIn->currentText());
        // A cancelled chooser returns an empty string, which leaves the folder as it was.
        if (!chosen.isEmpty()) fSearchIn->setCurrentText(chosen);
        raise();
    });
    connect(fOpen, &QPushButton::clicked, this, [this] {
        if (!OpenFile()) QApplication::beep();
    });
    fDownload->setVisible(!fLocal);
    connect(fDownload, &QPushButton::clicked, this, [this] {
        if (!Download()) QApplication::beep();
    });
    connect(fInfo, &QPushButton::clicked, this, &NFindFile::GetInfo);
    // Needs all five action buttons to exist, since it copies their texts and object names.
    BuildActions();
    connect(fView, &QPushButton::clicked, this, [this] {
        if (!ViewOrEditFile(false)) QApplication::beep();
    });
    connect(fEdit, &QPushButton::clicked, this, [this] {
        if (!ViewOrEditFile(true)) QApplication::beep();
    });
    // Nothing is selected yet, so this starts the buttons off disabled. It asks fResults for the
    // selection and so has to follow BuildResults.
    ValidateViewAndEdit();
    resize(kFirstWidth, kFirstHeight);
}

void NFindFile::BuildResults(QBoxLayout* column) {
    seams::Scheduler* scheduler = fServices.scheduler;
    if (!scheduler) {
        // Used when the caller supplies no scheduler. As a member it is destroyed before Qt
        // deletes the child widgets, which is why the destructor deletes fResults itself.
        fOwnScheduler = std::make_unique<seams::QtScheduler>();
        scheduler = fOwnScheduler.get();
    }
    // Both hooks capture this window, which is sound because the destructor deletes fResults while
    // the window still exists.
    FindResults::Hooks hooks{[this](const FindResults::Hits& hits, bool drag) { return WriteHits(hits, drag); },
                             [this](const FindResults::SHit& chosen) { OpenHit(chosen); }};
    fResults = new FindResults(fLocal, *scheduler, fServices.settings, fServices.strings, std::move(hooks), this);
    browser::NBrowserOutline* outline = fResults->Outline();
    column->addWidget(outline, 1);
    fPlacard = new QLabel(outline);
    fPlacard->setObjectName(QStringLiteral("findPlacard"));
    auto* scroller = new NScroller(*outline);
    scroller->SetPlacardSize(kPlacardWidth);
    scroller->SetPlacard(fPlacard);
    // The corner above the results' scroller, beside the column titles; its arrows step one row per press.
    auto* verticalScroller = new NScrollerV(*outline);
    auto* corner = new QToolButton(outline);
    corner->setObjectName(QStringLiteral("findCorner"));
    corner->setAutoRaise(true);
    corner->setFocusPolicy(Qt::NoFocus);
    verticalScroller->SetButton(corner);
    outline->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(outline, &QWidget::customContextMenuRequested, this, &NFindFile::ShowResultsMenu);
    // The space bar previews the selected hits, as in a pane.
    connect(outline, &browser::NBrowserOutline::previewRequested, this, [this] { ViewOrEditFile(false); });
    connect(fResults, &FindResults::selectionChanged, this, [this] {
        ShowSelectionStatus();
        ValidateViewAndEdit();
    });
}

// Shows the first selected hit only, even when several are chosen: date and path for a folder,
// with the size in bytes between them for a file. An empty selection brings back the summary of
// the last search.
void NFindFile::ShowSelectionStatus() {
    const FindResults::Hits chosen = fResults->Selected();
    if (chosen.empty()) {
        fStatus->setText(fFilesFoundText);
        return;
    }
    const FindResults::SHit& first = chosen.front();
    fStatus->setText((first.hit->attributes & infotexts::kFolder)
                         ? QStringLiteral("%1   %2").arg(first.date, first.shown)
                         : QStringLiteral("%1   %2 B   %3").arg(first.date).arg(first.hit->size).arg(first.shown));
}

// Gives each button an action that clicks it, so a key, the menu and the button share one path.
// The order of this table is also the order of the entries in the results menu; an empty key
// sequence means no shortcut.
void NFindFile::BuildActions() {
    const std::pair<QPushButton*, QKeySequence> keyed[] = {
        {fView, QKeySequence(Qt::Key_F3)}, {fEdit, QKeySequence(Qt::Key_F4)}, {fOpen, QKeySequence()},
        {fDownload, QKeySequence()},       {fInfo, QKeySequence(Qt::CTRL | Qt::Key_I)}};
    for (const auto& [button, key] : keyed) {
        auto* action = new QAction(button->text(), this);
        action->setObjectName(button->objectName());
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        // A disabled button ignores the click, so the key does what the button would.
        connect(action, &QAction::triggered, button, &QPushButton::click);
        // A shortcut works only once its action belongs to a widget.
        addAction(action);
        fActions.emplace_back(button, action);
    }
}

void NFindFile::ShowResultsMenu(const QPoint& at) {
    if (fResults->Selected().empty()) return;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("findResultsMenu"));
    // The buttons' own actions, enabled as they are.
    for (const auto& [button, action] : fActions) {
        // True only for a button hidden explicitly, which leaves Download out of a local window's
        // menu.
        if (button->isHidden()) continue;
        action->setEnabled(button->isEnabled());
        menu.addAction(action);
    }
    menu.exec(fResults->Outline()->viewport()->mapToGlobal(at));
}


NFindFile* NFindFile::ForLocal(const std::string& folder, Services services, QWidget* parent) {
    auto* window = new NFindFile(true, std::move(services), parent);
    window->setWindowTitle(window->Text("LocFindTit"));
    // Filling the combos changes their texts, so the defaults are read before the requested folder
    // is put in. An empty folder becomes "/".
    window->ReadDefaults();
    window->fSearchIn->setCurrentText(Utf8(folder.empty() ? std::string("/") : folder));
    return window;
}

NFindFile* NFindFile::ForRemote(const QString& folder, browser::NFileBrowser& pane, browser::ToolCommands& layer,
                                Services services, QWidget* parent) {
    auto* window = new NFindFile(false, std::move(services), parent);
    window->setWindowTitle(window->Text("RemFindTit"));
    window->fBrowser = &pane;
    window->fLayer = &layer;
    // Undone in the destructor, unless CloseGetInfo has let go of the pane by then.
    pane.RegisterForGetInfo(*window);
    window->ReadDefaults();
    window->fSearchIn->setCurrentText(folder);
    // A server searches by name only.
    for (QWidget* local : std::initializer_list<QWidget*>{window->fBrowse, window->fCase, window->fWhole,
                                                           window->fFindText, window->fFind})
        local->hide();
    window->fForm->setRowVisible(kTextRow, false);
    window->fForm->setRowVisible(kSwitchesRow, false);
    // The capture is a bare pointer, so every way out of the window has to clear this hook:
    // CloseGetInfo, closeEvent and the destructor do.
    pane.CommandState().findHits = [window](const CFileInfoList& batch) {
        // The engine sends its hits in batches: each is one insertion into the results.
        FoundHits hits;
        hits.reserve(std::size_t(batch.GetCount()));
        for (int i = 0; i < batch.GetCount(); ++i) {
            const FileInfoClass& hit = *batch.At(i);
            // The hit's name is the folder it was found in; it is shown below the folder searched.
            QString where = Utf8(hit.name.str());
            // With "/pub" searched, a hit a.c found in "/pub/src" leaves "/src", then "src", and
            // is shown as "src/a.c". A hit in "/pub" itself leaves nothing and is shown by its
            // name alone.
            if (where.startsWith(window->fRoot)) where = where.mid(window->fRoot.size());
            while (where.startsWith(QLatin1Char('/'))) where.remove(0, 1);
            const QString name = hit.displayName.IsEmpty() ? Utf8(hit.name.str()) : Utf8(hit.displayName.ToUTF8());
            // The batch is only lent to the hook, so the window keeps a copy of each hit.
            hits.emplace_back(std::make_unique<FileInfoClass>(hit),
                              where.isEmpty() ? name : where + QLatin1Char('/') + name);
        }
        window->AddFoundFiles(std::move(hits));
        return true;
    };
    QObject::connect(&layer, &browser::ToolCommands::findEnded, window,
                     [window](browser::NFileBrowser* ended, const QString& summary) {
                         // The layer reports ends for whichever pane ran the search, so others are
                         // ignored. An end that comes after this window has already finished is
                         // ignored too, or it would write the summary twice.
                         if (ended == window->fBrowser && window->fFinding) window->EndOfSearching(summary);
                     });
    return window;
}

void NFindFile::ReadDefaults() {
    fInputs = SFindInputs::Read(fServices.settings.value(kDefaultsKey), !fLocal);
    FillCombo(fSearchFor, fInputs.searchFor);
    FillCombo(fSearchIn, fInputs.searchIn);
    FillCombo(fFindText, fInputs.findText);
    fSearchFor->setCurrentText(Utf8(fInputs.name));
    fSearchFor->lineEdit()->selectAll();
    fFind->setChecked(fInputs.findInside);
    fCase->setChecked(fInputs.matchCase);
    fWhole->setChecked(fInputs.wholeWords);
    fInclude->setChecked(fInputs.subFolders);
    // Called outright, because toggled is not sent when setChecked changes nothing, and the text
    // inputs would then keep their old enabled state.
    FindTextSwitched();
}

void NFindFile::StoreDefaults() {
    SFindInputs inputs;
    inputs.searchFor = ItemsOf(fSearchFor);
    inputs.searchIn = ItemsOf(fSearchIn);
    inputs.findText = ItemsOf(fFindText);
    inputs.name = fSearchFor->currentText().toStdString();
    inputs.findInside = fFind->isChecked();
    inputs.matchCase = fCase->isChecked();
    inputs.wholeWords = fWhole->isChecked();
    inputs.subFolders = fInclude->isChecked();
    // The stored value is read afresh and handed to Write, instead of relying on what this window
    // read when it was made, as another window may have stored its own inputs since.
    fServices.settings.setValue(kDefaultsKey, inputs.Write(fServices.settings.value(kDefaultsKey), !fLocal));
    fServices.settings.synchronize();
}

// The text inputs depend on the check box being both on and enabled, so disabling it for a running
// search switches them off as well, with its check mark kept.
void NFindFile::FindTextSwitched() {
    const bool inside = fFind->isChecked() && fFind->isEnabled();
    fCase->setEnabled(inside);
    fFindText->setEnabled(inside);
    fWhole->setEnabled(inside);
}

// Sets the controls for a running or idle search. The inputs are switched first, because
// FindTextSwitched reads the enabled state that fFind gets here.
void NFindFile::SetControlForFind(bool finding) {
    for (QWidget* input : std::initializer_list<QWidget*>{fFind, fSearchFor, fSearchIn, fInclude, fBrowse})
        input->setEnabled(!finding);
    FindTextSwitched();
    // A range of 0 to 0 makes QProgressBar show a busy animation, as the amount of work is not
    // known beforehand.
    fProgress->setRange(0, finding ? 0 : 1);
    fProgress->setVisible(finding);
    fStart->setText(Text(finding ? "BtnStop" : "BtnStart"));
    // Written for the idle state too, so a caller with something else to say must set the status
    // after this call, as StartLocal and EndOfSearching do.
    fStatus->setText(Text("StatFIND"));
}

// ---- Start and stop

void NFindFile::Start() {
    // The start button doubles as the stop button, and closeEvent calls here as well to stop a
    // running search.
    if (fFinding) {
        if (fLocal) {
            // Everything found before the stop is shown; the walk ends on its own.
            if (fFinder) {
                fFinder->StopThread();
                TakeLocalHits();
            }
        } else if (fBrowser && fBrowser->Ftp() && fBrowser->AsyncCommand() == cmdFindFile) {
            // The search ends when the command's end arrives.
            fStopping = true;
            // Stays disabled until EndOfSearching, so a second press cannot send another stop.
            // fStopping carries the fact of the stop over to that later call.
            fStart->setEnabled(false);
            fBrowser->Ftp()->StopThread();
            return;
        }
        // A search whose command ended without its end reaching here (a lost connection) just stops.
        EndOfSearching(QString(), true);
        return;
    }
    if (fLocal) StartLocal();
    else StartRemote();
}

void NFindFile::StartLocal() {
    // Searching inside files without a text is turned into a plain search by name.
    if (fFind->isChecked() && fFindText->currentText().isEmpty()) fFind->setChecked(false);
    // A folder is required, and either a name or a text to find. With only a text the name pattern
    // becomes "*", so every file name qualifies.
    if ((fSearchFor->currentText().isEmpty() && !fFind->isChecked()) || fSearchIn->currentText().isEmpty()) return;
    if (!fSearchFor->currentText().isEmpty()) AddTypedStringIntoCombo(fSearchFor);
    std::string pattern = TextOf(fSearchFor);
    if (pattern.empty()) pattern = kAnyName;
    AddTypedStringIntoCombo(fSearchIn);
    if (fFind->isChecked()) AddTypedStringIntoCombo(fFindText);
    const std::string folder = TextOf(fSearchIn);
    struct stat st {};
    const bool there = stat(folder.c_str(), &st) == 0;
    if (!there || !S_ISDIR(st.st_mode)) {
        // Nothing starts, and the status says why instead of "Searching…".
        const int error = errno;
        // errno was saved before this call, which could change it. The call also overwrites the
        // status, so the messages come after it.
        SetControlForFind(false);
        const QString shown = Utf8(folder);
        // A plain file passes stat and is reported as not a folder. A missing path, or one that
        // runs through a file such as /etc/hosts/x, counts as no such folder; other errors, such
        // as a denied permission, show the system's own words.
        if (there) fStatus->setText(Fill("FindNotFolder", {shown}));
        else if (error == ENOENT || error == ENOTDIR) fStatus->setText(Fill("FindNoFolder", {shown}));
        else fStatus->setText(Fill("FindFolderUnread", {shown, QString::fromLocal8Bit(std::strerror(error))}));
        return;
    }
    fResults->Clear();
    fFound.RemoveAll();
    fPlacard->clear();
    fRoot = Utf8(folder);
    fItemsAdded = 0;
    ReleasePort();
    plat::UString portName;
    // The port exists before the finder starts, and the finder is given the name that came back in
    // portName, so its first message has somewhere to go.
    fPort = CPortComm::CreateCommPort(
        this, [] { return plat::UString::Lit(UniquePortName()); }, &NFindFile::Receive, &portName);
    fFinder = std::make_shared<CLocalFinder>();
    fFinder->SetPortName(portName);
    fFinder->SetBatching(fServices.batching);
    fFinder->SetFolder(plat::FSSpec{1, folder});
    if (fFind->isChecked() && fFind->isEnabled()) {
        const std::string text = TextOf(fFindText);
        fFinder->SetSearchForText(text.c_str(), fCase->isChecked(), fWhole->isChecked());
    } else {
        fFinder->SetSearchForText(nullptr, false, false);
    }
    // If the finder refuses to start, fFinding stays false and the next line returns the controls
    // to idle.
    fFinding = fFinder->FindFile(plat::UString::Lit(pattern), fInclude->isChecked());
    SetControlForFind(fFinding);
}

void NFindFile::StartRemote() {
    // A pane runs one command at a time; 0 means that it is idle.
    if (!fBrowser || !fLayer || fBrowser->AsyncCommand() != 0) return;
    if (fSearchFor->currentText().isEmpty() || fSearchIn->currentText().isEmpty()) return;
    AddTypedStringIntoCombo(fSearchFor);
    AddTypedStringIntoCombo(fSearchIn);
    const std::string pattern = fBrowser->RealFileName(Utf8(TextOf(fSearchFor)));
    const std::string folder = fBrowser->RealFileName(Utf8(TextOf(fSearchIn)));
    if (pattern.empty() || folder.empty()) return;
    // The rows hold bare pointers to hits that fFound owns, so the rows are cleared before the
    // hits are freed.
    fResults->Clear();
    fFound.RemoveAll();
    fPlacard->clear();
    fRoot = Utf8(TextOf(fSearchIn));
    fResults->Pane().SetRemotePath(fRoot);
    fItemsAdded = 0;
    fStopping = false;
    // The command takes its texts by position: pattern, folder, then "y" or "n" for subfolders,
    // for example "*.txt", "/pub", "y".
    const browser::SCommandParam param =
        browser::SCommandParam::Texts({pattern, folder, fInclude->isChecked() ? "y" : "n"});
    fFinding = fLayer->BeginToolCommand(cmdFindFile, param, fBrowser);
    SetControlForFind(fFinding);
}

// ---- Hits

void NFindFile::Receive(plat::LocalPort&, std::int32_t id, const plat::Data* payload, void* info) {
    // A message whose window can no longer be found is dropped.
    if (auto* self = static_cast<NFindFile*>(CPortComm::GetDestObject(info))) ReadEngineMessage(id, payload, *self);
}

void NFindFile::EngineItemsReady(CPortComm*) { TakeLocalHits(); }

// The last hits are taken first, because EndOfSearching counts the rows for its summary and then
// lets go of the finder.
void NFindFile::EngineEnded(CPortComm*) {
    TakeLocalHits();
    EndOfSearching(QString());
}

// Moves whatever the finder has gathered since the last call into the results. It does nothing
// without a finder, which covers a message that arrives after the search has ended.
void NFindFile::TakeLocalHits() {
    if (!fFinder) return;
    std::vector<SFoundItem> taken = fFinder->TakeFound();
    if (taken.empty()) return;
    std::vector<std::unique_ptr<FileInfoClass>> hits;
    hits.reserve(taken.size());
    for (SFoundItem& found : taken) {
        std::uint32_t attributes = S_ISDIR(found.mode) ? infotexts::kFolder : 0;
        if (S_ISLNK(found.mode)) attributes |= infotexts::kLink;
        // Turns nanoseconds into 65536ths of a second: 250,000,000 gives 0.25 and then 16384.
        // Anything below a full second stays under 65536 and fits the 16 bits.
        const auto fraction =
            static_cast<std::uint16_t>(double(found.modifiedNanoseconds) / kNanosecondsPerSecond * kFractionUnits);
        const plat::UTCDateTime when = plat::UnixToUTCDateTime(found.modifiedSeconds, fraction);
        const std::string permissions = NAppHelp::GetPermString(mode_t(found.mode));
        auto hit = std::make_unique<FileInfoClass>(nullptr, found.item.path.c_str(), found.size, attributes, &when,
                                                   permissions.c_str(), found.inode);
        // Its row shows the path, read from the name once.
        hit->displayName = nullptr;
        // Moves the item out of found, so this must follow the constructor above, which still
        // reads the path from it.
        hit->spec = std::make_unique<plat::FSSpec>(std::move(found.item));
        hits.push_back(std::move(hit));
    }
    // The results take ownership of local hits, unlike server hits, which fFound keeps. The count
    // grows by what Adopt reports, not by the number offered.
    fItemsAdded += std::uint32_t(fResults->Adopt(std::move(hits)));
    ShowCount();
}

void NFindFile::ShowCount() {
    const int count = int(fItemsAdded);
    fPlacard->setText(count ? Fill(count == 1 ? "Item" : "Items", {QString::number(count)}) : QString());
}

void NFindFile::AddFoundFiles(FoundHits hits) {
    std::vector<FindResults::SAdded> added;
    added.reserve(hits.size());
    for (auto& [hit, shown] : hits) {
        FileInfoClass* copy = hit.get();
        // A hit that the list turns down is still held by its unique_ptr and is freed with the
        // batch; only an accepted one is released.
        if (!fFound.Add(copy)) continue;
        (void)hit.release();  // the list owns it now
        added.push_back({copy, std::move(shown)});
    }
    if (added.empty()) return;
    fItemsAdded += std::uint32_t(added.size());
    ShowCount();
    fResults->Add(added);
}

// Ends either kind of search. The summary is the server's counts and is empty for a local search,
// whose counts come from the finder.
void NFindFile::EndOfSearching(const QString& summary, bool stopped) {
    stopped = stopped || fStopping;
    fStopping = false;
    fFinding = false;
    fStart->setEnabled(true);
    SetControlForFind(false);
    // The hits are the rows shown (files and folders alike); the folders are
    // those searched: the local finder's second number, the server search's
    // third (its second counts the folders found).
    unsigned found = 0, second = 0, third = 0;
    const std::string counts = fLocal ? (fFinder ? fFinder->GetFoundNum() : std::string()) : summary.toStdString();
    // Numbers that are missing stay 0, as with an empty summary. A local "12 5" gives 5 folders
    // searched; a server's "12 3 40" gives 40.
    std::sscanf(counts.c_str(), "%u %u %u", &found, &second, &third);
    const unsigned hits = fItemsAdded;
    const bool inside = fLocal && fFind->isChecked();
    // A search inside files names no folder count. The server window's hidden check box may still
    // be on from the defaults, which is why inside also asks for fLocal.
    const unsigned folders = inside ? 0 : fLocal ? second : third;
    const QString files = Text(hits == 1 ? "File" : "FileMany");
    fFilesFoundText = inside ? Fill("FoundStr1", {QString::number(hits), files})
                             : Fill("FoundStr", {QString::number(hits), files, QString::number(folders),
                                                 Text(folders == 1 ? "Folder" : "FoldMany")});
    // A stopped search says so after what it found; a walk that stopped at its depth limit says why.
    const QString notice =
        fLocal && fFinder ? Utf8(fFinder->SearchNotices()).section(QLatin1Char('\n'), 0, 0).trimmed()
                          : QString();
    if (!notice.isEmpty()) fFilesFoundText += QLatin1Char(' ') + notice;
    if (stopped) fFilesFoundText += QLatin1Char(' ') + Text("StatABOR");
    fStatus->setText(fFilesFoundText);
    // Only now, since the counts and the notices above are read from the finder.
    fFinder.reset();
    ReleasePort();
    fSearchFor->setFocus();
    fResults->Resort();
}

// ---- Acting on hits

void NFindFile::DoubleClick(int row) { OpenHit(fResults->At(row)); }

void NFindFile::OpenHit(const FindResults::SHit& chosen) {
    const FileInfoClass* hit = chosen.hit;
    if (!hit) return;
    if (fLocal) {
        if (hit->spec && fServices.revealLocal) fServices.revealLocal(hit->spec->path);
        return;
    }
    if (fFinding || !fBrowser || !fLayer || fBrowser->AsyncCommand() != 0) return;
    // The pane goes to the hit's folder and selects it there.
    fBrowser->SetSelectRemoteOn(chosen.shown.section(QLatin1Char('/'), -1));
    fBrowser->CommandState().cwdOnLink = true;
    // For "src/a.c" found in "/pub/src", the pane is sent to "/pub/src", the hit's name, with a.c
    // set beforehand as the item to select.
    fLayer->BeginToolCommand(cmdCwd, browser::SCommandParam::Texts({hit->name.str()}), fBrowser);
}

void NFindFile::GetInfo() {
    const FindResults::Hits chosen = fResults->Selected();
    // A server's hit needs its pane, which may have gone.
    if (chosen.empty() || !fServices.getInfo || (!fLocal && !fBrowser)) return;
    fServices.getInfo(*chosen.front().hit, chosen.front().shown, !fLocal);
}

// Fetches the first selected hit only. A false result makes the button beep.
bool NFindFile::Download() {
    const FindResults::Hits chosen = fResults->Selected();
    if (fLocal || fFinding || chosen.empty() || !fServices.download || !fBrowser) return false;
    return fServices.download(*chosen.front().hit, chosen.front().shown);
}

std::unique_ptr<QMimeData> NFindFile::WriteHits(const FindResults::Hits& hits, bool drag) const {
    if (!fLocal) {
        // A server's hit, the first dragged one only, while no search runs; fetched where it lands.
        const FileInfoClass* hit = hits.empty() ? nullptr : hits.front().hit;
        if (!drag || fFinding || !hit || (hit->attributes & infotexts::kFolder) || !fServices.dragOut) return nullptr;
        return fServices.dragOut(*hit, hits.front().shown);
    }
    // Local hits all go out as file URLs, for copying and dragging alike. Hits without a path are
    // skipped, and if none is left there is no data at all.
    QList<QUrl> urls;
    for (const FindResults::SHit& chosen : hits)
        if (chosen.hit->spec) urls << QUrl::fromLocalFile(Utf8(chosen.hit->spec->path));
    if (urls.isEmpty()) return nullptr;
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    return data;
}

bool NFindFile::CanViewOrEdit() const {
    // Only files: a folder or volume among the chosen hits turns both off.
    const FindResults::Hits chosen = fResults->Selected();
    if (chosen.empty()) return false;
    for (const FindResults::SHit& hit : chosen)
        if (hit.hit->attributes & (infotexts::kFolder | infotexts::kVolume)) return false;
    return true;
}

void NFindFile::ValidateViewAndEdit() {
    const bool can = CanViewOrEdit();
    fView->setEnabled(can);
    fEdit->setEnabled(can && (fLocal ? bool(fServices.editLocal) : bool(fServices.fetchHit)));
    // A local file opens through the desktop and needs no service, while a server's file has to be
    // fetched first.
    fOpen->setEnabled(can && (fLocal || bool(fServices.fetchHit)));
    fInfo->setEnabled(!fResults->Selected().empty());
}

// Checks the selection again, because the space bar gets here without passing through a button
// that could be disabled.
bool NFindFile::ViewOrEditFile(bool edit) {
    if (!CanViewOrEdit()) return false;
    const FindResults::Hits chosen = fResults->Selected();
    if (fLocal) {
        QStringList paths;
        for (const FindResults::SHit& hit : chosen)
            if (hit.hit->spec) paths << Utf8(hit.hit->spec->path);
        if (paths.isEmpty()) return false;
        // viewLocal's own result is not used: having called it counts as success, and having no
        // such service counts as failure. Viewing takes all chosen files, editing only the first.
        if (!edit) return fServices.viewLocal && (fServices.viewLocal(paths), true);
        return fServices.editLocal && fServices.editLocal(paths.front());
    }
    // A server's hit is fetched by the pane first; only the first chosen one.
    if (fFinding || !fBrowser || !fServices.fetchHit) return false;
    return fServices.fetchHit(*chosen.front().hit, chosen.front().shown, edit ? EHitUse::kEdit : EHitUse::kView);
}

bool NFindFile::OpenFile() {
    if (!CanViewOrEdit()) return false;
    const FindResults::Hits chosen = fResults->Selected();
    if (fLocal) {
        bool opened = false;
        // openUrl stands to the left of the or, so each file is opened even after one has
        // succeeded; swapped, the first success would skip the rest. One success among several
        // failures still returns true.
        for (const FindResults::SHit& hit : chosen)
            if (hit.hit->spec) opened = QDesktopServices::openUrl(QUrl::fromLocalFile(Utf8(hit.hit->spec->path))) || opened;
        return opened;
    }
    if (fFinding || !fBrowser || !fServices.fetchHit) return false;
    return fServices.fetchHit(*chosen.front().hit, chosen.front().shown, EHitUse::kOpen);
}

QStringList NFindFile::ShownHits() const { return fResults->Shown(); }

QString NFindFile::Status() const { return fStatus->text(); }

void NFindFile::CloseGetInfo() {
    // The pane's hits no longer come here.
    if (fBrowser) fBrowser->CommandState().findHits = nullptr;
    // Cleared before close, so that neither closeEvent nor the destructor touches the pane again.
    // A server search still running then ends at once in Start, without a stop being sent.
    fBrowser = nullptr;
    close();
}

void NFindFile::closeEvent(QCloseEvent* event) {
    if (fFinding) Start();
    // Not left to the destructor, because deletion follows the close only later and a batch could
    // arrive in between.
    if (fBrowser) fBrowser->CommandState().findHits = nullptr;
    StoreDefaults();
    QWidget::closeEvent(event);
}
