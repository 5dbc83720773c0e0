// The dark look: views painted from nine images (one image set per class),
// the dark main window's class, and the translucent borderless pop-up panel
// of the status icon with its black, draggable content view.
#pragma once

#include <QPointer>
#include <QWidget>

#include <array>

#include "controls/logic/Geometry.h"

class HMBlkContViewPopup : public QWidget {
    Q_OBJECT
public:
    explicit HMBlkContViewPopup(QWidget* parent = nullptr);
    // The nine images' sizes, in the order of ENinePart (0 for a missing one).
    NinePartSizes PartSizes() const;

protected:
    // The image set's name prefix ("blkDrawer"); subclasses name their own.
    virtual QString ImagePrefix() const { return QStringLiteral("blkDrawer"); }
    void paintEvent(QPaintEvent* event) override;
};

class HMBlkContentView : public HMBlkContViewPopup {
    Q_OBJECT
public:
    using HMBlkContViewPopup::HMBlkContViewPopup;

protected:
    QString ImagePrefix() const override { return QStringLiteral("blkWindow"); }
};

class HMBlkContentPanelView : public HMBlkContentView {
    Q_OBJECT
public:
    using HMBlkContentView::HMBlkContentView;

protected:
    QString ImagePrefix() const override { return QStringLiteral("blkPanel"); }
};

// The image names of a set, in the order of ENinePart.
std::array<QString, kNineParts> NinePartImageNames(const QString& prefix);

// The dark main windows are recognised by this class.
class HMBlkWindow : public QWidget {
    Q_OBJECT
public:
    explicit HMBlkWindow(QWidget* parent = nullptr);
    // Kept for the callers that ask for it; it changes no window.
    static void SetHideWindows(bool hide) {}
};

// The black content of the pop-up panel: a lighter 45-point band along the
// bottom while it draws a title; dragging it moves its window when allowed.
class MDBlackTransparentView : public QWidget {
    Q_OBJECT
public:
    explicit MDBlackTransparentView(QWidget* parent = nullptr);
    void SetDrawTitle(bool draw) { iDrawTitle = draw; update(); }
    bool DrawTitle() const { return iDrawTitle; }
    void SetAllowMove(bool allow) { iAllowMove = allow; }
    bool AllowMove() const { return iAllowMove; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool _isDragging = false;
    QRect _startWindowFrame;
    QPoint _startLocation;
    bool iDrawTitle = true;
    bool iAllowMove = false;
};

// The status icon's pop-up: a frameless tool window, 0.85 opaque where a
// compositor can show that (an opaque dark panel elsewhere).
class MDBorderlessWindow : public QWidget {
    Q_OBJECT
public:
    explicit MDBorderlessWindow(QWidget* parent = nullptr);
    MDBlackTransparentView* ContentView() const { return fContent; }
    // Tells the delegate first, then shows the panel.
    void OrderFront();
    void PerformClose() { close(); }

signals:
    void windowWillOpen();

private:
    MDBlackTransparentView* fContent;
};

inline constexpr double kBorderlessPanelOpacity = 0.85;
inline constexpr int kPanelTitleBand = 45;
