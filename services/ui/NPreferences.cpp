/*
 * Edits a working copy of the preferences, fForm, which Cancel leaves unused. The control makers
 * tie widgets to its fields by member pointers; Load writes the form to the widgets and Store
 * reads them back. Typed text reaches the form only through Store, so a method that reloads must
 * store first. Fonts, colours, editors and the sound are written to the form by their choosers.
 * The transfer type, ring tone, ftp helper and tutorial reset skip the form and act at once.
 * ClosePanel ends the editing either way and emits refreshRequested.
 */
#include "services/ui/NPreferences.h"
#include "services/ui/NDemo.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>

#include "platform/UserDefaults.h"
#include "seams/DesktopSignals.h"
#include "seams/Strings.h"
#include "seams/UStringQt.h"
#include "services/ui/AppHelpUi.h"
#include "services/ui/UploadServerPopups.h"

using prefsform::SPrefsForm;

namespace {

// Tags of the editor pop-ups' "Other..." items.
constexpr int kEditorOtherTag = 99;
constexpr int kEditor2OtherTag = 98;
constexpr int kWellWidth = 44;
constexpr int kShortField = 64;
constexpr int kCodeField = 56;
constexpr int kIconSize = 32;
// The theme icons of the pane images.
struct PaneIcon {
    const char* image;
    const char* themeName;
};
constexpr PaneIcon kPaneIcons[] = {
    {"general", "preferences-system"},   {"browser", "system-file-manager"},
    {"ftppref", "network-server"},       {"transfer", "network-transmit-receive"},
    {"action", "preferences-desktop-font"}, {"transmgr", "accessories-text-editor"},
    {"prnotif", "preferences-desktop-notification"},
};

QColor ToQColor(const CalibratedColor& c) { return QColor::fromRgbF(c.red, c.green, c.blue, c.alpha); }
CalibratedColor FromQColor(const QColor& c) {
    return {static_cast<float>(c.redF()), static_cast<float>(c.greenF()), static_cast<float>(c.blueF()),
            static_cast<float>(c.alphaF())};
}

// Starts from the application's font and overrides only what can be used: a family that is empty
// or not installed keeps the application's family, and a size of 0 or less keeps its size. Without
// the family test Qt would silently pick a substitute.
QFont ToQFont(const BrowserFont& font) {
    QFont shown = QApplication::font();
    const QString family = seams::ToQString(font.name);
    if (!family.isEmpty() && QFontDatabase::hasFamily(family)) shown.setFamily(family);
    if (font.size > 0) shown.setPointSizeF(font.size);
    return shown;
}

// Family and size as one text: a font named Sans at 12 gives "Sans 12", and at 12.5 gives "Sans
// 12.5".
QString FontText(const BrowserFont& font) {
    return QStringLiteral("%1 %2").arg(seams::ToQString(font.name)).arg(double(font.size));
}

QGroupBox* Box(const QString& title, QLayout* layout) {
    auto* box = new QGroupBox(title);
    box->setLayout(layout);
    return box;
}

}  // namespace

