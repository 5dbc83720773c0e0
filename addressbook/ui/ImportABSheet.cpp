/*
 * Shows the groups and servers of another store in two lists and hands the rows chosen there to
 * the book. The constructor fills the group list once, and a change of its selection makes
 * ShowServers rebuild the server list. Each list item carries its row id, so the lists themselves
 * hold the choice until ButtonPressed reads it back and ends the sheet. The sheet owns the
 * importer, which supplies both lists and is lent to the book by reference.
 */
#include "addressbook/ui/ImportABSheet.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "addressbook/window/NNewAddrBook.h"
#include "seams/Strings.h"

namespace {

constexpr int kIdRole = Qt::UserRole;
constexpr int kListMinWidth = 220;
constexpr int kListMinHeight = 240;

// Only the row number is kept in an item; SelectedIds adds the entity again, so its caller must
// name the one that fits the list.
QVariant IdData(const ABObjectID& id) { return QVariant::fromValue(static_cast<qlonglong>(id.row)); }

std::vector<ABObjectID> SelectedIds(const QListWidget* list, EABEntity entity) {
    std::vector<ABObjectID> ids;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected()) ids.push_back({entity, list->item(i)->data(kIdRole).toLongLong()});
    return ids;
}

}  // namespace

ImportABSheet::ImportABSheet(NNewAddrBook& book, std::unique_ptr<NImportAB> importer, const seams::Strings& strings,
                             QWidget* parent)
    : QDialog(parent), fBook(book), fImporter(std::move(importer)) {
    setObjectName("ImportAB");
    setWindowModality(Qt::WindowModal);
    setWindowTitle(strings.Localized("ABImport"));
    auto* layout = new QVBoxLayout(this);
    iLabel = new QLabel(QStringLiteral("%1: %2").arg(
        strings.Localized("ABImportFrom"), QFileInfo(QString::fromStdString(fImporter->Path())).fileName()));
    iLabel->setObjectName("label");
    layout->addWidget(iLabel);

    auto* lists = new QHBoxLayout;
    iGroups = new QListWidget;
    iGroups->setObjectName("groups");
    iServers = new QListWidget;
    iServers->setObjectName("servers");
    for (QListWidget* list : {iGroups, iServers}) {
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->setMinimumSize(kListMinWidth, kListMinHeight);
        lists->addWidget(list);
    }
    layout->addLayout(lists);
    for (const NImportAB::SGroupRow& row : fImporter->Groups()) {
        auto* item = new QListWidgetItem(QString::fromStdString(row.name), iGroups);
        item->setData(kIdRole, IdData(row.id));
    }
    // Connected before the first row is selected at the end of the constructor, so that selection
    // already fills the server list.
    connect(iGroups, &QListWidget::itemSelectionChanged, this, &ImportABSheet::ShowServers);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    const struct {
        const char* key;
        int code;
        const char* name;
    } kButtons[] = {{"BtnCancel", kCancel, "cancel"},
                    {"ABImportSelection", kImportSelection, "importSelection"},
                    {"ABImportAll", kImportAll, "importAll"}};
    for (const auto& look : kButtons) {
        auto* button = new QPushButton(strings.Localized(look.key));
        button->setObjectName(look.name);
        if (look.code == kImportAll) button->setDefault(true);
        // The code is captured by value because the button table is local to the constructor.
        connect(button, &QPushButton::clicked, this, [this, code = look.code] { ButtonPressed(code); });
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    if (iGroups->count() > 0) iGroups->setCurrentRow(0);
}

void ImportABSheet::ShowServers() {
    // Clearing also drops the servers selected so far, even those of groups that stay selected.
    iServers->clear();
    for (const ABObjectID& group : SelectedIds(iGroups, EABEntity::Group))
        for (const NImportAB::SServerRow& row : fImporter->ServersOf(group)) {
            const QString address = QString::fromStdString(row.address);
            // Name "A" with address "b" reads "A  —  b"; without a name the address stands alone,
            // without an address the name does.
            auto* item = new QListWidgetItem(
                QString::fromStdString(row.name.empty() ? row.address : row.name) +
                    (address.isEmpty() || row.name.empty() ? QString() : QStringLiteral("  —  ") + address),
                iServers);
            item->setData(kIdRole, IdData(row.id));
        }
}

void ImportABSheet::ButtonPressed(int code) {
    // The book is told before the dialog closes, and for Cancel too, so it must look at the code
    // before using the ids.
    fBook.ImportDone(*fImporter, code, SelectedIds(iGroups, EABEntity::Group), SelectedIds(iServers, EABEntity::Server));
    done(code);
}
