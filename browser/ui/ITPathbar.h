// A pane's path bar, below its outline: one segment per folder from the root
// end to the folder shown (the last one highlighted), taken from the same
// entries as the pane's folder pop-up; a click on a segment, or a choice in
// the bar's own pop-up (the folders deepest first), opens that folder.
#pragma once

#include <QWidget>

class PathSelectorModel;
class QHBoxLayout;
class QLabel;
class QToolButton;

namespace browser {

class ITPathbar : public QWidget {
    Q_OBJECT
public:
    ITPathbar(const PathSelectorModel& model, QWidget* parent = nullptr);

    // Builds the segments again from the entries.
    void Refill();
    // The segment buttons, root end first.
    const QList<QToolButton*>& Segments() const { return fSegments; }
    QToolButton* PopUp() const { return fPopUp; }

protected:
    void resizeEvent(QResizeEvent* event) override;

signals:
    // The entry at this index of the pane's path selector (0: the folder shown).
    void folderChosen(int index);

private:
    // A bar narrower than its segments drops them from the root end: the folder shown stays.
    void FitSegments();

    const PathSelectorModel& fModel;
    QHBoxLayout* fRow;
    QToolButton* fPopUp;
    QList<QToolButton*> fSegments;
    QList<QLabel*> fSeparators;
};

}  // namespace browser
