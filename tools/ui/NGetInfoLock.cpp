// The panel's lock flag, creator and type codes, and the items dropped onto
// it. Only local items have them; a remote panel hides the fields.
#include "tools/ui/NGetInfo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QStackedWidget>
#include <QAction>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QUrl>

#include <sys/stat.h>

#include "controls/NDnDView.h"
#include "tools/ui/NPermService.h"
#include "tools/LocalLockCodes.h"

namespace {

// The lock flag is read back a moment after a selection changes, as the
// items' new modes settle.
constexpr seams::Scheduler::Duration kLockReread{500};

// Hides the whole form row, label included, so a hidden field leaves no empty line behind.
void ShowRow(QFormLayout* form, QWidget* field, bool shown) { form->setRowVisible(field, shown); }

// A padlock in the top right quarter of `base`, as a locked item's icon shows it.
QPixmap WithLock(const QPixmap& base) {
    // The copy shares its pixels with `base` until the painter opens on it. It then gets its own,
    // so the plain icon stays unmarked.
    QPixmap out = base;
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    // The painter works in logical units while width() counts device pixels, hence the division by
    // the ratio. A 128 pixel pixmap at ratio 2 is 64 units wide, so `side` is 128 / 4 = 32, half
    // of that width.
    const qreal side = base.width() / (2.0 * base.devicePixelRatio());
    const QRectF quarter(side, 0, side, side);
    const QRectF body(quarter.x() + side * 0.15, quarter.y() + side * 0.45, side * 0.7, side * 0.5);
    const QRectF shackle(quarter.x() + side * 0.3, quarter.y() + side * 0.1, side * 0.4, side * 0.7);
    painter.setPen(QPen(QColor(90, 90, 90), side * 0.1));
    painter.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree, so this is the upper half of the ellipse. Its ends lie
    // at 0.1 + 0.7 / 2 = 0.45 of the side, exactly where the body's top edge begins. The body is
    // painted afterwards and covers the pen's ends.
    painter.drawArc(shackle, 0, 180 * 16);
    painter.setPen(QPen(QColor(70, 70, 70), 1));
    painter.setBrush(QColor(200, 160, 40));
    painter.drawRoundedRect(body, side * 0.08, side * 0.08);
    return out;
}

}  // namespace

// Creates the rows once, without values; FillLockAndCodes sets those for each item. The lock row
// holds both the single box and the pair of cells for a selection, and FillLockAndCodes shows
// whichever fits.
void NGetInfo::BuildLockAndCodes(QWidget* general) {
    fCreator = new QLineEdit(general);
    fCreator->setObjectName(QStringLiteral("iCreator"));
    fCreator->setMaxLength(int(lockcodes::kCodeLength));
    fCreator->setMaximumWidth(80);
    fGeneral->addRow(Text("GICreator"), fCreator);
    auto* typeRow = new QWidget(general);
    typeRow->setObjectName(QStringLiteral("typeRow"));
    auto* typeLine = new QHBoxLayout(typeRow);
    typeLine->setContentsMargins(0, 0, 0, 0);
    fType = new QLineEdit(typeRow);
    fType->setObjectName(QStringLiteral("iType"));
    fType->setMaxLength(int(lockcodes::kCodeLength));
    fType->setMaximumWidth(80);
    fSetAttrBtn = new QPushButton(Text("BtnAttrSet"), typeRow);
    fSetAttrBtn->setObjectName(QStringLiteral("iSetAttrBtn"));
    typeLine->addWidget(fType);
    typeLine->addWidget(fSetAttrBtn);
    typeLine->addStretch(1);
    fGeneral->addRow(Text("GIType"), typeRow);

    auto* lockRow = new QWidget(general);
    lockRow->setObjectName(QStringLiteral("lockRow"));
    auto* lockLine = new QHBoxLayout(lockRow);
    lockLine->setContentsMargins(0, 0, 0, 0);
    fLocked = new QCheckBox(Text("GILocked"), lockRow);
    fLocked->setObjectName(QStringLiteral("iLocked"));
    fMultiLock = new QWidget(lockRow);
    fMultiLock->setObjectName(QStringLiteral("iMultiLock"));
    auto* cells = new QHBoxLayout(fMultiLock);
    cells->setContentsMargins(0, 0, 0, 0);
    fLockCell = new QCheckBox(Text("GILocked"), fMultiLock);
    fLockCell->setObjectName(QStringLiteral("lockCell"));
    fUnlockCell = new QCheckBox(Text("GIUnlocked"), fMultiLock);
    fUnlockCell->setObjectName(QStringLiteral("unlockCell"));
    cells->addWidget(fLockCell);
    cells->addWidget(fUnlockCell);
    lockLine->addWidget(fLocked);
    lockLine->addWidget(fMultiLock);
    lockLine->addStretch(1);
    fGeneral->addRow(QString(), lockRow);

    // clicked comes from the user alone, not from setChecked, so the re-reads below can move the
    // boxes without locking anything. The tag says what was clicked: 0 the single box, 1 lock the
    // selection, 2 unlock it.
    connect(fLocked, &QCheckBox::clicked, this, [this] { LockUnlock(0); });
    connect(fLockCell, &QCheckBox::clicked, this, [this] { LockUnlock(1); });
    connect(fUnlockCell, &QCheckBox::clicked, this, [this] { LockUnlock(2); });
    connect(fSetAttrBtn, &QPushButton::clicked, this, &NGetInfo::SetCreTyp);
}

