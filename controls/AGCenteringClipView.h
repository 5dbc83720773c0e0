// A scroll area that keeps a smaller document centred, and the same spot of
// a larger one at the middle while it is resized, over a grey gradient (the
// centre of the address-book window).
#pragma once

#include <QPointF>
#include <QScrollArea>

class AGCenteringClipView : public QScrollArea {
    Q_OBJECT
public:
    explicit AGCenteringClipView(QWidget* parent = nullptr);
    // The document's spot at the centre, as fractions of its size.
    QPointF LookingAt() const { return mLookingAt; }
    void centerDocument();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void Follow();
    QPointF mLookingAt{0, 0};
    bool fCentring = false;
};