// Builds the widgets once; no value from the form is shown until ShowPanel calls Load. Text needs
// fServices, so the services are moved into the member before the first control is made.
NPreferences::NPreferences(Services services, QWidget* parent)
    : QDialog(parent), fServices(std::move(services)) {
    setObjectName(QStringLiteral("preferencesWindow"));
    setModal(false);
    auto* outer = new QVBoxLayout(this);
    // Makes the window follow the size its contents ask for, so it shrinks and grows with the
    // shown pane and cannot be resized by hand.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    fToolbar = new QToolBar(this);
    outer->addWidget(fToolbar);
    fContent = new QVBoxLayout;
    outer->addLayout(fContent);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(Text("BtnOK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(Text("BtnCancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // 1 stands for OK and 0 for Cancel; both go through ClosePanel instead of accept and reject,
    // which would skip the form's confirm or cancel step.
    connect(ok, &QPushButton::clicked, this, [this] { ClosePanel(1); });
    connect(cancel, &QPushButton::clicked, this, [this] { ClosePanel(0); });
    outer->addWidget(buttons);

    // The position in this list is the pane number, 0 for the general pane to 6 for the notices.
    // It must agree with the order and the numbers of kPanes, and with the literal 4 that tact
    // uses for the appearance pane. The panes have no parent until tact puts one in the window, so
    // they are hidden here.
    fViews = {MakeGeneralPane(), MakeBrowserPane(), MakeFtpPane(), MakeTransferPane(),
              MakeAppearancePane(), MakeEditorsPane(), MakeNotifPane()};
    for (QWidget* view : fViews) view->hide();
    MakeToolbar();
}

// The pane in the window is a child and goes with it; the panes that are out of the layout have no
// parent, so nothing else would delete them.
NPreferences::~NPreferences() {
    for (QWidget* view : fViews)
        if (view && !view->parent()) delete view;
}

QString NPreferences::Text(const char* key) const { return fServices.strings.Localized(key); }

// Null for a number outside the list; tact and ShowPanel rely on this when fShown is -1, meaning
// that no pane is in the window.
QWidget* NPreferences::PaneView(int pane) const {
    return pane >= 0 && pane < static_cast<int>(fViews.size()) ? fViews[pane] : nullptr;
}

// ---- Control makers: each control is bound to its field of the form

QCheckBox* NPreferences::Check(const char* name, const char* key, bool SPrefsForm::*field) {
    auto* box = new QCheckBox(Text(key));
    box->setObjectName(QString::fromLatin1(name));
    fChecks.push_back({box, field});
    // toggled also fires when Load sets the box, so fLoading keeps a half-loaded window from being
    // stored over the form. On a user's click the whole form is read back before ApplyEnabling,
    // because the enabling rules look at the form and not at the widgets. clicked handlers added
    // to a box elsewhere run after this one, since Qt emits toggled first.
    connect(box, &QCheckBox::toggled, this, [this] {
        if (fLoading) return;
        Store();
        ApplyEnabling();
    });
    return box;
}

// Typing changes only the widget: no signal is bound here, and the text reaches the form at the
// next Store. A width of 0 or less leaves the field to the layout.
QLineEdit* NPreferences::Field(const char* name, QString SPrefsForm::*value, int width) {
    auto* field = new QLineEdit;
    field->setObjectName(QString::fromLatin1(name));
    if (width > 0) field->setFixedWidth(width);
    fTexts.push_back({field, value});
    return field;
}

// The ids given to the radio buttons are the values kept in the form. The QButtonGroup belongs to
// the window, but the radio buttons belong to their pane.
QButtonGroup* NPreferences::Group(const char* name, int SPrefsForm::*value) {
    auto* group = new QButtonGroup(this);
    group->setObjectName(QString::fromLatin1(name));
    fGroups.push_back({group, value});
    connect(group, &QButtonGroup::idClicked, this, [this] {
        if (fLoading) return;
        Store();
        ApplyEnabling();
    });
    return group;
}

// tagged decides what the form holds: the data of the chosen item, as for the line ending, or its
// index, as for the double-click actions. With no field the combo is left out of Load and Store
// and has to be filled and read separately, as the editor pop-ups are.
QComboBox* NPreferences::Combo(const char* name, int SPrefsForm::*value, bool tagged) {
    auto* combo = new QComboBox;
    combo->setObjectName(QString::fromLatin1(name));
    if (value) fCombos.push_back({combo, value, tagged});
    return combo;
}

// The well is bound twice: through fWells, so that Load can paint it, and through the click, which
// hands the same member pointer to ChooseWellColor. Store skips the wells, as their colours are
// already in the form.
QPushButton* NPreferences::Well(const char* name, CalibratedColor SPrefsForm::*color) {
    auto* well = new QPushButton;
    well->setObjectName(QString::fromLatin1(name));
    well->setFixedWidth(kWellWidth);
    fWells.push_back({well, color});
    connect(well, &QPushButton::clicked, this, [this, well, color] { ChooseWellColor(well, color); });
    return well;
}

// ---- Panes

QWidget* NPreferences::MakeGeneralPane() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("iMiscView"));
    auto* columns = new QHBoxLayout(view);
    auto* left = new QVBoxLayout;
    auto* start = new QVBoxLayout;
    // The radio buttons of this box share one parent, and Qt would make them a single exclusive
    // set; a QButtonGroup for each choice keeps the start view and the start folders independent.
    QButtonGroup* startWith = Group("iStartWith", &SPrefsForm::startWith);
    for (auto [tag, key] : {std::pair{1, "PrefStartBrowser"}, std::pair{2, "PrefStartAddressBook"}}) {
        auto* radio = new QRadioButton(Text(key));
        startWith->addButton(radio, tag);
        start->addWidget(radio);
    }
    start->addSpacing(8);  // a second choice of its own
    QButtonGroup* onStartup = Group("iDefSiteSwitch", &SPrefsForm::onStartup);
    for (auto [tag, key] : {std::pair{1, "PrefStartLastFolders"}, std::pair{2, "PrefStartHome"}}) {
        auto* radio = new QRadioButton(Text(key));
        onStartup->addButton(radio, tag);
        start->addWidget(radio);
    }
    start->addWidget(Check("iQuitOnLast", "PrefQuitOnLast", &SPrefsForm::quitOnLast));
    start->addWidget(Check("iCFU", "PrefCFU", &SPrefsForm::cfu));
    start->addWidget(Check("iTutorial", "PrefTutorial", &SPrefsForm::tutorial));
    auto* resetTutorial = new QPushButton(Text("PrefResetTutorial"));
    resetTutorial->setObjectName(QStringLiteral("iResetTutorial"));
    // Resetting writes to the store directly, so without one the button is off; OK and Cancel have
    // no part in it.
    resetTutorial->setEnabled(fServices.store != nullptr);
    connect(resetTutorial, &QPushButton::clicked, this, [this] {
        if (fServices.store) NDemo::ResetTutorial(*fServices.store);
    });
    start->addWidget(resetTutorial, 0, Qt::AlignLeft);
    left->addWidget(Box(Text("PrefStartGroup"), start));

    auto* window = new QVBoxLayout;
    QButtonGroup* tools = Group("iToolSelect", &SPrefsForm::toolSelect);
    for (auto [tag, key] : {std::pair{1, "PrefToolsIconText"}, std::pair{2, "PrefToolsIcon"}}) {
        auto* radio = new QRadioButton(Text(key));
        tools->addButton(radio, tag);
        window->addWidget(radio);
    }
    window->addWidget(Check("iSideBarDisc", "PrefSideBarDisc", &SPrefsForm::sideBarDisc));
    window->addWidget(Check("iSideBarFavor", "PrefSideBarFavor", &SPrefsForm::sideBarFavor));
    window->addWidget(Check("iKWELfavors", "PrefKwelFavor", &SPrefsForm::kwelFavors));
    window->addWidget(Check("iShowQuick", "PrefShowQuick", &SPrefsForm::showQuick));
    window->addWidget(Check("iLeoSelect", "PrefLeoSelect", &SPrefsForm::leoSelect));
    window->addWidget(Check("historyLog", "PrefHistoryLog", &SPrefsForm::historyLog));
    window->addWidget(Check("pAB", "PrefPublishAB", &SPrefsForm::publishAB));
    window->addWidget(Check("closeAllLocked", "PrefCloseAllLocked", &SPrefsForm::closeAllLocked));
    left->addWidget(Box(Text("PrefWindowGroup"), window));
    left->addStretch();
    columns->addLayout(left);

    auto* right = new QVBoxLayout;
    auto* helper = new QVBoxLayout;
    // Not made by Check, as its state comes from fServices.currentHelper and not from the form.
    // clicked is used because ShowHelper calls setChecked, which must not run SetHelper again.
    iCurrHelperBtn = new QCheckBox(Text("PrefFtpHelper"));
    iCurrHelperBtn->setObjectName(QStringLiteral("iCurrHelperBtn"));
    connect(iCurrHelperBtn, &QCheckBox::clicked, this, [this](bool on) { SetHelper(on); });
    helper->addWidget(iCurrHelperBtn);
    iCuttentHelper = new QLabel;
    iCuttentHelper->setObjectName(QStringLiteral("iCuttentHelper"));
    helper->addWidget(iCuttentHelper);
    right->addWidget(Box(Text("PrefFtpHelperGroup"), helper));

    // File sharing: shown as stored, and off (the program runs no file server).
    auto* sharing = new QFormLayout;
    QCheckBox* allow = Check("iShAllow", "PrefShAllow", &SPrefsForm::shAllow);
    allow->setEnabled(false);
    sharing->addRow(allow);
    sharing->addRow(Text("PrefShIP"), Field("iShIP", &SPrefsForm::shIP));
    auto* home = new QHBoxLayout;
    QLineEdit* homeField = Field("iShLogFold", &SPrefsForm::shLogFold);
    home->addWidget(homeField);
    auto* homeButton = new QPushButton(Text("PrefChoose"));
    homeButton->setObjectName(QStringLiteral("iShSetBtn"));
    connect(homeButton, &QPushButton::clicked, this, [this, homeField] { SetFolder(homeField); });
    home->addWidget(homeButton);
    sharing->addRow(Text("PrefShHome"), home);
    sharing->addRow(Check("iShChroot", "PrefShChroot", &SPrefsForm::shChroot));
    sharing->addRow(Check("iShResUser", "PrefShResUser", &SPrefsForm::shResUser));
    sharing->addRow(Text("PrefShUser"), Field("iShUser", &SPrefsForm::shUser));
    QLineEdit* pass = Field("iShPass", &SPrefsForm::shPass);
    pass->setEchoMode(QLineEdit::Password);
    sharing->addRow(Text("PrefShPass"), pass);
    // Each port with what the running server uses: the file server never
    // runs, so "off"; the address book's port while it is published.
    const struct {
        const char* key;
        const char* field;
        const char* state;
        QString SPrefsForm::*value;
    } kPorts[] = {
        {"PrefShPort", "iCTCPort", "iCTCPort0", &SPrefsForm::ctcPort},
        {"PrefShPort1", "iCTC1Port", "iCTC1Port0", &SPrefsForm::ctc1Port},
        {"PrefPABPort", "iPABPort", "iPABPort0", &SPrefsForm::pabPort},
    };
    for (const auto& port : kPorts) {
        auto* row = new QHBoxLayout;
        row->addWidget(Field(port.field, port.value, kShortField));
        auto* state = new QLabel(Text("coff"));
        state->setObjectName(QString::fromLatin1(port.state));
        // The state label starts as off, and only the address book's is kept, in fPABState, for
        // ShowPanel to update; the member pointer tells the rows apart.
        if (port.value == &SPrefsForm::pabPort) fPABState = state;
        row->addWidget(state);
        row->addStretch();
        sharing->addRow(Text(port.key), row);
    }
    auto* sharingBox = Box(Text("PrefSharingGroup"), sharing);
    sharingBox->setObjectName(QStringLiteral("iSharingView"));
    right->addWidget(sharingBox);
    right->addStretch();
    columns->addLayout(right);
    return view;
}