// Works from two members: fRemote hides every row here, and fItems tells a selection from a single
// item. A selection gets just the pair of cells, as codes are shown for one item at a time.
void NGetInfo::FillLockAndCodes() {
    const bool single = !fRemote && !fItems;
    const bool selection = !fRemote && fItems;
    ShowRow(fGeneral, fCreator, single);
    // The form knows this row by the container that was added to it, not by the line edit inside,
    // so the parent must be passed. The lock row below works the same way.
    ShowRow(fGeneral, fType->parentWidget(), single);
    ShowRow(fGeneral, fLocked->parentWidget(), !fRemote);
    fLocked->setVisible(single);
    fMultiLock->setVisible(selection);
    if (selection) ReadMultiItemsLock();
    if (!single) return;
    // A flag that cannot be read shows as unlocked.
    fLocked->setChecked(lockcodes::IsLocked(fPath).value_or(false));
    ShowLockIcon(fLocked->isChecked());
    const lockcodes::SCodes codes = lockcodes::ReadCodes(fPath);
    fCreator->setText(QString::fromStdString(codes.creator));
    fType->setText(QString::fromStdString(codes.type));
    // A folder has no codes to set.
    const bool file = QFileInfo(QString::fromStdString(fPath)).isFile();
    fCreator->setEnabled(file);
    fType->setEnabled(file);
    fSetAttrBtn->setEnabled(file);
}

// Sums up the selection's flags in the two cells and the icon. Entries without a spec or without a
// readable flag are left out of both counts, so they cannot make a uniform selection look mixed.
void NGetInfo::ReadMultiItemsLock() {
    int locked = 0, count = 0;
    for (int i = 0; i < fItems->GetCount(); ++i) {
        const FileInfoClass* entry = fItems->At(i);
        if (!entry || !entry->spec) continue;
        const std::optional<bool> flag = lockcodes::IsLocked(entry->spec->path);
        if (!flag) continue;
        ++count;
        if (*flag) ++locked;
    }
    // Some locked: both cells are on.
    fLockCell->setChecked(locked > 0);
    // With three readable items, one locked gives both cells on, three locked the lock cell alone,
    // and none locked the unlock cell alone. When nothing could be read, the unlock cell is on.
    fUnlockCell->setChecked(locked < count || count == 0);
    // Without the count test an unreadable selection would get a padlock, since 0 == 0.
    ShowLockIcon(count > 0 && locked == count);
}

