// The lines of a file comparison as a table: the left text, the marker and
// the right text, with the backgrounds that mark what differs.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QIcon>

#include <vector>

#include "tools/DiffItem.h"

class DiffLinesModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum EColumn { kLeftColumn = 0, kMarkerColumn = 1, kRightColumn = 2, kColumnCount = 3 };
    // A line only on one side shows that side in blue; a changed line both in red.
    static QColor OneSideColour() { return QColor::fromRgbF(0.86f, 0.9f, 0.98f); }
    static QColor ChangedColour() { return QColor::fromRgbF(1.0f, 0.86f, 0.86f); }

    explicit DiffLinesModel(QObject* parent = nullptr);

    void SetLines(std::vector<NDiffItem> lines);
    void Clear() { SetLines({}); }
    const std::vector<NDiffItem>& Lines() const { return fLines; }
    void SetTextFont(const QFont& font) { fFont = font; }
    // The first line of the next (or, `forward` false, the previous) run of
    // differing lines from `row` (-1: before the first); -1 when there is none.
    int NextChange(int row, bool forward) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The background of a cell, as the window paints it.
    static QColor Background(EDiffLineType type, int column);

private:
    std::vector<NDiffItem> fLines;
    QFont fFont;
    QIcon fLeftOnly, fRightOnly, fChanged;
};
