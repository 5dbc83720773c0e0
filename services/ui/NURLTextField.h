// A text that acts as a link: clicking it opens its address.
#pragma once

#include <QColor>
#include <QLabel>
#include <QUrl>

class NURLTextField final : public QLabel {
    Q_OBJECT
public:
    explicit NURLTextField(QWidget* parent = nullptr);

    // The link's colour.
    void SetColor(const QColor& color);
    // The address the link opens, made from the text.
    void SetAction(const QString& address);
    const QUrl& Target() const { return fTarget; }

signals:
    void linkOpened(const QUrl& target);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QUrl fTarget;
};
