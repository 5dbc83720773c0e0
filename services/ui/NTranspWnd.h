// A borderless translucent window and its dark rounded content view (the
// About window is one).
#pragma once

#include <QWidget>

class NTranspView final : public QWidget {
    Q_OBJECT
public:
    explicit NTranspView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class NTranspWnd final : public QWidget {
    Q_OBJECT
public:
    explicit NTranspWnd(QWidget* parent = nullptr);
    NTranspView* ContentView() const { return fContent; }

protected:
    // The window has no title bar: it moves when dragged anywhere.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // Without a compositor nothing is see-through: the window takes the panel's rounded shape.
    void resizeEvent(QResizeEvent* event) override;

private:
    NTranspView* fContent;
    QPoint fDragOffset;
};