QWidget* NPreferences::MakeBrowserPane() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("iGeneralView"));
    auto* columns = new QHBoxLayout(view);
    auto* list = new QVBoxLayout;
    list->addWidget(Check("iFolderFirst", "PrefFolderFirst", &SPrefsForm::folderFirst));
    list->addWidget(Check("iCaseComp", "PrefCaseComp", &SPrefsForm::caseComp));
    list->addWidget(Check("iShowAlias", "PrefShowAlias", &SPrefsForm::showAlias));
    list->addWidget(Check("iShowHidden", "PrefShowHidden", &SPrefsForm::showHidden));
    list->addWidget(Check("iShowFullPath", "PrefShowFullPath", &SPrefsForm::showFullPath));
    list->addWidget(Check("iAlternating", "PrefAlternating", &SPrefsForm::alternating));
    list->addWidget(Check("iOffline", "PrefOffline", &SPrefsForm::offline));
    QCheckBox* limit = Check("iCacheLimit", "PrefCacheLimit", &SPrefsForm::cacheLimit);
    limit->setContentsMargins(20, 0, 0, 0);
    list->addWidget(limit);
    list->addStretch();
    columns->addWidget(Box(Text("PrefListGroup"), list));

    auto* shown = new QVBoxLayout;
    shown->addWidget(Check("iCol2", "PrefColSize", &SPrefsForm::col2));
    iCol3 = Check("iCol3", "PrefColDate", &SPrefsForm::col3);
    shown->addWidget(iCol3);
    auto* dateParts = new QVBoxLayout;
    dateParts->setContentsMargins(20, 0, 0, 0);
    iCol3Date = Check("iCol3Date", "PrefColDateDate", &SPrefsForm::col3Date);
    iCol3Time = Check("iCol3Time", "PrefColDateTime", &SPrefsForm::col3Time);
    iSeconds = Check("iSeconds", "PrefColSeconds", &SPrefsForm::seconds);
    for (QCheckBox* box : {iCol3Date, iCol3Time, iSeconds}) dateParts->addWidget(box);
    shown->addLayout(dateParts);
    shown->addWidget(Check("iKind", "PrefColKind", &SPrefsForm::kind));
    shown->addWidget(Check("iCol5", "PrefColAttributes", &SPrefsForm::col5));
    shown->addStretch();
    // These run on a click, after the toggled handler of Check has stored the form. They may
    // change other boxes of the set, which is why they end in a full Load; being bound to clicked,
    // they are not started again by it.
    connect(iCol3, &QCheckBox::clicked, this, [this] { DateColumnChanged(); });
    connect(iCol3Date, &QCheckBox::clicked, this, [this] { DateBoxChanged(prefsform::kDateBoxDate); });
    connect(iCol3Time, &QCheckBox::clicked, this, [this] { DateBoxChanged(prefsform::kDateBoxTime); });
    connect(iSeconds, &QCheckBox::clicked, this, [this] { DateBoxChanged(prefsform::kDateBoxSeconds); });
    columns->addWidget(Box(Text("PrefColumnsGroup"), shown));
    return view;
}

QWidget* NPreferences::MakeFtpPane() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("iFtpView"));
    auto* layout = new QVBoxLayout(view);
    auto* retry = new QFormLayout;
    QLineEdit* connRetry = Field("iConnRetry", &SPrefsForm::connRetry, kShortField);
    QLineEdit* delay = Field("iConnRetryDelay", &SPrefsForm::connRetryDelay, kShortField);
    retry->addRow(Text("PrefConnRetry"), connRetry);
    retry->addRow(Text("PrefConnRetryDelay"), delay);
    layout->addWidget(Box(Text("PrefConnectGroup"), retry));
    auto* links = new QVBoxLayout;
    links->addWidget(Check("iResolveLinks", "PrefResolveLinks", &SPrefsForm::resolveLinks));
    links->addWidget(Check("iFollowLinks", "PrefFollowLinks", &SPrefsForm::followLinks));
    links->addWidget(Check("iLocalLinks", "PrefLocalLinks", &SPrefsForm::localLinks));
    links->addWidget(Check("iDefPerm", "PrefDefPerm", &SPrefsForm::defPerm));
    links->addWidget(Check("iPresDate", "PrefPresDate", &SPrefsForm::presDate));
    links->addWidget(Check("iDSStore", "PrefDSStore", &SPrefsForm::dsStore));
    layout->addWidget(Box(Text("PrefFilesGroup"), links));
    layout->addStretch();
    return view;
}

QWidget* NPreferences::MakeTransferPane() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("iTransView"));
    auto* layout = new QVBoxLayout(view);
    auto* text = new QFormLayout;
    auto* codes = new QHBoxLayout;
    codes->addWidget(Field("iTxtCre", &SPrefsForm::txtCre, kCodeField));
    codes->addWidget(new QLabel(Text("PrefTxtTyp")));
    codes->addWidget(Field("iTxtTyp", &SPrefsForm::txtTyp, kCodeField));
    codes->addStretch();
    text->addRow(Text("PrefTxtCre"), codes);
    text->addRow(Text("PrefAsText"), Field("iAsText", &SPrefsForm::asText));
    QComboBox* lineEnd = Combo("iLineEnd", &SPrefsForm::lineEnd, true);
    lineEnd->addItem(Text("PrefLineEndMac"), NPrefs::kLineEndDefault);
    lineEnd->addItem(Text("PrefLineEndUnix"), NPrefs::kLineEndUnix);
    text->addRow(Text("PrefLineEnd"), lineEnd);
    text->addRow(Check("iSetTxt", "PrefSetTxt", &SPrefsForm::setTxt));
    text->addRow(Check("iOptTextFiles", "PrefOptTextFiles", &SPrefsForm::optTextFiles));
    layout->addWidget(Box(Text("PrefTextGroup"), text));

    // The transfer type acts at once, as the toolbar's choice does.
    auto* type = new QHBoxLayout;
    // Not made by Group, because the choice is kept in the store and has no field in the form that
    // Load or Store would touch.
    auto* types = new QButtonGroup(this);
    types->setObjectName(QStringLiteral("transferType"));
    // The tags are the transfer modes the windows' transfers read (1 automatic, 2 binary, 3 text);
    // a value out of that range is read as automatic, and shown so.
    int stored = fServices.store ? NAppHelp::GetIntFromPrefsOrSetDef(*fServices.store, prefsform::kTransferTypeKey,
                                                                     prefsform::kTransferTypeAutomatic)
                                 : prefsform::kTransferTypeAutomatic;
    if (stored < prefsform::kTransferTypeAutomatic || stored > prefsform::kTransferTypeText)
        stored = prefsform::kTransferTypeAutomatic;
    for (auto [tag, key] : {std::pair{prefsform::kTransferTypeAutomatic, "PrefTypeAuto"},
                            std::pair{prefsform::kTransferTypeBinary, "PrefTypeBinary"},
                            std::pair{prefsform::kTransferTypeText, "PrefTypeText"}}) {
        auto* radio = new QRadioButton(Text(key));
        types->addButton(radio, tag);
        radio->setChecked(tag == stored);
        type->addWidget(radio);
    }
    type->addStretch();
    // Writes only on a click; the setChecked above does not come here. Without a store the choice
    // is shown but kept nowhere.
    connect(types, &QButtonGroup::idClicked, this, [this](int tag) {
        if (fServices.store) fServices.store->Set(prefsform::kTransferTypeKey, plat::Value(tag));
    });
    layout->addWidget(Box(Text("PrefTypeGroup"), type));

    auto* segments = new QVBoxLayout;
    QCheckBox* segmenting = Check("turboMode", "PrefSegmenting", &SPrefsForm::segmenting);
    segments->addWidget(segmenting);
    auto* size = new QHBoxLayout;
    size->setContentsMargins(20, 0, 0, 0);
    iSD1 = new QLabel(Text("PrefSegSize"));
    iSD1->setObjectName(QStringLiteral("iSD1"));
    size->addWidget(iSD1);
    iSegSize = Field("iSegSize", &SPrefsForm::segSize, kShortField);
    size->addWidget(iSegSize);
    size->addWidget(new QLabel(Text("PrefSegUnit")));
    size->addStretch();
    segments->addLayout(size);
    segments->addWidget(Check("iSegmentsInTM", "PrefSegmentsInTM", &SPrefsForm::segmentsInTM));
    // textEdited comes from typing and not from setText, so Load does not set off the check of the
    // number.
    connect(iSegSize, &QLineEdit::textEdited, this, [this] { NumberFieldChanged(iSegSize); });
    layout->addWidget(Box(Text("PrefSegmentGroup"), segments));
    layout->addStretch();
    return view;
}