void NGetInfo::ShowLockIcon(bool locked) {
    // A selection takes the file icon whatever it holds; fPath is looked at for a single item
    // alone.
    const bool folder = !fItems && QFileInfo(QString::fromStdString(fPath)).isDir();
    const QPixmap plain = style()->standardIcon(folder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon).pixmap(kIconSize);
    fIcon->setPixmap(locked ? WithLock(plain) : plain);
    fIcon->setProperty("locked", locked);
}

std::pair<bool, bool> NGetInfo::LockCells() const { return {fLockCell->isChecked(), fUnlockCell->isChecked()}; }

// Applies a click and then shows the state read back from disk, never the one asked for. Tag 0
// acts on fPath; the other tags walk the selection, collect the failures and report them in one
// message.
void NGetInfo::LockUnlock(int tag) {
    if (fRemote) return;
    if (tag == 0) {
        (void)lockcodes::SetLocked(fPath, fLocked->isChecked());
        // The box shows what the item has now, whether the change was taken or not.
        fLocked->setChecked(lockcodes::IsLocked(fPath).value_or(false));
        ShowLockIcon(fLocked->isChecked());
        // The permission boxes show the owner's write bit the lock changed.
        struct stat st {};
        // lstat reads the item itself, so a link's own mode is shown rather than its target's.
        // fOrgPerm takes the masked bits that are returned, which keeps it equal to what the boxes
        // and the text now show.
        if (lstat(fPath.c_str(), &st) == 0) fOrgPerm = fPerm->ConvertPermCodeToButtons(st.st_mode, true);
        emit localItemsChanged(QFileInfo(QString::fromStdString(fPath)).absolutePath());
        return;
    }
    if (!fItems) return;
    QString errors;
    QString firstFolder;
    for (int i = 0; i < fItems->GetCount(); ++i) {
        const FileInfoClass* entry = fItems->At(i);
        if (!entry || !entry->spec) continue;
        const std::string& path = entry->spec->path;
        const std::optional<bool> flag = lockcodes::IsLocked(path);
        if (!flag) continue;  // an item that cannot be reached is left alone
        // Noted before the test for items already in the wanted state, so the signal goes out even
        // when no item had to change.
        if (firstFolder.isEmpty()) firstFolder = QFileInfo(QString::fromStdString(path)).absolutePath();
        // Locking (tag 1) passes over items already locked, and unlocking (tag 2) those already
        // unlocked.
        if (*flag == (tag == 1)) continue;
        if (!lockcodes::SetLocked(path, tag == 1)) errors += QString::fromStdString(path) + QLatin1Char('\n');
    }
    if (!firstFolder.isEmpty()) emit localItemsChanged(firstFolder);
    if (!errors.isEmpty()) ShowError(Text("LockErr1") + QLatin1Char('\n') + errors);
    // The click toggled one cell by itself; this puts both back in step with the items, including
    // those whose change failed.
    ReadMultiItemsLock();
    // Replaces a re-read that is still waiting, so several quick clicks end in a single late one.
    fServices.scheduler.cancel(fLockTimer);
    fLockTimer = fServices.scheduler.after(kLockReread, [this] {
        // The timer has fired, so its id is dropped before it could be cancelled later.
        fLockTimer = seams::Scheduler::kNoTimer;
        ReadMultiItemsLock();
    });
}

// Does nothing unless both fields hold text, so one code cannot be written without the other. A
// failed write leaves the typed text in place for another try.
void NGetInfo::SetCreTyp() {
    if (fRemote || fItems || fCreator->text().isEmpty() || fType->text().isEmpty()) return;
    if (!lockcodes::WriteCodes(fPath, fCreator->text().toStdString(), fType->text().toStdString())) {
        ShowError(Text("CreTypErr"));
        return;
    }
    // Read back so that the fields show the codes as stored.
    const lockcodes::SCodes codes = lockcodes::ReadCodes(fPath);
    fCreator->setText(QString::fromStdString(codes.creator));
    fType->setText(QString::fromStdString(codes.type));
    ShowSetOk();
    emit localItemsChanged(QFileInfo(QString::fromStdString(fPath)).absolutePath());
}

