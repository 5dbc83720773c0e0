// The name cell: the row's icon in an area of its own at the left, then the
// name, cut in the middle when it does not fit, in the colour its kind asks
// for (hidden items, links, archives and their members). Renaming edits the
// text area only and selects the name without its extension unless the
// whole name is asked for.
#pragma once

#include <QStyledItemDelegate>

namespace browser {

class NFileBrowser;

class NBrowserCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The icon area: the cell's tag (0 here) plus this many pixels.
    static constexpr int kIconArea = 21;
    static constexpr int kIconInset = 4;
    static constexpr int kTextInset = 2;

    NBrowserCell(const NFileBrowser* pane, QObject* parent = nullptr);

    // Renaming selects the whole name (the window sets it from the
    // preference on every refresh).
    static void SelectAll(bool whole);
    // The next edit selects the whole name, whatever the preference says.
    void SelectWholeNameOnce() { fWholeOnce = true; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    // Only Return keeps a typed name: leaving the editor abandons it, as Escape does.
    bool eventFilter(QObject* object, QEvent* event) override;

    // Selects the part of the name that renaming offers (the view calls it
    // once the editor is shown, after the standard select-all).
    void SelectForRename(QWidget* editor) const;
    // Whether a point of the cell lies on the icon.
    static bool OnIcon(const QRect& cell, const QPoint& point);
    // The part of a name that renaming selects.
    static int EditSelectionLength(const QString& name, bool whole);

private:
    QColor TextColor(const QModelIndex& index, const QStyleOptionViewItem& option) const;

    const NFileBrowser* fPane;
    mutable bool fWholeOnce = false;
};

// The attributes column: permission texts line up in a fixed-width font.
class NBrowserFixedCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// The volume list's capacity bar in the date column.
class NBrowserLevelCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    NBrowserLevelCell(const NFileBrowser* pane, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const NFileBrowser* fPane;
};

}  // namespace browser
