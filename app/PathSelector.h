// A pane's path selector: a pop-up listing the current folder and its
// parents (the current folder on top), filled from a PathSelectorModel.
#pragma once

#include <QColor>
#include <QComboBox>

#include "app/wnd/PathSelectorModel.h"

class PathSelector final : public QComboBox {
    Q_OBJECT
public:
    explicit PathSelector(QWidget* parent = nullptr);

    PathSelectorModel& Model() { return fModel; }
    // Shows the model's entries again after it changed.
    void Refill();
    // Entries inside an archive are drawn in this colour.
    void SetPackedColour(const QColor& colour) { fPackedColour = colour; }

signals:
    // The user chose the entry at this index (0: the current folder).
    void folderChosen(int index);

private:
    PathSelectorModel fModel;
    QColor fPackedColour{0x80, 0x30, 0x90};
};
