// A pane's path selector: a pop-up listing the current folder and its
// parents (the current folder on top), showing the entries of its pane's
// PathSelectorModel (the pane owns them) and forwarding the choice.
#pragma once

#include <QColor>
#include <QComboBox>

#include "browser/PathSelectorModel.h"

class PathSelector final : public QComboBox {
    Q_OBJECT
public:
    explicit PathSelector(QWidget* parent = nullptr);

    // The entries shown: the pane's (set once the pane is known), else the selector's own.
    void SetModel(PathSelectorModel* model);
    PathSelectorModel& Model() { return fModel ? *fModel : fOwnModel; }
    // Shows the model's entries again after it changed.
    void Refill();
    // Entries inside an archive are drawn in this colour.
    void SetPackedColour(const QColor& colour) { fPackedColour = colour; }

signals:
    // The user chose the entry at this index (0: the current folder).
    void folderChosen(int index);

private:
    PathSelectorModel fOwnModel;
    PathSelectorModel* fModel = nullptr;
    QColor fPackedColour{0x80, 0x30, 0x90};
};
