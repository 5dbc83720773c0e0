/*
 * Shows a list of local files one by one, with the reading done off the GUI thread. SetItems
 * stores a list and calls ShowItem, which updates title, counter and buttons and has Load start a
 * worker; the answer comes back to Show as a queued call. fGeneration ties the two ends together:
 * it goes up with every load, on an empty list and on close, and an answer carrying an older
 * number is dropped. Closing deletes the panel, so the shared pointer to it can become null at any
 * return to the event loop.
 */
#include "tools/ui/NQLPreview.h"

#include "tools/ui/PreviewContent.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A QPointer turns null by itself when the closed panel is deleted, so Shared then makes a new one
// instead of returning a dead pointer.
QPointer<NQLPreview> gShared;

// These are page numbers in fViews and must match the order of the addWidget calls in the
// constructor.
enum EView { kImageView = 0, kTextView = 1, kSummaryView = 2 };

// The theme's icon of the file's kind (a sound, a movie), else the file's own.
QIcon KindIcon(const QString& path) {
    // Three steps: the theme's icon for the exact type, then the one for its general class, then
    // the icon provider's. A folder goes straight to the last.
    const QFileInfo info(path);
    if (!info.isDir()) {
        const QMimeType kind = QMimeDatabase().mimeTypeForFile(info);
        const QIcon themed = QIcon::fromTheme(kind.iconName(), QIcon::fromTheme(kind.genericIconName()));
        if (!themed.isNull()) return themed;
    }
    return QFileIconProvider().icon(info);
}

}  // namespace

// What the worker found in one file.
struct NQLPreview::SContent {
    QString kind;  // "image", "text", "folder", "file"
    QImage image;
    QString text;
    QString summary;
};

NQLPreview* NQLPreview::Shared() {
    if (!gShared) gShared = new NQLPreview();
    return gShared;
}

NQLPreview* NQLPreview::Current() { return gShared; }

bool NQLPreview::Visible() { return gShared && gShared->isVisible(); }

NQLPreview::NQLPreview() : QWidget(nullptr, Qt::Tool) {
    setObjectName(QStringLiteral("previewPanel"));
    // The panel is deleted after it closes, so callers should fetch it again through Shared or
    // Current rather than keep a plain pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Preview"));
    auto* column = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    fPrevious = new QToolButton(this);
    fPrevious->setObjectName(QStringLiteral("previewPrevious"));
    fPrevious->setArrowType(Qt::LeftArrow);
    fNext = new QToolButton(this);
    fNext->setObjectName(QStringLiteral("previewNext"));
    fNext->setArrowType(Qt::RightArrow);
    fTitle = new QLabel(this);
    fTitle->setObjectName(QStringLiteral("previewTitle"));
    fTitle->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fCounter = new QLabel(this);
    fCounter->setObjectName(QStringLiteral("previewCounter"));
    bar->addWidget(fPrevious);
    bar->addWidget(fNext);
    bar->addWidget(fTitle, 1);
    bar->addWidget(fCounter);
    column->addLayout(bar);

    fViews = new QStackedWidget(this);
    auto* scroll = new QScrollArea(fViews);
    fImage = new QLabel(scroll);
    fImage->setObjectName(QStringLiteral("previewImage"));
    fImage->setAlignment(Qt::AlignCenter);
    scroll->setWidget(fImage);
    scroll->setWidgetResizable(true);
    fViews->addWidget(scroll);
    fText = new QPlainTextEdit(fViews);
    fText->setObjectName(QStringLiteral("previewText"));
    fText->setReadOnly(true);
    fText->setLineWrapMode(QPlainTextEdit::NoWrap);
    fViews->addWidget(fText);
    auto* summary = new QWidget(fViews);
    auto* summaryColumn = new QVBoxLayout(summary);
    fIcon = new QLabel(summary);
    fIcon->setAlignment(Qt::AlignCenter);
    fSummary = new QLabel(summary);
    fSummary->setObjectName(QStringLiteral("previewSummary"));
    fSummary->setAlignment(Qt::AlignCenter);
    fSummary->setWordWrap(true);
    summaryColumn->addStretch();
    summaryColumn->addWidget(fIcon);
    summaryColumn->addWidget(fSummary);
    summaryColumn->addStretch();
    fViews->addWidget(summary);
    column->addWidget(fViews, 1);

    // These four can hold the keyboard focus and would handle some keys themselves, such as Space
    // on a button, so the panel sees their key presses first.
    for (QWidget* keyed : {static_cast<QWidget*>(scroll), static_cast<QWidget*>(fText), static_cast<QWidget*>(fPrevious),
                           static_cast<QWidget*>(fNext)})
        keyed->installEventFilter(this);
    // No range check is needed here or in PanelKey: ShowItem ignores an index before the first or
    // past the last item.
    connect(fPrevious, &QToolButton::clicked, this, [this] { ShowItem(fIndex - 1); });
    connect(fNext, &QToolButton::clicked, this, [this] { ShowItem(fIndex + 1); });
    resize(640, 480);
}

