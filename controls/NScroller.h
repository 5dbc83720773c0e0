// A horizontal scroller that gives the left end of its length to a placard
// (a small text field the owner fills), as the panes and the Find window's
// results show their counts beside the scroller. The scroll area lays the
// placard and the scroller out side by side whenever it places its bars.
#pragma once

#include <QObject>
#include <QPointer>

class QAbstractScrollArea;
class QWidget;

class NScroller final : public QObject {
    Q_OBJECT
public:
    // The placard's width until the owner sets one.
    static constexpr int kDefaultPlacardWidth = 170;

    explicit NScroller(QAbstractScrollArea& area);

    // The placard goes to the left end of the horizontal scroller, and it
    // shows even when there is nothing to scroll.
    void SetPlacard(QWidget* placard);
    // A new width lays the bars out again; the same width changes nothing
    // (false). 0 gives the scroller the whole length.
    bool SetPlacardSize(int width);
    int PlacardSize() const { return fCurrentWidth; }

private:
    QAbstractScrollArea& fArea;
    QPointer<QWidget> fPlacard;
    int fCurrentWidth = kDefaultPlacardWidth;
};
