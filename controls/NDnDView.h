// A drop target that leaves the decision to its delegate (the Get Info
// window) and shows a focus ring while a drop is welcome.
#pragma once

#include <QWidget>

#include <functional>

class QMimeData;

class NDnDView : public QWidget {
    Q_OBJECT
public:
    struct Delegate {
        // The drop action to offer; Qt::IgnoreAction refuses.
        std::function<Qt::DropAction(const QMimeData*)> draggingEntered;
        std::function<bool(const QMimeData*)> performDragOperation;
    };
    explicit NDnDView(QWidget* parent = nullptr);
    void SetDelegate(Delegate delegate) { fDelegate = std::move(delegate); }
    bool ShowsFocusRing() const { return iShouldDrawFocusRing; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Delegate fDelegate;
    bool iShouldDrawFocusRing = false;
};