QWidget* NPreferences::MakeAppearancePane() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("iActionsView"));
    auto* layout = new QVBoxLayout(view);
    auto* fonts = new QGridLayout;
    // 1 is the left list's font and colour, 2 the right list's; the same numbers go to SetFont and
    // SetTextColor and are compared with fFontSet. The row is the number less one, so the reset
    // button takes row 2.
    for (int which : {1, 2}) {
        auto* field = new QLineEdit;
        field->setObjectName(which == 1 ? QStringLiteral("iFont1") : QStringLiteral("iFont2"));
        field->setReadOnly(true);
        field->setMinimumWidth(220);
        (which == 1 ? iFont1 : iFont2) = field;
        auto* font = new QPushButton(Text("PrefSetFont"));
        font->setObjectName(which == 1 ? QStringLiteral("setFont1") : QStringLiteral("setFont2"));
        connect(font, &QPushButton::clicked, this, [this, which] { SetFont(which); });
        auto* color = new QPushButton(Text("PrefSetTextColor"));
        color->setObjectName(which == 1 ? QStringLiteral("setColor1") : QStringLiteral("setColor2"));
        connect(color, &QPushButton::clicked, this, [this, which] { SetTextColor(which); });
        fonts->addWidget(new QLabel(Text(which == 1 ? "PrefLeftFont" : "PrefRightFont")), which - 1, 0);
        fonts->addWidget(field, which - 1, 1);
        fonts->addWidget(font, which - 1, 2);
        fonts->addWidget(color, which - 1, 3);
    }
    auto* reset = new QPushButton(Text("PrefDefaults"));
    reset->setObjectName(QStringLiteral("setDefault"));
    connect(reset, &QPushButton::clicked, this, [this] { SetDefault(); });
    fonts->addWidget(reset, 2, 3);
    layout->addWidget(Box(Text("PrefFontsGroup"), fonts));

    auto* wells = new QGridLayout;
    const struct {
        const char* name;
        const char* key;
        CalibratedColor SPrefsForm::*color;
    } kWells[] = {
        {"iLocalColor", "PrefLocalBack", &SPrefsForm::localColor},
        {"iRemoteColor", "PrefRemoteBack", &SPrefsForm::remoteColor},
        {"iLinkColor", "PrefLinkColor", &SPrefsForm::linkColor},
        {"iHiddenColor", "PrefHiddenColor", &SPrefsForm::hiddenColor},
        {"iZipColor", "PrefZipColor", &SPrefsForm::zipColor},
        {"iPackedColor", "PrefPackedColor", &SPrefsForm::packedColor},
    };
    // Two wells to a row, each followed by its label: index 3, the hidden colour, goes to row 3 /
    // 2 = 1 with its well in column 1 * 2 = 2 and its label in column 3.
    int index = 0;
    for (const auto& w : kWells) {
        wells->addWidget(Well(w.name, w.color), index / 2, (index % 2) * 2);
        wells->addWidget(new QLabel(Text(w.key)), index / 2, (index % 2) * 2 + 1);
        ++index;
    }
    layout->addWidget(Box(Text("PrefColorsGroup"), wells));

    auto* actions = new QGridLayout;
    // Untagged, so the form holds the index: the order of the items is the stored value and must
    // not change. The data numbers repeat the index and are not read back.
    iLocAct = Combo("iLocAct", &SPrefsForm::locAct, false);
    iLocAct->addItem(Text("PrefLocOpen"), 0);
    iLocAct->addItem(Text("PrefLocSend"), 1);
    iActionLabel1 = new QLabel;
    iActionLabel1->setObjectName(QStringLiteral("iActionLabel1"));
    iRemAct = Combo("iRemAct", &SPrefsForm::remAct, false);
    iRemAct->addItem(Text("PrefRemDownload"), 0);
    iRemAct->addItem(Text("PrefRemEdit"), 1);
    iRemAct->addItem(Text("PrefRemOpen"), 2);
    iActionLabel2 = new QLabel;
    iActionLabel2->setObjectName(QStringLiteral("iActionLabel2"));
    actions->addWidget(new QLabel(Text("PrefLocAct")), 0, 0);
    actions->addWidget(iLocAct, 0, 1);
    actions->addWidget(iActionLabel1, 0, 2);
    actions->addWidget(new QLabel(Text("PrefRemAct")), 1, 0);
    actions->addWidget(iRemAct, 1, 1);
    actions->addWidget(iActionLabel2, 1, 2);
    QButtonGroup* doubleDef = Group("iDoubleDef", &SPrefsForm::doubleDef);
    auto* where = new QHBoxLayout;
    for (auto [tag, key] : {std::pair{prefsform::kDoubleDefFolder, "PrefDoubleDefFolder"},
                            std::pair{prefsform::kDoubleDefAsk, "PrefDoubleDefAsk"}}) {
        auto* radio = new QRadioButton(Text(key));
        radio->setObjectName(tag == prefsform::kDoubleDefFolder ? QStringLiteral("iDoubleDefFolder")
                                                                  : QStringLiteral("iDoubleDefAsk"));
        doubleDef->addButton(radio, tag);
        where->addWidget(radio);
    }
    where->addStretch();
    actions->addLayout(where, 2, 1, 1, 2);
    // Combo binds no signal, so the whole form is stored here before the labels and the enabling
    // are worked out again.
    for (QComboBox* combo : {iLocAct, iRemAct})
        connect(combo, &QComboBox::activated, this, [this] {
            Store();
            ShowActionLabels();
            ApplyEnabling();
        });
    layout->addWidget(Box(Text("PrefDoubleClickGroup"), actions));
    layout->addStretch();
    return view;
}

QWidget* NPreferences::MakeEditorsPane() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("iTMView"));
    auto* layout = new QVBoxLayout(view);
    auto* editors = new QFormLayout;
    iEditorCombo = Combo("iEditorCombo", nullptr, false);
    iEditor2Combo = Combo("iEditor2Combo", nullptr, false);
    for (QComboBox* combo : {iEditorCombo, iEditor2Combo}) {
        combo->setMinimumWidth(260);
        const bool second = combo == iEditor2Combo;
        connect(combo, &QComboBox::activated, this, [this, combo, second] { GetEditor(combo, second); });
    }
    editors->addRow(Text("PrefEditor"), iEditorCombo);
    editors->addRow(Text("PrefEditor2"), iEditor2Combo);
    editors->addRow(Text("PrefEditCss"), Field("iEditCss", &SPrefsForm::editCss, kShortField));
    layout->addWidget(Box(Text("PrefEditorsGroup"), editors));
    auto* after = new QFormLayout;
    after->addRow(Check("iMakeDefAct", "PrefMakeDefAct", &SPrefsForm::makeDefAct));
    after->addRow(Text("PrefDefActionFor"), Field("iDefActionFor", &SPrefsForm::defActionFor));
    after->addRow(Check("iMoveToTrash", "PrefMoveToTrash", &SPrefsForm::moveToTrash));
    layout->addWidget(Box(Text("PrefAfterGroup"), after));
    layout->addStretch();
    return view;
}

