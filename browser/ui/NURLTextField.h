// A text that behaves like a link: it lights up under the pointer while its
// window is active and, when clicked, runs its action or opens its address.
#pragma once

#include <QColor>
#include <QLabel>
#include <QUrl>

#include <functional>

namespace browser {

class NURLTextField : public QLabel {
    Q_OBJECT
public:
    // The colour of a lit link.
    static QColor LitColor() { return QColor::fromRgbF(0, 0.5, 1.0, 1.0); }

    explicit NURLTextField(QWidget* parent = nullptr);

    // The normal colour, taken again when the pointer leaves (the current
    // colour stays as it is until then).
    void SetColor(const QColor& color) { fColor = color; }
    void SetAction(const QString& url) { fUrl = QUrl(url); }
    // Run on a click instead of opening the address.
    void SetActionSel(std::function<void(NURLTextField*)> action) { fAction = std::move(action); }
    // How addresses are opened (the desktop's handler unless replaced).
    void SetOpener(std::function<bool(const QUrl&)> opener) { fOpener = std::move(opener); }
    QColor TextColor() const;
    const QUrl& Url() const { return fUrl; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void ShowColor(const QColor& color);

    QUrl fUrl;
    QColor fColor;
    std::function<void(NURLTextField*)> fAction;
    std::function<bool(const QUrl&)> fOpener;
};

}  // namespace browser
