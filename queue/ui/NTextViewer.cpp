/*
 * Builds a plain window around one read-only text edit and fills it with a title, a given text or
 * a file's contents. Open makes the window but leaves it hidden, so a caller can fill it before
 * Show brings it up. Without a window, SetTitle, SetText and Show do nothing. Closing goes through
 * the event filter, which drops the window and its edit, so the next Open builds a fresh pair.
 */
#include "queue/ui/NTextViewer.h"

#include <QEvent>
#include <QFontDatabase>
#include <QVBoxLayout>

#include "controls/CloseKeys.h"
#include "queue/TextFileText.h"

namespace {

constexpr int kViewerPointSize = 10;
constexpr QSize kViewerSize(640, 480);

}  // namespace

NTextViewer::NTextViewer(QObject* parent) : QObject(parent) {}

// The filter comes off first, so deleting the window cannot call back into a viewer that is being
// destroyed. The edit is the window's child and goes with it.
NTextViewer::~NTextViewer() {
    if (fWindow) {
        fWindow->removeEventFilter(this);
        delete fWindow.data();
    }
}

// A window that was made but not yet shown does not count as open; Open then keeps it instead of
// making a second one.
bool NTextViewer::IsOpen() const {
    return fWindow && fWindow->isVisible();
}

bool NTextViewer::Open() {
    if (IsOpen()) {
        return true;
    }
    if (!fWindow) {
        auto* window = new QWidget(nullptr, Qt::Window);
        window->setObjectName(QStringLiteral("TextViewer"));
        window->resize(kViewerSize);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        fEdit = new QTextEdit(window);
        fEdit->setObjectName(QStringLiteral("textViewerText"));
        fEdit->setReadOnly(true);
        QFont font = QFontDatabase::hasFamily(QStringLiteral("Monaco"))
                         ? QFont(QStringLiteral("Monaco"), kViewerPointSize)
                         : QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // The system's fixed font brings its own size, so the size is set for both choices.
        font.setPointSize(kViewerPointSize);
        fEdit->setFont(font);
        layout->addWidget(fEdit);
        window->installEventFilter(this);
        CloseWithKeys(*window);
        fWindow = window;
        ++fWindowsMade;
    }
    return true;
}

void NTextViewer::Show() {
    if (fWindow) {
        fWindow->show();
        fWindow->raise();
        fWindow->activateWindow();
    }
}

void NTextViewer::SetTitle(const QString& title) {
    if (fWindow) {
        fWindow->setWindowTitle(title);
    }
}

void NTextViewer::SetText(const QString& text) {
    if (fEdit != nullptr) {
        fEdit->setPlainText(text);
    }
}

// A given target takes the place of the viewer's own edit and works even while no window exists.
void NTextViewer::SetTextFromFile(const std::string& path, bool convert, QTextEdit* target) {
    QTextEdit* view = target != nullptr ? target : fEdit;
    if (view == nullptr) {
        return;
    }
    if (const std::optional<QString> text = TextFromFile(path, convert)) {
        view->setPlainText(*text);
    }
}

void NTextViewer::windowWillClose() {
    QWidget* window = fWindow;
    fWindow = nullptr;
    fEdit = nullptr;
    if (window != nullptr) {
        window->removeEventFilter(this);
        // This runs inside the window's own close event, so the deletion waits for the event loop;
        // Qt is still using the window when this returns. The same holds for the viewer below.
        window->deleteLater();
    }
    if (fSelfRelease) {
        deleteLater();
    }
}

bool NTextViewer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == fWindow && event->type() == QEvent::Close) {
        windowWillClose();
    }
    // The base class answers false, so the close event still reaches the window.
    return QObject::eventFilter(watched, event);
}
