// The Bonjour window: a pop-up of service kinds over a list of the hosts
// announced on the local network for the chosen kind (name, domain,
// address). Rows that are not enabled are grey and cannot be selected.
#pragma once

#include <QWidget>

#include <memory>

#include "addressbook/window/NRendezvous.h"

class QComboBox;
class QTreeWidget;
namespace seams {
class SettingsStore;
class Strings;
}

class RendezvousWindow final : public QWidget {
    Q_OBJECT
public:
    // `publishedBooks`: start with the published-books search.
    RendezvousWindow(std::unique_ptr<NRendezvous> controller, seams::SettingsStore& settings,
                     const seams::Strings& strings, bool publishedBooks, QWidget* parent = nullptr);
    ~RendezvousWindow() override;

    NRendezvous& Controller() { return *fController; }
    QComboBox* Kinds() const { return iMenu; }
    QTreeWidget* Outline() const { return iOutline; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ChooseSrv(int index);
    void Reload();

    std::unique_ptr<NRendezvous> fController;
    seams::SettingsStore& fSettings;
    QComboBox* iMenu = nullptr;
    QTreeWidget* iOutline = nullptr;
};
