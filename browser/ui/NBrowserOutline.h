// The outline view of one pane: shows the pane's row tree with its
// selection model, reports opened and closed folders, header clicks, moved
// and resized columns and the scroll point back, and opens rows or starts
// renaming when the pane asks. The view shares the pane's selection model,
// so the pane must outlive its outline.
#pragma once

#include <QTreeView>

namespace browser {

class NFileBrowser;
class NBrowserCell;
class NBrowserLevelCell;

class NBrowserOutline : public QTreeView {
    Q_OBJECT
public:
    explicit NBrowserOutline(NFileBrowser* pane, QWidget* parent = nullptr);

    NFileBrowser* Pane() const { return fPane; }
    NBrowserCell* NameCell() const { return fNameCell; }
    // Shows the pane's column layout: order, widths, hidden columns, sort mark.
    void ApplyLayout();
    bool Editing() const { return state() == QAbstractItemView::EditingState; }

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    void HeaderClicked(int logical);
    void StoreHeader();

    NFileBrowser* fPane;
    NBrowserCell* fNameCell;
    NBrowserLevelCell* fLevelCell;
    bool fApplying = false;
};

}  // namespace browser
