// The preferences window: seven panes under a toolbar, filled from the
// preferences model when it opens and written back when it is closed with
// OK (PreferencesForm.h decides what each control shows and writes). Cancel
// writes nothing. The panel is not modal; its choosers are window-modal
// dialogs opened with open().
#pragma once

#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "services/ui/logic/PreferencesForm.h"

class QAbstractButton;
class QActionGroup;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolBar;
class QVBoxLayout;

namespace seams {
class Scheduler;
class Sound;
class Strings;
}

class NPreferences final : public QDialog {
    Q_OBJECT
public:
    struct Services {
        NPrefs& model;
        plat::UserDefaults* store;  // the top-level defaults; null: none edited
        seams::Scheduler& scheduler;
        seams::Sound& sound;
        const seams::Strings& strings;
        // PreferencesSaved: runs 0.5 s after OK.
        std::function<void()> saved;
        // The desktop entry that opens "ftp" URLs ("" when none), its name
        // into `shown`; and making this program that handler, or not.
        std::function<QString(QString* shown)> currentHelper;
        std::function<void(bool on)> setHelper;
        // This program's desktop entry.
        QString ownEntry;
        // The desktop's text editors: display names and their programs.
        std::function<std::vector<std::pair<QString, QString>>()> textEditors;
        // The address book's servers (names and object URIs) and a server's folder paths.
        std::function<std::vector<std::pair<QString, QString>>()> uploadServers;
        std::function<QStringList(const QString& uri)> serverPaths;
        // The program's data folder, where a chosen ring tone is kept.
        QString dataFolder;
        // The port the address book is published at, -1 when it is not.
        std::function<int()> currentPABPort{};
    };

    explicit NPreferences(Services services, QWidget* parent = nullptr);
    ~NPreferences() override;

    // Opens the window filled from the model, or brings it to the front.
    void ShowPanel();
    // Tag 1 confirms, any other cancels.
    void ClosePanel(int tag);
    // Shows a pane by its number; one without a view changes nothing.
    void tact(int pane);

    int ShownPane() const { return fShown; }
    QWidget* PaneView(int pane) const;
    const prefsform::SPrefsForm& Form() const { return fForm; }

signals:
    // After a close: the refresh flags for every document window (0 after Cancel).
    void refreshRequested(std::int32_t flags);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct CheckBinding {
        QCheckBox* box;
        bool prefsform::SPrefsForm::*field;
    };
    struct TextBinding {
        QLineEdit* field;
        QString prefsform::SPrefsForm::*value;
    };
    struct GroupBinding {
        QButtonGroup* group;
        int prefsform::SPrefsForm::*value;
    };
    struct ComboBinding {  // by item data (a tag), or by index when tagged is false
        QComboBox* combo;
        int prefsform::SPrefsForm::*value;
        bool tagged;
    };
    struct WellBinding {
        QPushButton* well;
        CalibratedColor prefsform::SPrefsForm::*color;
    };

    QString Text(const char* key) const;
    QCheckBox* Check(const char* name, const char* key, bool prefsform::SPrefsForm::*field);
    QLineEdit* Field(const char* name, QString prefsform::SPrefsForm::*value, int width = 0);
    QButtonGroup* Group(const char* name, int prefsform::SPrefsForm::*value);
    QComboBox* Combo(const char* name, int prefsform::SPrefsForm::*value, bool tagged);
    QPushButton* Well(const char* name, CalibratedColor prefsform::SPrefsForm::*color);

    QWidget* MakeGeneralPane();
    QWidget* MakeBrowserPane();
    QWidget* MakeFtpPane();
    QWidget* MakeTransferPane();
    QWidget* MakeAppearancePane();
    QWidget* MakeEditorsPane();
    QWidget* MakeNotifPane();
    void MakeToolbar();

    // Widgets from the form and back.
    void Load();
    void Store();
    void ApplyEnabling();
    void ShowWell(QPushButton* well, const CalibratedColor& color) const;
    void ShowFonts();
    void ShowActionLabels();
    void NumberFieldChanged(QLineEdit* field);
    void DateBoxChanged(int tag);
    void DateColumnChanged();

    // Fonts and colours
    void SetFont(int which);
    void SetTextColor(int which);
    void SetDefault();
    void ChooseWellColor(QPushButton* well, CalibratedColor prefsform::SPrefsForm::*color);
    // Editors
    void FillEditor(QComboBox* combo, const QString& path);
    void GetEditor(QComboBox* combo, bool second);
    void ShowEditAction(const QString& editorName);
    // The upload server's pop-up and the paths of the server chosen.
    void FillUploadServers();
    void FillFavorities();
    // Folders and sounds
    void SetFolder(QLineEdit* field);
    void ChooseSound();
    // The ring-tone pop-up: filled from the stored choice; a choice acts at once.
    void FillRingTone();
    void SoundAction();
    void SetRingToneItem(const QString& name);
    // The system's handler of "ftp" URLs
    void ShowHelper();
    void SetHelper(bool on);

    Services fServices;
    QLabel* fPABState = nullptr;  // the published address book's port
    prefsform::SPrefsForm fForm;
    std::vector<CheckBinding> fChecks;
    std::vector<TextBinding> fTexts;
    std::vector<GroupBinding> fGroups;
    std::vector<ComboBinding> fCombos;
    std::vector<WellBinding> fWells;
    std::vector<QWidget*> fViews;  // by pane number
    int fShown = -1;
    int fFontSet = 0;  // the font being edited: 0 none, 1 left, 2 right
    bool fLoading = false;

    QToolBar* fToolbar = nullptr;
    QActionGroup* fPaneActions = nullptr;
    QVBoxLayout* fContent = nullptr;
    QLineEdit* iFont1 = nullptr;
    QLineEdit* iFont2 = nullptr;
    QLineEdit* iSegSize = nullptr;
    QLineEdit* iTMMaxFiles = nullptr;
    QLabel* iSD1 = nullptr;
    QLabel* iActionLabel1 = nullptr;
    QLabel* iActionLabel2 = nullptr;
    QComboBox* iLocAct = nullptr;
    QComboBox* iRemAct = nullptr;
    QComboBox* iEditorCombo = nullptr;
    QComboBox* iEditor2Combo = nullptr;
    QCheckBox* iCol3 = nullptr;
    QCheckBox* iCol3Date = nullptr;
    QCheckBox* iCol3Time = nullptr;
    QCheckBox* iSeconds = nullptr;
    QCheckBox* iCurrHelperBtn = nullptr;
    QLabel* iCuttentHelper = nullptr;
    QLabel* iSoundName = nullptr;
    QComboBox* iRingTone = nullptr;
    QComboBox* iTMUploadSrv = nullptr;
    QComboBox* iTMPath = nullptr;
    QPointer<QDialog> fChooser;  // the font, colour or file dialog shown now
};