NQLPreview::~NQLPreview() { RemoveOwned(); }

void NQLPreview::OpenPreviewForPaths(const QStringList& paths, const QStringList& owned) {
    SetItems(paths, owned);
    ForcePreview();
}

void NQLPreview::SelectionDidChange(const QStringList& paths) {
    // An unchanged selection returns early, which keeps the item the user has stepped to; SetItems
    // would go back to the first.
    if (!isVisible() || paths == fItems) return;
    SetItems(paths, {});
}

void NQLPreview::ForcePreview() {
    show();
    raise();
    activateWindow();
}

void NQLPreview::SetItems(const QStringList& paths, const QStringList& owned) {
    // The old folders go before the new list is taken, so the new paths must not lie inside
    // folders handed over with the previous list.
    RemoveOwned();
    fItems = paths;
    fOwned = owned;
    // With -1 as the current index, ShowItem(0) does not take the new first item for the one
    // already showing and skip it.
    fIndex = -1;
    ShowItem(0);
}

void NQLPreview::ShowItem(int index) {
    if (fItems.isEmpty()) {
        fIndex = -1;
        // A worker may still be reading an item of the former list; the new number makes Show drop
        // its answer.
        ++fGeneration;
        fTitle->clear();
        fCounter->clear();
        fSummary->setText(tr("No items"));
        fIcon->clear();
        fViews->setCurrentIndex(kSummaryView);
        fKind.clear();
        fPrevious->setEnabled(false);
        fNext->setEnabled(false);
        return;
    }
    // Asking for the current item again does nothing, so it does not start a second read.
    if (index < 0 || index >= fItems.size() || index == fIndex) return;
    fIndex = index;
    const QString& path = fItems.at(index);
    fTitle->setText(QFileInfo(path).fileName());
    setWindowTitle(QFileInfo(path).fileName());
    // Index 1 of 5 items gives "2 of 5"; a single item gets no counter and no arrow buttons.
    fCounter->setText(fItems.size() > 1 ? tr("%1 of %2").arg(index + 1).arg(fItems.size()) : QString());
    fPrevious->setVisible(fItems.size() > 1);
    fNext->setVisible(fItems.size() > 1);
    fPrevious->setEnabled(index > 0);
    fNext->setEnabled(index + 1 < fItems.size());
    Load(index);
}