QWidget* NPreferences::MakeNotifPane() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("iNotifView"));
    auto* layout = new QVBoxLayout(view);
    auto* queue = new QFormLayout;
    iTMMaxFiles = Field("iTMMaxFiles", &SPrefsForm::tmMaxFiles, kShortField);
    connect(iTMMaxFiles, &QLineEdit::textEdited, this, [this] { NumberFieldChanged(iTMMaxFiles); });
    queue->addRow(Text("PrefTMMaxFiles"), iTMMaxFiles);
    queue->addRow(Check("iTMRmvAfter", "PrefTMRmvAfter", &SPrefsForm::tmRmvAfter));
    auto* folder = new QHBoxLayout;
    QLineEdit* down = Field("iTMDefDownFold", &SPrefsForm::tmDefDownFold);
    folder->addWidget(down);
    auto* choose = new QPushButton(Text("PrefChoose"));
    choose->setObjectName(QStringLiteral("chooseDownFolder"));
    connect(choose, &QPushButton::clicked, this, [this, down] { SetFolder(down); });
    folder->addWidget(choose);
    queue->addRow(Text("PrefTMDefDownFold"), folder);
    iTMUploadSrv = new QComboBox;
    iTMUploadSrv->setObjectName(QStringLiteral("iTMUploadSrv"));
    iTMUploadSrv->setMinimumWidth(220);
    // The path list is refilled at once, so that the paths offered belong to the chosen server.
    // iTMPath needs no handler of its own, as Store reads it.
    connect(iTMUploadSrv, &QComboBox::activated, this, [this] {
        fForm.tmUploadServer = iTMUploadSrv->currentData().toString();
        FillFavorities();
    });
    queue->addRow(Text("PrefTMUploadSrv"), iTMUploadSrv);
    iTMPath = new QComboBox;
    iTMPath->setObjectName(QStringLiteral("iTMPath"));
    queue->addRow(Text("PrefTMPath"), iTMPath);
    layout->addWidget(Box(Text("PrefQueueGroup"), queue));

    auto* notices = new QVBoxLayout;
    QCheckBox* beep = Check("iBeep", "PrefBeep", &SPrefsForm::beep);
    notices->addWidget(beep);
    auto* tone = new QHBoxLayout;
    tone->setContentsMargins(20, 0, 0, 0);
    tone->addWidget(new QLabel(Text("PrefRingTone")));
    iRingTone = new QComboBox;
    iRingTone->setObjectName(QStringLiteral("iRingTone"));
    iRingTone->setMinimumWidth(200);
    connect(iRingTone, &QComboBox::activated, this, [this] { SoundAction(); });
    tone->addWidget(iRingTone, 1);
    notices->addLayout(tone);
    notices->addWidget(Check("iAltSound", "PrefAltSound", &SPrefsForm::altSound));
    // The beep box's own rule for the ring tone, after the rules of every box.
    connect(beep, &QCheckBox::clicked, this, [this] {
        iRingTone->setEnabled(prefsform::RingToneEnabledAfter(prefsform::kBeepBoxTag, fForm));
    });
    auto* sound = new QHBoxLayout;
    sound->setContentsMargins(20, 0, 0, 0);
    iSoundName = new QLabel;
    iSoundName->setObjectName(QStringLiteral("soundName"));
    sound->addWidget(iSoundName, 1);
    auto* soundButton = new QPushButton(Text("PrefChoose"));
    soundButton->setObjectName(QStringLiteral("iSndBtn"));
    connect(soundButton, &QPushButton::clicked, this, [this] { ChooseSound(); });
    sound->addWidget(soundButton);
    notices->addLayout(sound);
    notices->addWidget(Check("iAutoClose", "PrefAutoClose", &SPrefsForm::autoClose));
    layout->addWidget(Box(Text("PrefNoticesGroup"), notices));
    layout->addStretch();
    return view;
}

// Makes one checkable action for each entry of kPanes. The group is exclusive, so checking the
// action of the pane on show clears the one before it.
void NPreferences::MakeToolbar() {
    fToolbar->setObjectName(QString::fromLatin1(prefsform::kToolbarIdentifier));
    fToolbar->setMovable(false);
    fToolbar->setFloatable(false);
    fToolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    fToolbar->setIconSize(QSize(kIconSize, kIconSize));
    fPaneActions = new QActionGroup(this);
    fPaneActions->setExclusive(true);
    for (const prefsform::SPrefsPane& pane : prefsform::kPanes) {
        // The program's own image is the fallback; a desktop theme icon takes its place only when
        // the theme has one of that name.
        QIcon icon = AppHelpUi::NamedIcon(QString::fromLatin1(pane.image));
        for (const PaneIcon& entry : kPaneIcons)
            if (qstrcmp(entry.image, pane.image) == 0 && QIcon::hasThemeIcon(QString::fromLatin1(entry.themeName)))
                icon = QIcon::fromTheme(QString::fromLatin1(entry.themeName));
        QAction* item = fToolbar->addAction(icon, Text(pane.labelKey));
        item->setObjectName(QString::fromLatin1(pane.identifier));
        item->setToolTip(Text(pane.titleKey));
        item->setCheckable(true);
        item->setData(pane.number);
        // Ctrl+1 to Ctrl+7 show the panes from the keyboard.
        item->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + pane.number)));
        item->setShortcutContext(Qt::WindowShortcut);
        fPaneActions->addAction(item);
        const int number = pane.number;
        connect(item, &QAction::triggered, this, [this, number] { tact(number); });
    }
}

// ---- Opening and closing

void NPreferences::ShowPanel() {
    // An open window keeps its pending edits: it is only brought forward, as a new form would
    // overwrite them.
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    // A fresh form at each opening is what makes Cancel work: edits left in the old form are
    // dropped here. The opening rules run before Load, so the widgets show their outcome.
    fForm = prefsform::PrefsFormFrom(fServices.model, fServices.store);
    prefsform::RunOpeningRules(fForm);
    fFontSet = 0;
    Load();
    ShowHelper();
    if (fPABState) {
        // With no callback the port counts as -1; a port of 0 or less shows as off.
        const int port = fServices.currentPABPort ? fServices.currentPABPort() : -1;
        fPABState->setText(port > 0 ? QString::number(port) : Text("coff"));
    }
    // Every run starts with the first pane; a reopening shows the one shown last.
    const int pane = prefsform::OpeningPane(fServices.model.LastTab());
    fServices.model.SetLastTab(pane);
    // Takes the pane of the last opening out and sets fShown to -1. Otherwise tact could find its
    // pane already on show and return early, without setting the focus or the window title.
    if (QWidget* shown = PaneView(fShown)) {
        fContent->removeWidget(shown);
        shown->hide();
        shown->setParent(nullptr);
    }
    fShown = -1;
    tact(pane);
    show();
    raise();
    activateWindow();
}

