// The program's document windows, front to back: opens them for the
// application delegate and keeps their order as the user activates them.
#pragma once

#include <QObject>

#include <cstdint>
#include <string>
#include <vector>

#include "app/DocumentHost.h"
#include "app/NDocument.h"
#include "browser/PaneStatus.h"

class DocumentWindow;
class NMain;

class DocumentWindows final : public QObject, public DocumentHost {
    Q_OBJECT
public:
    DocumentWindows(NDocument::Environment environment, NMain& delegate, QObject* parent = nullptr);
    ~DocumentWindows() override;

    NDocument* OpenDocument() override;
    std::vector<NDocument*> Documents() const override;
    void CloseAll() override;

    std::vector<DocumentWindow*> Windows() const { return fWindows; }
    // The visible document window beside `of` on the screen, to its right
    // (`right`) or left, round to the leftmost (rightmost) at the end; null
    // when no other is shown.
    DocumentWindow* BrowserToTheRight(bool right, const DocumentWindow& of) const;
    // What the transfer queue shows while it runs, for every window's status strip.
    void ShowQueueStatus(const browser::SPaneStatus& status);
    // The preferences window closed: every window redraws what the flags name.
    void RefreshBrowsers(std::int32_t flags);
    // An address-book server moved (its URI changed) or is going: every
    // window's toolbar follows.
    void ABServerMoved(const std::string& formerURI, const std::string& newURI);
    void ABServerRemoving(const std::string& uri);

signals:
    void quitRequested();
    // A window's address-book item or shortcut was used.
    void addressBookRequested();
    // A new window, before it shows: the program adds what it owns to it.
    void windowOpened(DocumentWindow* window);
    // A window's Window menu asked for the transfer queue or the history.
    void transfersRequested();
    void historyRequested();
    void bonjourRequested();
    void preferencesRequested();
    void checkForUpdatesRequested();
    void aboutRequested();
    void helpRequested(const QString& anchor);

private:
    void BringToFront(DocumentWindow* window);
    void Forget(DocumentWindow* window);

    NDocument::Environment fEnvironment;
    NMain& fDelegate;
    std::vector<DocumentWindow*> fWindows;  // front to back
    browser::SPaneStatus fQueueStatus;
};