// ---- Drops

std::optional<std::string> NGetInfo::DroppedItem(const QMimeData* data) {
    if (!data || !data->hasUrls()) return std::nullopt;
    const QList<QUrl> urls = data->urls();
    // Exactly one item, and one that is there.
    if (urls.size() != 1 || !urls.front().isLocalFile()) return std::nullopt;
    const QString path = urls.front().toLocalFile();
    const QFileInfo info(path);
    // exists() follows links and is false for one whose target is gone; the second test still lets
    // such a link be dropped.
    if (!info.exists() && !info.isSymLink()) return std::nullopt;
    QString clean = QFileInfo(path).absoluteFilePath();
    // A folder's URL may end in a slash. "/tmp/docs/" becomes "/tmp/docs", from which
    // absolutePath() gives the parent "/tmp" and not the folder itself. The size test keeps "/"
    // whole.
    if (clean.size() > 1 && clean.endsWith(QLatin1Char('/'))) clean.chop(1);
    return clean.toStdString();
}

void NGetInfo::AcceptDroppedItems() {
    NDnDView::Delegate delegate;
    delegate.draggingEntered = [](const QMimeData* data) {
        return DroppedItem(data) ? Qt::CopyAction : Qt::IgnoreAction;
    };
    // Checks the data again through DroppedItem, so a drop does not rely on what was decided when
    // the drag entered.
    delegate.performDragOperation = [this](const QMimeData* data) { return TakeDroppedItem(data); };
    fDropView->SetDelegate(std::move(delegate));
    // An item dropped over a text field is the panel's too, not a text to insert.
    for (QLineEdit* field : findChildren<QLineEdit*>()) field->setAcceptDrops(false);
    fEdit->setAcceptDrops(false);
}

bool NGetInfo::TakeDroppedItem(const QMimeData* data) {
    const std::optional<std::string> path = DroppedItem(data);
    if (!path || fRemote) return false;
    // Must be read before the panel is emptied and refilled, so that a user looking at the preview
    // is brought back to it with the new item.
    const bool previewing = fPages->currentIndex() == kPreviewTab;
    Clear();
    FillLocal(*path);
    if (previewing) ShowTab(kPreviewTab);
    return true;
}

// Brings the panel back to a neutral state before another item is filled in. Whatever a fill
// hides, disables or writes has to be undone here, or it would carry over to the next item.
void NGetInfo::Clear() {
    Forget();
    fCounter.reset();
    fSetter.reset();
    // FillLockAndCodes takes a null fItems as the sign of a single item, so the old selection has
    // to go before the new path is filled in.
    fItems.reset();
    fTotalSize = fMTotalSize = 0;
    fFiles = fFolders = fMFiles = fMFolders = 0;
    fPermSet = 0xFFFF;
    fPermClear = 0;
    fOwnerPop->clear();
    fGroupPop->clear();
    // The previous item may have hidden rows, as FillLockAndCodes does; the next fill starts with
    // all of them shown.
    for (int row = 0; row < fGeneral->rowCount(); ++row) fGeneral->setRowVisible(row, true);
    for (QAction* tab : fTabs) tab->setVisible(true);
    fRecurse->show();
    fRecurse->setEnabled(true);
    fLink = false;
    fMatrix->setEnabled(true);
    fChmod->setEnabled(true);
    fAttrBtn->setEnabled(true);
    for (QLabel* field : {fKind, fSize1, fSize2, fSize3, fPathField, fOriginal, fModified, fCreated, fCapacity,
                          fFreeSpace})
        field->clear();
    fImage->clear();
    fEdit->clear();
    fPreviewAsked = false;
    fPreviewShown = false;
}