// Puts one pane in the window and takes the former one out. An unknown number or the pane already
// shown changes nothing, apart from closing an open chooser when the number is not 4.
void NPreferences::tact(int pane) {
    if (pane != 4 && fChooser) fChooser->close();
    QWidget* view = PaneView(pane);
    if (!view || pane == fShown) return;
    // The frame's top (pos() includes the title bar, geometry() does not).
    const int top = pos().y();
    if (QWidget* shown = PaneView(fShown)) {
        fContent->removeWidget(shown);
        shown->hide();
        // A pane taken out is left without a parent, which the destructor and the second search in
        // ApplyEnabling depend on.
        shown->setParent(nullptr);
    }
    fServices.model.SetLastTab(pane);
    fContent->addWidget(view);
    view->show();
    fShown = pane;
    for (QAction* item : fPaneActions->actions())
        if (item->data().toInt() == pane) item->setChecked(true);
    adjustSize();
    // The top edge stays where it was.
    if (isVisible()) move(pos().x(), top);
    const prefsform::SPrefsPane& row = prefsform::kPanes[static_cast<std::size_t>(pane)];
    if (row.firstResponder) {
        if (auto* first = view->findChild<QWidget*>(QString::fromLatin1(row.firstResponder))) first->setFocus();
    }
    if (pane == 4) {
        fFontSet = 0;
        ShowFonts();
    }
    setWindowTitle(Text(row.titleKey));
}

// The one way out for OK, Cancel, Enter, Escape and the title bar. With tag 1 the widgets are
// stored, which also picks up typed text, and the form goes to ConfirmPrefsForm; any other tag
// calls CancelPrefsForm. The flags either one returns go out with refreshRequested.
void NPreferences::ClosePanel(int tag) {
    // An open chooser is closed first, as a cancel of its own, so that its finished handler runs
    // before the form is stored.
    if (fChooser) fChooser->close();
    std::int32_t flags = 0;
    if (tag == 1) {
        Store();
        flags = prefsform::ConfirmPrefsForm(fForm, fServices.model, fServices.store, fServices.scheduler,
                                            fServices.saved);
    } else {
        flags = prefsform::CancelPrefsForm(fServices.model);
    }
    // hide and not close: close would come back through closeEvent, which calls this method. The
    // object and its widgets stay alive for the next ShowPanel.
    hide();
    emit refreshRequested(flags);
}

void NPreferences::closeEvent(QCloseEvent* event) {
    // The title bar's close is a cancel.
    event->ignore();
    ClosePanel(0);
}

// QDialog would answer Escape with reject, which hides the window without CancelPrefsForm or
// refreshRequested, so Escape and Enter are taken here. A key that the focused control uses itself
// does not arrive.
void NPreferences::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        ClosePanel(0);
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        ClosePanel(1);
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---- Widgets from the form and back

void NPreferences::Load() {
    // From here to the end the widgets change by program; the flag stops the toggled handlers from
    // storing a window that is part old and part new. A caller that wants to keep typed text must
    // call Store before Load, since the bound fields are overwritten.
    fLoading = true;
    for (const CheckBinding& b : fChecks) b.box->setChecked(fForm.*b.field);
    for (const TextBinding& b : fTexts) {
        b.field->setText(fForm.*b.value);
        b.field->setCursorPosition(0);  // a long path shows from its start
        // Removes the red that NumberFieldChanged may have left from an earlier value.
        b.field->setStyleSheet(QString());
    }
    // button returns null for a value without a radio button, and the group then stays as it was.
    for (const GroupBinding& b : fGroups)
        if (QAbstractButton* button = b.group->button(fForm.*b.value)) button->setChecked(true);
    // A tag that is not in the list gives -1, and a stored index can lie past the end; both fall
    // back to the first item. With two items, an index of 5 gives 0.
    for (const ComboBinding& b : fCombos) {
        const int index = b.tagged ? b.combo->findData(fForm.*b.value) : fForm.*b.value;
        b.combo->setCurrentIndex(index >= 0 && index < b.combo->count() ? index : 0);
    }
    for (const WellBinding& b : fWells) ShowWell(b.well, fForm.*b.color);
    FillUploadServers();
    FillRingTone();
    FillEditor(iEditorCombo, fForm.editor);
    FillEditor(iEditor2Combo, fForm.editor2);
    iSoundName->setText(fForm.sound.isEmpty() ? Text("PrefNoSound") : QFileInfo(fForm.sound).fileName());
    ShowFonts();
    ShowActionLabels();
    ApplyEnabling();
    fLoading = false;
}

// Copies the bound widgets into the form, with the upload server and path. The fonts, colours,
// editors and sound are not read, as their choosers write to the form directly.
void NPreferences::Store() {
    for (const CheckBinding& b : fChecks) fForm.*b.field = b.box->isChecked();
    for (const TextBinding& b : fTexts) fForm.*b.value = b.field->text();
    // checkedId is -1 while no radio button is chosen, and the field then keeps its value.
    for (const GroupBinding& b : fGroups)
        if (b.group->checkedId() != -1) fForm.*b.value = b.group->checkedId();
    for (const ComboBinding& b : fCombos)
        fForm.*b.value = b.tagged ? b.combo->currentData().toInt() : b.combo->currentIndex();
    fForm.tmUploadServer = iTMUploadSrv->currentData().toString();
    // A path only with a server chosen.
    fForm.tmUploadPath = fForm.tmUploadServer.isEmpty() ? QString() : iTMPath->currentData().toString();
}

// The leading :: calls the free function of that name; without it the method would be meant. The
// path list depends on the chosen server, so it is filled second.
void NPreferences::FillUploadServers() {
    ::FillUploadServers(*iTMUploadSrv, {fServices.uploadServers, fServices.serverPaths}, fForm.tmUploadServer,
                      Text("PrefNoServer"));
    FillFavorities();
}

// Takes the server from the pop-up and the wanted path from the form, so it must run after the
// server list is filled or changed.
void NPreferences::FillFavorities() {
    ::FillServerPaths(*iTMPath, {fServices.uploadServers, fServices.serverPaths}, iTMUploadSrv->currentData().toString(),
                    fForm.tmUploadPath, Text("PrefNoPath"));
}

// Works out the enabling from the form and not from the widgets, so a caller must bring the form
// up to date first.
void NPreferences::ApplyEnabling() {
    const prefsform::SPrefsEnabling e = prefsform::EnablingOf(fForm);
    // A pane out of the window has no parent, so a search from the window misses it; each pane is
    // searched as well. A name that is not found is skipped.
    auto enable = [this](const char* name, bool on) {
        if (auto* widget = findChild<QWidget*>(QString::fromLatin1(name))) widget->setEnabled(on);
        for (QWidget* view : fViews)
            if (auto* widget = view->findChild<QWidget*>(QString::fromLatin1(name))) widget->setEnabled(on);
    };
    enable("iLocalColor", e.localColor);
    enable("iRemoteColor", e.remoteColor);
    enable("iLinkColor", e.linkColor);
    enable("iHiddenColor", e.hiddenColor);
    enable("iSD1", e.sd1);
    enable("iSegSize", e.segSize);
    enable("iDefActionFor", e.defActionFor);
    enable("iCacheLimit", e.cacheLimit);
    enable("iDoubleDefFolder", e.doubleDef);
    enable("iDoubleDefAsk", e.doubleDef);
    enable("iShSetBtn", e.shSetBtn);
    enable("iShIP", e.shIP);
    enable("iShLogFold", e.shLogFold);
    enable("iShChroot", e.shChroot);
    enable("iShResUser", e.shResUser);
    enable("iShUser", e.shUser);
    enable("iShPass", e.shPass);
    enable("iRingTone", e.ringTone);
}

