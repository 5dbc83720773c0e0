/*
 * Serves a side-by-side diff to a Qt view as a table with a left, a right and a marker column.
 * SetLines replaces all the rows at once, and data then answers the view from them, role by role.
 * NextChange walks the same rows to find where a run of differing lines begins.
 */
#include "tools/ui/DiffLinesModel.h"

#include "tools/ui/DiffMarkers.h"

namespace {

// diff pads each side with blanks and may pass control characters through; neither shows.
QString Shown(const std::string& text) {
    QString shown = QString::fromStdString(text);
    // Control characters go first: in "a \r" the blank is only at the end, and so chopped, once
    // the "\r" is gone.
    shown.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    while (shown.endsWith(QLatin1Char(' '))) shown.chop(1);
    return shown;
}

}  // namespace

DiffLinesModel::DiffLinesModel(QObject* parent)
    : QAbstractTableModel(parent),
      fLeftOnly(diffmarkers::Named(QStringLiteral("diffL"))),
      fRightOnly(diffmarkers::Named(QStringLiteral("diffR"))),
      fChanged(diffmarkers::Named(QStringLiteral("diff0"))) {}

void DiffLinesModel::SetLines(std::vector<NDiffItem> lines) {
    beginResetModel();
    fLines = std::move(lines);
    endResetModel();
}

// Adjacent differing lines count as one run, whatever their types. With rows 3-5 and 8-9
// differing, forward from 4 gives 8 and backward from 9 gives 3; -1 means no further run. Rows out
// of range count as not differing, which ends the loops at both ends, and row -1 going forward
// finds the first run.
int DiffLinesModel::NextChange(int row, bool forward) const {
    const int count = rowCount();
    const auto differs = [&](int i) { return i >= 0 && i < count && fLines[std::size_t(i)].type != kDiffSame; };
    if (forward) {
        int i = row + 1;
        while (differs(i) && differs(i - 1)) ++i;  // the rest of the run the row is in
        while (i < count && !differs(i)) ++i;
        return i < count ? i : -1;
    }
    int i = row - 1;
    if (differs(row))
        while (differs(i)) --i;
    while (i >= 0 && !differs(i)) --i;
    if (i < 0) return -1;
    while (differs(i - 1)) --i;  // that run's first line
    return i;
}

int DiffLinesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(fLines.size());
}

int DiffLinesModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QColor DiffLinesModel::Background(EDiffLineType type, int column) {
    if (column == kMarkerColumn) return {};
    if (type == kDiffChanged) return ChangedColour();
    // Only the side that has the line is coloured; its empty counterpart stays white.
    if ((type == kDiffLeftOnly && column == kLeftColumn) || (type == kDiffRightOnly && column == kRightColumn))
        return OneSideColour();
    return Qt::white;
}

QVariant DiffLinesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const NDiffItem& line = fLines[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole:
            if (column == kLeftColumn) return Shown(line.left);
            if (column == kRightColumn && line.right) return Shown(*line.right);
            return {};
        case Qt::DecorationRole:
            if (column != kMarkerColumn) return {};
            if (line.type == kDiffLeftOnly) return fLeftOnly;
            if (line.type == kDiffRightOnly) return fRightOnly;
            if (line.type == kDiffChanged) return fChanged;
            return {};
        case Qt::BackgroundRole: {
            const QColor colour = Background(line.type, column);
            // An invalid colour becomes an empty variant, so the marker column keeps the view's
            // own background.
            return colour.isValid() ? QVariant(colour) : QVariant();
        }
        case Qt::FontRole:
            return column == kMarkerColumn ? QVariant() : QVariant(fFont);
        default:
            return {};
    }
}
