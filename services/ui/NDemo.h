// The tutorial: four tips, each a small frameless window with an arrow that
// points at a part of the document window (the lock button, a pane's
// favourites button, the address book's add button, the toolbar). Each tip
// shows once, until the preferences reset the tutorial; none shows while
// "showDemo" is off.
#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <vector>

#include "seams/Scheduler.h"

class QWidget;
namespace plat {
class UserDefaults;
}
namespace seams {
class Strings;
}

class NDemo final : public QObject {
    Q_OBJECT
public:
    NDemo(plat::UserDefaults& store, seams::Scheduler& scheduler, const seams::Strings& strings,
          QObject* parent = nullptr);
    ~NDemo() override;

    // A tip asked for while another shows is tried again this much later.
    static constexpr seams::Scheduler::Duration kBusyRetryDelay{15000};
    static constexpr int kViewCount = 4;

    // Every tip shows again.
    static void ResetTutorial(plat::UserDefaults& store);
    // The numbers of the tips already shown.
    static std::vector<int> DoneViews(const plat::UserDefaults& store);

    // The tip of number 1 to 4; null for any other.
    QWidget* GetViewNumber(int number) const;
    // Shows tip `number` pointing at `view`'s upper edge (the screen's top left without one).
    void ShowPopoverWith(int number, QWidget* view);
    // The same from a list of exactly the number and the view; any other list is ignored.
    void ShowPopoverWith(const QVariantList& numberAndView);
    void ClosePopover();
    // The tip on screen, or null.
    QWidget* iPopover() const { return fPopover; }

private:
    void popoverDidClose();

    plat::UserDefaults& fStore;
    seams::Scheduler& fScheduler;
    std::vector<QPointer<QWidget>> fViews;  // iView1 to iView4
    QPointer<QWidget> fPopover;
    std::vector<seams::Scheduler::TimerId> fDelayed;
};