void NQLPreview::Load(int index) {
    // The worker carries this number with it. If the user moves from item 1 to item 2 while the
    // first read runs, the numbers might be 7 and 8; when answer 7 arrives fGeneration is 8, and
    // Show ignores it.
    const unsigned generation = ++fGeneration;
    fLoaded = false;
    const QString path = fItems.at(index);
    // The worker can outlive the panel. It only carries this guarded pointer along; the test and
    // the use both happen in the queued call on the GUI thread, where the panel is also deleted.
    QPointer<NQLPreview> self(this);
    // A large picture or a slow disk must not hold up the window.
    QThreadPool::globalInstance()->start([self, generation, path] {
        const preview::SContent read = preview::ReadContent(path);
        SContent content;
        if (read.folder) {
            content.kind = QStringLiteral("folder");
            content.summary = NQLPreview::tr("Folder, %n item(s)", nullptr, int(read.entries.size()));
        } else if (!read.image.isNull()) {
            // The picture is tested before the text because a type can be both: an SVG drawing is
            // an image and also inherits from plain text.
            content.kind = QStringLiteral("image");
            content.image = read.image;
            content.summary = QStringLiteral("%1 x %2").arg(read.image.width()).arg(read.image.height());
        } else if (read.isText) {
            content.kind = QStringLiteral("text");
            content.text = read.text;
        } else {
            content.kind = QStringLiteral("file");
            content.summary = read.exists ? QStringLiteral("%1\n%2").arg(read.kindComment, QLocale().formattedDataSize(read.size))
                                          : NQLPreview::tr("The file cannot be read.");
        }
        // The call is posted to the application object, not to the panel, which may be gone by
        // now. It runs in the GUI thread's event loop, the one place where widgets may be touched.
        QMetaObject::invokeMethod(
            qApp,
            [self, generation, content = std::move(content)] {
                if (self) self->Show(generation, content);
            },
            Qt::QueuedConnection);
    });
}

void NQLPreview::Show(unsigned generation, const SContent& content) {
    if (generation != fGeneration || fIndex < 0) return;  // an item left meanwhile
    fKind = content.kind;
    const QString path = fItems.at(fIndex);
    if (content.kind == QLatin1String("image")) {
        fPicture = content.image;
        // The picture is fitted to slightly less than the page, 8 pixels each way: a page of 620 x
        // 420 leaves room for 612 x 412.
        fImage->setPixmap(preview::FittedPicture(fPicture, fViews->size() - QSize(8, 8)));
        // The pixel size goes in front of the position, as in "800 x 600   2 of 5". ShowItem
        // writes the counter afresh for each item, so sizes do not pile up.
        fCounter->setText(fCounter->text().isEmpty() ? content.summary
                                                     : QStringLiteral("%1   %2").arg(content.summary, fCounter->text()));
        fViews->setCurrentIndex(kImageView);
    } else if (content.kind == QLatin1String("text")) {
        fText->setPlainText(content.text);
        fViews->setCurrentIndex(kTextView);
    } else {
        fIcon->setPixmap(KindIcon(path).pixmap(96, 96));
        fSummary->setText(QStringLiteral("%1\n%2").arg(QFileInfo(path).fileName(), content.summary));
        fViews->setCurrentIndex(kSummaryView);
    }
    fLoaded = true;
}

QString NQLPreview::ShownKind() const { return fKind; }

QString NQLPreview::ShownText() const {
    if (fKind == QLatin1String("text")) return fText->toPlainText();
    return fSummary->text();
}

QString NQLPreview::Caption() const { return fTitle->text() + QLatin1Char(' ') + fCounter->text(); }

// The list is emptied after the removal, so the second call, from the destructor after closeEvent,
// finds nothing to do.
void NQLPreview::RemoveOwned() {
    for (const QString& folder : fOwned) QDir(folder).removeRecursively();
    fOwned.clear();
}

void NQLPreview::closeEvent(QCloseEvent* event) {
    // Deletion comes some time after the close, and an answer could arrive in between; the raised
    // number keeps Show from filling a closed panel.
    ++fGeneration;
    RemoveOwned();
    QWidget::closeEvent(event);
}

bool NQLPreview::PanelKey(int key) {
    switch (key) {
        case Qt::Key_Space:
        case Qt::Key_Escape: close(); return true;
        // The arrow counts as taken even at the first or last item, so it does not fall through to
        // the text view or the scroller.
        case Qt::Key_Left: ShowItem(fIndex - 1); return true;
        case Qt::Key_Right: ShowItem(fIndex + 1); return true;
        default: return false;
    }
}

void NQLPreview::keyPressEvent(QKeyEvent* event) {
    if (!PanelKey(event->key())) QWidget::keyPressEvent(event);
}

bool NQLPreview::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only bare keys are taken, so Shift with an arrow still extends a selection in the text
        // view.
        if (key->modifiers() == Qt::NoModifier && PanelKey(key->key())) return true;
    }
    return QWidget::eventFilter(watched, event);
}
