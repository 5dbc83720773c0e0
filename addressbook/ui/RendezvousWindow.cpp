/*
 * Shows the hosts that an NRendezvous controller holds for the service kind chosen in a pop-up,
 * and passes double clicks back to it by row number. Each pop-up item carries its kind's tag,
 * which ChooseSrv hands to the controller; the controller's reload hook refills the list. The tag
 * is saved when the window closes and offered again to the next window.
 */
#include "addressbook/ui/RendezvousWindow.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "addressbook/ui/ABIconImages.h"
#include "seams/SettingsStore.h"
#include "seams/Strings.h"

namespace {

constexpr int kDefaultWidth = 560;
constexpr int kDefaultHeight = 360;
constexpr int kNameColumnWidth = 240;
constexpr int kDomainColumnWidth = 110;

}  // namespace

RendezvousWindow::RendezvousWindow(std::unique_ptr<NRendezvous> controller, seams::SettingsStore& settings,
                                   const seams::Strings& strings, bool publishedBooks, QWidget* parent)
    : QWidget(parent, Qt::Window), fController(std::move(controller)), fSettings(settings) {
    setObjectName("Rendezvous");
    setWindowTitle(strings.Localized("RdvWindow"));
    resize(kDefaultWidth, kDefaultHeight);
    auto* layout = new QVBoxLayout(this);
    iMenu = new QComboBox;
    iMenu->setObjectName("kinds");
    for (const SRdvKind& kind : kRdvKinds)
        iMenu->addItem(ABIcon(QString::fromLatin1(kind.icon)), strings.Localized(kind.titleKey), kind.tag);
    auto* top = new QHBoxLayout;
    top->addWidget(iMenu);
    top->addStretch();
    layout->addLayout(top);

    iOutline = new QTreeWidget;
    iOutline->setObjectName("outline");
    iOutline->setRootIsDecorated(false);
    iOutline->setItemsExpandable(false);
    iOutline->setUniformRowHeights(true);
    iOutline->setHeaderLabels({strings.Localized("RdvColName"), strings.Localized("RdvColDomain"),
                               strings.Localized("RdvColAddress")});
    iOutline->header()->resizeSection(0, kNameColumnWidth);
    iOutline->header()->resizeSection(1, kDomainColumnWidth);
    iOutline->setIconSize(QSize(16, 16));
    layout->addWidget(iOutline);
    auto* hint = new QLabel(strings.Localized("RdvHint"));
    hint->setObjectName("hint");
    hint->setEnabled(false);
    layout->addWidget(hint);

    // Set before the first ChooseSrv below, so that the rows of the starting kind can be shown.
    // The hook holds a bare pointer to this window, and the destructor clears it.
    fController->reload = [this] { Reload(); };
    connect(iOutline, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { fController->DoubleClick(iOutline->indexOfTopLevelItem(item)); });

    // A stored value that is missing or not an integer becomes nullopt, and StartTag then decides
    // without it.
    const plat::Value last = fSettings.value(kRdvLastKey);
    const std::optional<int> lastTag =
        last.AsInteger() ? std::optional<int>(static_cast<int>(*last.AsInteger())) : std::nullopt;
    const int tag = NRendezvous::StartTag(publishedBooks, lastTag);
    // A tag that no kind has gives -1, and the first kind is used instead.
    const int index = iMenu->findData(tag);
    iMenu->setCurrentIndex(index >= 0 ? index : 0);
    // Connected only after the starting index is set, so that the start does not choose a kind
    // twice. The direct call is needed because index 0 may already be current and would emit no
    // change.
    connect(iMenu, &QComboBox::currentIndexChanged, this, &RendezvousWindow::ChooseSrv);
    ChooseSrv(iMenu->currentIndex());
}

// The controller is destroyed after this body has run; without this it could still call Reload on
// a window that is half gone.
RendezvousWindow::~RendezvousWindow() { fController->reload = nullptr; }

void RendezvousWindow::ChooseSrv(int index) { fController->ChooseSrv(iMenu->itemData(index).toInt()); }

// Items are added in the order of Rows, so an item's index is its row number, as the double-click
// handler expects.
void RendezvousWindow::Reload() {
    iOutline->clear();
    for (const NRdvRow& row : fController->Rows()) {
        auto* item = new QTreeWidgetItem(iOutline);
        item->setText(0, QString::fromStdString(row.name));
        // The placeholder's domain is no domain to show.
        item->setText(1, row.IsPlaceholder() ? QString() : QString::fromStdString(row.domain));
        item->setText(2, QString::fromStdString(row.ipAddr));
        item->setIcon(0, ABIcon(QString::fromStdString(row.icon)));
        // Without the enabled flag the row is also deaf to double clicks, so it never reaches
        // DoubleClick.
        if (!row.enabled) item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
    }
}

// The kind is saved only here: a window destroyed without being closed leaves the stored tag as it
// was.
void RendezvousWindow::closeEvent(QCloseEvent* event) {
    fController->WindowWillClose();
    fSettings.setValue(kRdvLastKey, plat::Value(fController->Tag()));
    QWidget::closeEvent(event);
}
