/*
 * Builds the About window and ties its life to that of this object. The constructor stacks the
 * labels, links and close button in one layout, and Show centres the window and brings it forward.
 * The close button and Escape both go through the window's close, which eventFilter observes to
 * drop fWindow, emit AboutHasClosed and schedule this object's own deletion. The static page
 * functions and CompositeBitmap need no window.
 */
#include "services/ui/NAbout.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "seams/Strings.h"
#include "services/AppVersion.h"
#include "services/ui/NTranspWnd.h"
#include "services/ui/NURLTextField.h"

namespace {

// The maker's web host, and the site of the icons' designer.
constexpr const char* kMakerSite = "http://ostrel.org";
constexpr const char* kSupportPath = "/ostrel/support.php";
constexpr const char* kOnlinePath = "/ostrel/index.html";
constexpr const char* kProductPath = "/ostrel";
constexpr const char* kIconDesignerSite = "http://icons.ostrel.org/";
// The links are white at 80 %.
const QColor kLinkColour = QColor::fromRgbF(0.8f, 0.8f, 0.8f, 1.0f);
constexpr int kWidth = 420;
// Where the badge goes on the log-in picture.
constexpr QPoint kBadgeOrigin(68, 11);

}  // namespace

// The window is made without a parent, so this object deletes it unless it closed by itself
// before. The labels and links belong to the window, and their pointers are good only as long as
// it lives.
NAbout::NAbout(const seams::Strings& strings, QObject* parent) : QObject(parent) {
    fWindow = new NTranspWnd;
    fWindow->setObjectName(QStringLiteral("aboutWindow"));
    fWindow->setAttribute(Qt::WA_DeleteOnClose);
    fWindow->setWindowTitle(strings.Localized("AboutTitle"));
    fTransView = fWindow->ContentView();
    auto* layout = new QVBoxLayout(fTransView);
    layout->setContentsMargins(28, 22, 28, 18);
    layout->setSpacing(6);

    auto* name = new QLabel(QStringLiteral("Ostrel"));
    name->setObjectName(QStringLiteral("aboutName"));
    QFont big = name->font();
    big.setPointSizeF(big.pointSizeF() * 2.2);
    big.setBold(true);
    name->setFont(big);
    name->setAlignment(Qt::AlignHCenter);
    layout->addWidget(name);

    fVersion = new QLabel(QStringLiteral("%1: %2").arg(strings.Localized("AboutVer"), QLatin1String(AppVersion())));
    fVersion->setObjectName(QStringLiteral("iVersion"));
    fVersion->setAlignment(Qt::AlignHCenter);
    layout->addWidget(fVersion);
    fBLevel = new QLabel(QStringLiteral("(%1)").arg(QLatin1String(AppBuildLevel())));
    fBLevel->setObjectName(QStringLiteral("iBLevel"));
    fBLevel->setAlignment(Qt::AlignHCenter);
    layout->addWidget(fBLevel);
    layout->addSpacing(10);

    fMessage = new QLabel(strings.Localized("AboutCredits"));
    fMessage->setObjectName(QStringLiteral("iMessage"));
    fMessage->setWordWrap(true);
    fMessage->setAlignment(Qt::AlignHCenter);
    layout->addWidget(fMessage);
    layout->addSpacing(10);

    // Makes one link and appends it to the layout at once, so the order of the calls below is the
    // order on screen.
    const auto link = [&](const char* name, const char* textKey, const QString& target) {
        auto* field = new NURLTextField;
        field->setObjectName(QLatin1String(name));
        field->setText(strings.Localized(textKey));
        field->SetColor(kLinkColour);
        field->SetAction(target);
        field->setAlignment(Qt::AlignHCenter);
        layout->addWidget(field);
        return field;
    };
    fSupport = link("iSupport", "AboutSupport", SupportPage());
    fOnline = link("iOnline", "AboutOnline", MakerSite() + QLatin1String(kOnlinePath));
    fLink1 = link("iLink1", "AboutIcons", QString::fromLatin1(kIconDesignerSite));

    auto* close = new QPushButton(strings.Localized("AboutClose"));
    close->setObjectName(QStringLiteral("aboutClose"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, fWindow, &QWidget::close);
    layout->addSpacing(6);
    layout->addWidget(close, 0, Qt::AlignHCenter);

    // The width is fixed first, which leaves adjustSize to find the height that the wrapped
    // credits need.
    fWindow->setFixedWidth(kWidth);
    fWindow->adjustSize();
    // Installed last, once the window is complete; from here on eventFilter sees its key presses
    // and its closing.
    fWindow->installEventFilter(this);
}

NAbout::~NAbout() {
    // fWindow is null once the window has closed. Otherwise the filter comes off first, so that
    // eventFilter gets no event from a window being torn down.
    if (fWindow) {
        fWindow->removeEventFilter(this);
        delete fWindow.data();
    }
}

void NAbout::Show() {
    if (!fWindow) return;
    // The available area leaves out panels and docks. In an area of 1920 by 1040 at the origin, a
    // frame of 420 by 300 goes to x 750, y 370.
    if (QScreen* screen = QApplication::primaryScreen()) {
        QRect frame = fWindow->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        fWindow->move(frame.topLeft());
    }
    fWindow->show();
    fWindow->raise();
    fWindow->activateWindow();
}

bool NAbout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == fWindow) {
        // Closing from here sends a close event through this same filter before close returns, so
        // fWindow may be null afterwards. Returning true keeps the key from going further.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            fWindow->close();
            return true;
        }
        if (event->type() == QEvent::Close && event->isAccepted()) {
            // The window deletes itself; the About object goes right after.
            fWindow->removeEventFilter(this);
            // Cleared before the signal, so a slot that calls iWindow gets null and Show does
            // nothing. The deletion is deferred because this object is still handling the event;
            // the return below then lets the window finish closing.
            fWindow = nullptr;
            emit AboutHasClosed();
            deleteLater();
        }
    }
    return QObject::eventFilter(watched, event);
}

// The support, product and online pages are all built on this host, so a change to it moves them
// together.
QString NAbout::MakerSite() { return QLatin1String(kMakerSite); }
QString NAbout::SupportPage() { return MakerSite() + QLatin1String(kSupportPath); }
QString NAbout::ProductPage() { return MakerSite() + QLatin1String(kProductPath); }

// The result has the size of the log-in picture, and whatever part of the badge reaches past its
// edge is cut off. A badge of 32 by 32 covers x 68 to 99 and y 11 to 42.
QPixmap NAbout::CompositeBitmap(const QPixmap& login, const QPixmap& badge) {
    QPixmap image(login.size());
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Source mode copies the picture with its transparency as it is; the badge is then blended
    // over it.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawPixmap(0, 0, login);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawPixmap(kBadgeOrigin, badge);
    return image;
}
