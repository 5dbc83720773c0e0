// The program's own keys (quit, a new window, the preferences, the Transfers
// and History windows) in every window of the program, not only in the
// document windows whose menus show them: each other window gets them as it
// first shows. Document windows keep their menus' items, and windows that
// hold the program up while they are open (modal ones, menus) get none.
#pragma once

#include <QObject>

#include <functional>
#include <vector>

class QAction;
class QWidget;

class ProgramKeys final : public QObject {
    Q_OBJECT
public:
    struct Handlers {
        std::function<void()> quit;
        std::function<void()> newWindow;
        std::function<void()> preferences;
        std::function<void()> transfers;
        std::function<void()> history;
        // True for the windows whose own menus carry the keys.
        std::function<bool(const QWidget&)> hasOwnMenus;
    };
    explicit ProgramKeys(Handlers handlers, QObject* parent = nullptr);
    ~ProgramKeys() override;

    // The window answers the program's keys from now on (done for each window as it shows).
    void AddTo(QWidget& window);
    // The action of the key, for a test to find; null for another.
    QAction* ActionNamed(const char* name) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Takes(const QWidget& window) const;

    Handlers fHandlers;
    std::vector<QAction*> fActions;
};
