// The About window: the program's name, its version and build level from the
// build, the credits and the maker's links, on a dark translucent panel.
#pragma once

#include <QObject>
#include <QPixmap>
#include <QPointer>

#include "services/ui/NTranspWnd.h"

class NURLTextField;
class QLabel;
namespace seams {
class Strings;
}

class NAbout final : public QObject {
    Q_OBJECT
public:
    explicit NAbout(const seams::Strings& strings, QObject* parent = nullptr);
    ~NAbout() override;

    // Shows the window centred on the screen, in front.
    void Show();
    NTranspWnd* iWindow() const { return fWindow; }
    QLabel* iVersion() const { return fVersion; }
    QLabel* iBLevel() const { return fBLevel; }
    NURLTextField* iSupport() const { return fSupport; }
    NURLTextField* iOnline() const { return fOnline; }
    NURLTextField* iLink1() const { return fLink1; }

    // The maker's web site, and its support and product pages (the About
    // window's links and the Help menu's items).
    static QString MakerSite();
    static QString SupportPage();
    static QString ProductPage();

    // The log-in picture with its badge drawn over it.
    static QPixmap CompositeBitmap(const QPixmap& login, const QPixmap& badge);

signals:
    // The window closed; the About object goes with it.
    void AboutHasClosed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<NTranspWnd> fWindow;
    NTranspView* fTransView = nullptr;
    QLabel* fMessage = nullptr;
    QLabel* fVersion = nullptr;
    QLabel* fBLevel = nullptr;
    NURLTextField* fSupport = nullptr;
    NURLTextField* fOnline = nullptr;
    NURLTextField* fLink1 = nullptr;
};