// QColor::name gives the colour as #rrggbb, without alpha: red 1, green 0, blue 0 becomes #ff0000.
void NPreferences::ShowWell(QPushButton* well, const CalibratedColor& color) const {
    // A disabled well still shows its colour, behind a dashed border.
    well->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border: 1px solid #777; min-height: 18px; }"
                                       "QPushButton:disabled { border: 2px dashed #aaa; }")
                            .arg(ToQColor(color).name()));
}

// Draws both sample fields from the form, each in its own font and text colour. With fFontSet at
// 1, a left font of Sans 12 reads "[Sans 12]" and the right one stays plain; 0 marks neither.
void NPreferences::ShowFonts() {
    for (int which : {1, 2}) {
        QLineEdit* field = which == 1 ? iFont1 : iFont2;
        const BrowserFont& font = which == 1 ? fForm.font1 : fForm.font2;
        const CalibratedColor& color = which == 1 ? fForm.color1 : fForm.color2;
        const QString text = FontText(font);
        // The font being edited is shown in brackets.
        field->setText(fFontSet == which ? QStringLiteral("[%1]").arg(text) : text);
        field->setFont(ToQFont(font));
        QPalette palette = field->palette();
        palette.setColor(QPalette::Text, ToQColor(color));
        field->setPalette(palette);
    }
}

void NPreferences::ShowActionLabels() {
    iActionLabel1->setText(Text(prefsform::ActionLabelKey(prefsform::kLocalActionTag, iLocAct->currentIndex())));
    iActionLabel2->setText(Text(prefsform::ActionLabelKey(prefsform::kRemoteActionTag, iRemAct->currentIndex())));
}

// The one handler for both number fields; the field's identity picks the rule. Red is only a mark:
// Store copies the text as typed.
void NPreferences::NumberFieldChanged(QLineEdit* field) {
    const bool red = field == iSegSize ? prefsform::SegmentFieldRed(field->text())
                                       : prefsform::ParallelFieldRed(field->text());
    field->setStyleSheet(red ? QStringLiteral("QLineEdit { background-color: #ff6b6b; }") : QString());
}

// Store first takes the click and any typed text into the form; ShowTime then settles the four
// date flags for the box that was clicked, and Load shows the result. Without the Store, Load
// would wipe out typed text.
void NPreferences::DateBoxChanged(int tag) {
    Store();
    const prefsform::SDateBoxes boxes = prefsform::ShowTime({fForm.col3, fForm.col3Date, fForm.col3Time, fForm.seconds}, tag);
    fForm.col3 = boxes.column;
    fForm.col3Date = boxes.date;
    fForm.col3Time = boxes.time;
    fForm.seconds = boxes.seconds;
    Load();
}

// As DateBoxChanged, but for a click on the date column's own box, with ShowDateTime as the rule.
void NPreferences::DateColumnChanged() {
    Store();
    const prefsform::SDateBoxes boxes = prefsform::ShowDateTime({fForm.col3, fForm.col3Date, fForm.col3Time, fForm.seconds});
    fForm.col3 = boxes.column;
    fForm.col3Date = boxes.date;
    fForm.col3Time = boxes.time;
    fForm.seconds = boxes.seconds;
    Load();
}

// ---- Fonts and colours

