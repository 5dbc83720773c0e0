// A pane's place that can hold the address book over the pane: the pane's
// content on the first page, the address-book view on the second while it
// shows; the place's heading (the tab's title) says "Address Book" meanwhile.
#pragma once

#include <QPointer>
#include <QStackedWidget>
#include <QString>

#include <functional>

#include "addressbook/ui/ABTabSlot.h"

class QLabel;

class PaneTabSlot final : public QStackedWidget, public IABTabSlot {
    Q_OBJECT
public:
    // `pane`: the pane a server chosen in the address book connects, asked each time (tabs come and go).
    PaneTabSlot(QWidget* paneContent, QLabel* heading, std::function<DocumentPane*()> pane, QWidget* parent = nullptr);
    ~PaneTabSlot() override;

    void ShowAddressBook(QWidget* view, std::function<void()> lost) override;
    void CloseAddressBook() override;
    DocumentPane* Pane() const override { return fPane(); }
    bool ShowsAddressBook() const { return fView != nullptr; }

signals:
    // The address book came into the place (true) or left it (false).
    void addressBookShown(bool shown);

private:
    QWidget* fContent;
    QLabel* fHeading;
    std::function<DocumentPane*()> fPane;
    QPointer<QWidget> fView;
    QString fTitle;
    std::function<void()> fLost;
};
