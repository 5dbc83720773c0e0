// A vertical scroller that gives the top of its length to a small button
// the owner supplies, as a table's corner sits above its scroller. Its
// arrows move the scrolled view one line per press: holding one does not
// repeat, so a press is always exactly one line.
#pragma once

#include <QObject>
#include <QPointer>

class QAbstractScrollArea;
class QAbstractButton;
class QScrollBar;

class NScrollerV final : public QObject {
    Q_OBJECT
public:
    // The height the button takes from the top of the scroller.
    static constexpr int kButtonHeight = 15;

    explicit NScrollerV(QAbstractScrollArea& area);

    // The button goes above the vertical scroller, which stays so that the
    // button always shows.
    void SetButton(QAbstractButton* button);
    // The view the arrows scroll (the area itself unless another is given).
    void SetDocument(QAbstractScrollArea* document);
    QAbstractButton* Button() const { return fButton; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The arrow under `pos` of the bar: +1 down, -1 up, 0 another part.
    static int ArrowAt(const QScrollBar& bar, const QPoint& pos);

    QAbstractScrollArea& fArea;
    QPointer<QAbstractButton> fButton;
    QPointer<QAbstractScrollArea> fDocument;
};
