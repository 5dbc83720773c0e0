// The main window of one document: for now the places of its two panes side
// by side and the File menu. It shows its document and forwards the user's
// gestures; the document decides.
#pragma once

#include <QMainWindow>

#include <memory>

#include "app/wnd/WindowSettings.h"

class IABTabSlot;
class LocalPaneHost;
class NDocument;
class PaneCommands;
class PaneTabSlot;
class RemotePaneHost;
class StandInPane;
class StandInTabs;
class WndController;
namespace seams {
class QtPasteboard;
class SettingsStore;
}
namespace window {
class PaneLinks;
}

class DocumentWindow final : public QMainWindow {
    Q_OBJECT
public:
    // `opening`: how the window came to open, which decides where its tabs come from.
    DocumentWindow(std::unique_ptr<NDocument> document,
                   wndsettings::EOpening opening = wndsettings::EOpening::kRestored, QWidget* parent = nullptr);
    ~DocumentWindow() override;

    NDocument& Document() { return *fDocument; }
    WndController& Controller() { return *fController; }
    // Where the address book can show in the left pane's place.
    IABTabSlot* AddressBookSlot() const;

signals:
    void newWindowRequested();
    void quitRequested();
    // The Window menu's items.
    void transfersRequested();
    void historyRequested();
    void activated(DocumentWindow* window);
    void closed(DocumentWindow* window);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* MakeLocalPanePlace(const QString& title, const QString& name);
    QWidget* MakeRemotePanePlace(const QString& title, const QString& name);
    void ShowRightSide();
    void MakeMenus();
    // Edit > Copy Path and Copy Web Link: the links of the current pane's selection.
    void MakeEditMenu();

    std::unique_ptr<NDocument> fDocument;
    std::unique_ptr<StandInPane> fLeftPane;
    std::unique_ptr<StandInPane> fRightPane;
    std::unique_ptr<seams::SettingsStore> fSettings;
    std::unique_ptr<StandInTabs> fLeftTabs;
    std::unique_ptr<RemotePaneHost> fRemote;
    std::unique_ptr<LocalPaneHost> fLocal;
    std::unique_ptr<PaneCommands> fCommands;
    std::unique_ptr<seams::QtPasteboard> fPasteboard;
    std::unique_ptr<window::PaneLinks> fLinks;
    WndController* fController = nullptr;
    PaneTabSlot* fAddressBookSlot = nullptr;
};