void NPreferences::SetFont(int which) {
    // The old chooser goes first: closing it runs its finished handler at once, which can set
    // fFontSet to 0 and would wipe out the mark set below if the order were reversed.
    if (fChooser) fChooser->close();
    Store();
    fFontSet = which;
    ShowFonts();
    auto* dialog = new QFontDialog(ToQFont(which == 1 ? fForm.font1 : fForm.font2), this);
    dialog->setObjectName(QStringLiteral("fontPanel"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    fChooser = dialog;
    connect(dialog, &QFontDialog::fontSelected, this, [this, which](const QFont& font) {
        BrowserFont& pending = which == 1 ? fForm.font1 : fForm.font2;
        pending = {seams::ToUString(font.family()), static_cast<float>(font.pointSizeF())};
    });
    connect(dialog, &QDialog::finished, this, [this] {
        fFontSet = 0;
        ShowFonts();
    });
    dialog->open();
}

void NPreferences::SetTextColor(int which) {
    if (fChooser) fChooser->close();
    Store();
    fFontSet = which;
    ShowFonts();
    auto* dialog = new QColorDialog(ToQColor(which == 1 ? fForm.color1 : fForm.color2), this);
    dialog->setObjectName(QStringLiteral("colorPanel"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    fChooser = dialog;
    connect(dialog, &QColorDialog::colorSelected, this, [this, which](const QColor& color) {
        (which == 1 ? fForm.color1 : fForm.color2) = FromQColor(color);
    });
    connect(dialog, &QDialog::finished, this, [this] {
        fFontSet = 0;
        ShowFonts();
    });
    dialog->open();
}

// color is a pointer to a member of the form, so one method serves all the wells. No font is being
// edited here, so fFontSet is cleared and the brackets go.
void NPreferences::ChooseWellColor(QPushButton* well, CalibratedColor SPrefsForm::*color) {
    if (fChooser) fChooser->close();
    Store();
    fFontSet = 0;
    ShowFonts();
    auto* dialog = new QColorDialog(ToQColor(fForm.*color), this);
    dialog->setObjectName(QStringLiteral("colorPanel"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    fChooser = dialog;
    connect(dialog, &QColorDialog::colorSelected, this, [this, well, color](const QColor& chosen) {
        fForm.*color = FromQColor(chosen);
        ShowWell(well, fForm.*color);
    });
    dialog->open();
}

// The defaults go into the pending form only, so Cancel still drops them. The Store before Load
// keeps the other edits, and both lists get the same font.
void NPreferences::SetDefault() {
    Store();
    const DefaultFontsAndColors d = NPrefs::GetDefFontsAndColors();
    fForm.font1 = fForm.font2 = d.font;
    fForm.color1 = d.leftText;
    fForm.color2 = d.rightText;
    fForm.localColor = d.leftBack;
    fForm.remoteColor = d.rightBack;
    fForm.linkColor = d.alias;
    fForm.hiddenColor = d.hidden;
    Load();
}

// ---- Editors

void NPreferences::FillEditor(QComboBox* combo, const QString& path) {
    // Rebuilds the list around path. With editors A at /usr/bin/a and B at /usr/bin/b and the path
    // /usr/bin/b, the items are B, A, a separator and "Other...", with B selected. An empty path
    // gives A, B, the separator and "Other...", with nothing selected.
    const bool second = combo == iEditor2Combo;
    combo->clear();
    // The chosen program first, then the desktop's text editors, then "Other...".
    QString chosenName;
    // A match on the file name alone is enough to borrow the editor's name, so a program kept in
    // another folder is still shown by name; with no match the file name is shown.
    if (fServices.textEditors) {
        for (const auto& [name, program] : fServices.textEditors())
            if (program == path || QFileInfo(program).fileName() == QFileInfo(path).fileName()) chosenName = name;
    }
    if (!path.isEmpty()) combo->addItem(chosenName.isEmpty() ? QFileInfo(path).fileName() : chosenName, path);
    if (fServices.textEditors) {
        for (const auto& [name, program] : fServices.textEditors())
            if (program != path && combo->findData(program) < 0) combo->addItem(name, program);
    }
    combo->insertSeparator(combo->count());
    combo->addItem(Text("PrefEditorOther"), second ? kEditor2OtherTag : kEditorOtherTag);
    // -1 leaves the pop-up blank, so currentText is empty and, for the first editor, the edit
    // action gets its general name below.
    combo->setCurrentIndex(path.isEmpty() ? -1 : 0);
    if (!second) ShowEditAction(combo->currentText());
}

void NPreferences::ShowEditAction(const QString& editorName) {
    // The remote double-click's edit item names the first editor.
    const QString title = editorName.isEmpty() ? Text("PrefRemEdit")
                                               : Text("RemAct").replace(QStringLiteral("%@"), editorName);
    if (iRemAct->count() > prefsform::kRemoteActionEdit) iRemAct->setItemText(prefsform::kRemoteActionEdit, title);
}

// Runs on a user's choice. An ordinary item goes straight to the pending form; "Other..." opens a
// file panel that starts in the folder of the present editor, or in /usr/bin when there is none.
void NPreferences::GetEditor(QComboBox* combo, bool second) {
    const QVariant data = combo->currentData();
    QString& pending = second ? fForm.editor2 : fForm.editor;
    // An item's data is a path or one of the two tags. A path such as /usr/bin/a does not convert
    // to a number, so toInt gives 0 and it cannot be taken for 98 or 99.
    if (data.toInt() != kEditorOtherTag && data.toInt() != kEditor2OtherTag) {
        pending = data.toString();
        if (!second) ShowEditAction(combo->currentText());
        return;
    }
    auto* dialog = new QFileDialog(this, Text("PrefEditor"), pending.isEmpty() ? QStringLiteral("/usr/bin") : QFileInfo(pending).path());
    dialog->setObjectName(QStringLiteral("editorPanel"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (!pending.isEmpty()) dialog->selectFile(pending);
    fChooser = dialog;
    // Runs on Cancel too: the pop-up is left on "Other..." by then, and the refill puts it back on
    // the program in the form.
    connect(dialog, &QDialog::finished, this, [this, dialog, combo, second](int result) {
        QString& path = second ? fForm.editor2 : fForm.editor;
        // A panel that returns nothing changes nothing.
        if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) path = dialog->selectedFiles().front();
        FillEditor(combo, path);
    });
    dialog->open();
}

// ---- Folders and sounds

void NPreferences::SetFolder(QLineEdit* field) {
    // The folder goes into the field and not into the form; Store picks it up from there. One
    // method can thus serve both folder buttons.
    auto* dialog = new QFileDialog(this, Text("BtnAttrSet"), field->text());
    dialog->setObjectName(QStringLiteral("folderPanel"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setLabelText(QFileDialog::Accept, Text("BtnAttrSet"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    fChooser = dialog;
    connect(dialog, &QDialog::finished, this, [dialog, field](int result) {
        if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) field->setText(dialog->selectedFiles().front());
    });
    dialog->open();
}

// The sound file goes straight to fForm.sound, since the label that shows it displays only the
// file name and Store could not read the path back.
void NPreferences::ChooseSound() {
    auto* dialog = new QFileDialog(this, Text("PrefAltSound"), fForm.sound.isEmpty() ? QString() : QFileInfo(fForm.sound).path());
    dialog->setObjectName(QStringLiteral("soundPanel"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    fChooser = dialog;
    // A file selected in the panel plays as a preview; anything else beeps.
    connect(dialog, &QFileDialog::currentChanged, this, [this](const QString& path) {
        // A folder passes in silence, so moving through folders does not beep; a path that is
        // neither file nor folder does.
        if (QFileInfo(path).isFile()) fServices.sound.play(path);
        else if (!QFileInfo(path).isDir()) fServices.sound.beep();
    });
    connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
        if (result != QDialog::Accepted) return;
        const QStringList chosen = dialog->selectedFiles();
        fForm.sound = chosen.isEmpty() ? QString() : chosen.front();
        iSoundName->setText(fForm.sound.isEmpty() ? Text("PrefNoSound") : QFileInfo(fForm.sound).fileName());
        if (fForm.sound.isEmpty()) fServices.sound.beep();
        else fServices.sound.play(fForm.sound);
    });
    dialog->open();
}

// ---- Ring tone

void NPreferences::SetRingToneItem(const QString& name) {
    // There is one custom item at most: the old one is removed before the new one goes in at
    // position 1, just after the standard tone. Standard, separator, "Other..." becomes standard,
    // the name, separator, "Other...".
    const int old = iRingTone->findData(prefsform::kRingToneCustom);
    if (old >= 0) iRingTone->removeItem(old);
    iRingTone->insertItem(1, name, prefsform::kRingToneCustom);
}

// Rebuilds the list from the store at each Load, as Store does not read this pop-up into the form.
void NPreferences::FillRingTone() {
    iRingTone->clear();
    iRingTone->addItem(Text("PrefRingStandard"), prefsform::kRingToneStandard);
    iRingTone->insertSeparator(iRingTone->count());
    iRingTone->addItem(Text("PrefEditorOther"), prefsform::kRingToneOther);
    int stored = prefsform::kRingToneStandard;
    if (fServices.store) {
        stored = NAppHelp::GetIntFromPrefsOrSetDef(*fServices.store, prefsform::kRingToneKey, prefsform::kRingToneStandard);
        // The custom item is added only when the stored choice is custom and a name for it is
        // stored too. If the name is absent, findData gives -1 and the standard tone is shown.
        const std::optional<std::string> custom = NPrefs::RingToneName(*fServices.store);
        if (stored == prefsform::kRingToneCustom && custom) SetRingToneItem(QFileInfo(QString::fromStdString(*custom)).fileName());
    }
    const int index = iRingTone->findData(stored);
    iRingTone->setCurrentIndex(index >= 0 ? index : 0);
}

void NPreferences::SoundAction() {
    const int tag = iRingTone->currentData().toInt();
    if (tag != prefsform::kRingToneOther) {
        // Acts at once, even when the window is then cancelled.
        if (fServices.store) fServices.store->Set(prefsform::kRingToneKey, plat::Value(tag));
        return;
    }
    auto* dialog = new QFileDialog(this, Text("PrefRingTone"));
    dialog->setObjectName(QStringLiteral("ringTonePanel"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    fChooser = dialog;
    // TakeRingTone is called only for an accepted file and with a store; if it gives a name, the
    // custom item is renewed with it. setCurrentIndex does not emit activated, so this does not
    // lead back to SoundAction.
    connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
        const QStringList chosen = dialog->selectedFiles();
        std::optional<QString> name;
        if (result == QDialog::Accepted && !chosen.isEmpty() && fServices.store)
            name = prefsform::TakeRingTone(chosen.front(), fServices.dataFolder, *fServices.store);
        if (name) SetRingToneItem(*name);
        const int index = iRingTone->findData(name ? prefsform::kRingToneCustom : prefsform::kRingToneStandard);
        iRingTone->setCurrentIndex(index);
    });
    dialog->open();
}

// ---- The handler of "ftp" URLs

void NPreferences::ShowHelper() {
    // currentHelper returns the entry and can fill in a name to show; the entry itself is shown
    // when that name stays empty. The box is checked only if the entry is the program's own,
    // compared without regard to case.
    QString shown;
    const QString entry = fServices.currentHelper ? fServices.currentHelper(&shown) : QString();
    iCuttentHelper->setText(entry.isEmpty() ? Text("PrefHelperNotSet") : shown.isEmpty() ? entry : shown);
    iCurrHelperBtn->setChecked(!entry.isEmpty() && entry.compare(fServices.ownEntry, Qt::CaseInsensitive) == 0);
}

void NPreferences::SetHelper(bool on) {
    // Acts at once, even when the window is then cancelled.
    if (fServices.setHelper) fServices.setHelper(on);
    // The box is set again from what currentHelper now reports, not from the click, so a change
    // that did not take effect is not shown as done.
    ShowHelper();
    // The desktop passes over an entry whose program it cannot find: the box stays off, and is heard.
    if (on && !iCurrHelperBtn->isChecked()) fServices.sound.beep();
}
