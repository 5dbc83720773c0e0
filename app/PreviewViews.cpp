/*
 * Keeps one page of widgets per preview mode in a stack and writes an item's picture and texts
 * into the page of the current mode. The pages are built once, in mode order; SetPreView chooses
 * one through fMode, and the setters then write through Current(), which falls back to page 0
 * while no mode is chosen. All pages share fPath, the path that a reveal button reports.
 * PlaceMovie fits the movie picture again after a new item, a new movie size or a resize.
 */
#include "app/PreviewViews.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "services/ui/AppHelpUi.h"

namespace {

constexpr int kIconSide = 128;
constexpr int kPictureSlot = 0;
constexpr int kSizeSlot = 2;
constexpr int kDimensionsSlot = 6;

}  // namespace

PreviewViews::PreviewViews(QWidget* parent) : QStackedWidget(parent) {
    setObjectName(QStringLiteral("previewViews"));
    for (int mode = 0; mode < preview::kModeCount; ++mode) {
        fPages[mode] = MakePage(mode);
        addWidget(fPages[mode].view);
    }
}

PreviewViews::Page PreviewViews::MakePage(int mode) {
    Page page;
    page.view = new QWidget(this);
    page.view->setObjectName(QStringLiteral("previewMode%1").arg(mode));
    auto* column = new QVBoxLayout(page.view);
    auto* picture = new QLabel(page.view);
    picture->setAlignment(Qt::AlignCenter);
    picture->setMinimumHeight(kIconSide);
    page.fields[kPictureSlot] = picture;
    // A movie's frame has a fixed size: it stands centred where the other views' pictures stand.
    if (mode == preview::kMovie) column->addWidget(picture, 1, Qt::AlignCenter);
    else column->addWidget(picture, 1);
    auto* texts = new QFormLayout;
    for (int slot = 1; slot < preview::kSlotCount; ++slot) {
        auto* label = new QLabel(page.view);
        // Plain text keeps a file name that looks like markup from being rendered as rich text.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        page.fields[slot] = label;
        texts->addRow(label);
    }
    for (int slot = 0; slot < preview::kSlotCount; ++slot)
        page.fields[slot]->setObjectName(QStringLiteral("previewSlot%1").arg(preview::kFirstSlotTag + slot));
    column->addLayout(texts);
    if (mode == preview::kVolume) {
        page.gauge = new QProgressBar(page.view);
        page.gauge->setObjectName(QStringLiteral("previewUsage"));
        column->addWidget(page.gauge);
    }
    page.reveal = new QToolButton(page.view);
    page.reveal->setObjectName(QStringLiteral("previewReveal"));
    page.reveal->setIcon(AppHelpUi::NamedIcon(QStringLiteral("fldr")));
    // fPath is read at the click, so this one connection serves whatever item the page shows by
    // then.
    connect(page.reveal, &QToolButton::clicked, this, [this] { emit revealRequested(fPath); });
    column->addWidget(page.reveal, 0, Qt::AlignRight);
    return page;
}

void PreviewViews::SetPreView(int mode) {
    if (mode == fMode || mode < 0 || mode >= preview::kModeCount) return;
    // The picture of the view left behind is dropped.
    if (fMode >= 0) Current().fields[kPictureSlot]->clear();
    // Current() follows fMode, so the old picture has to be cleared before this assignment and the
    // new view fetched after it.
    fMode = mode;
    setCurrentWidget(Current().view);
}

QToolButton* PreviewViews::RevealButton() const { return fMode < 0 ? nullptr : Current().reveal; }

void PreviewViews::SetPreviewImage(const QPixmap& image, const Texts& texts, const QString& path) {
    fPath = path;
    // A path without a picture is shown by its system icon: the method calls itself with that
    // icon, and the second call passes this test because its image is not null. An icon without a
    // pixmap ends here, so the recursion is one level deep.
    if (image.isNull() && !path.isEmpty()) {
        if (fMode != preview::kGeneral) SetPreView(preview::kGeneral);
        const QIcon icon = QFileIconProvider().icon(QFileInfo(path));
        const QPixmap own = icon.pixmap(kIconSide, kIconSide);
        if (!own.isNull()) SetPreviewImage(own, texts, path);
        return;
    }
    if (fMode < 0) SetPreView(preview::kNone);
    Page& page = Current();
    page.reveal->setVisible(!path.isEmpty());
    // Text that is not a number converts to 0, and the cast drops the fraction: "42.7" sets the
    // gauge to 42.
    if (page.gauge) page.gauge->setValue(static_cast<int>(texts.ownerUsage.toDouble()));
    page.fields[kPictureSlot]->setPixmap(image);
    // The order must match the slots, shifted by one because slot 0 is the picture: size is
    // values[1] for slot 2, dimensions is values[5] for slot 6.
    const QString values[] = {texts.name, texts.size, texts.date, texts.ownerUsage, texts.permissions, texts.dimensions};
    for (int slot = 1; slot < preview::kSlotCount; ++slot) page.fields[slot]->setText(values[slot - 1]);
    if (fMode == preview::kMovie) PlaceMovie();
}

void PreviewViews::ExchangePreview(int mode, const QPixmap& image, const QString& dimensions, const QString& path) {
    fPath = path;
    // The texts are read before SetPreView, because Slot() looks at the current page and that page
    // is about to change. With no mode chosen yet they are empty.
    QString kept[preview::kSlotCount];
    for (int slot = 1; slot < preview::kSlotCount; ++slot) kept[slot] = Slot(slot);
    SetPreView(mode);
    Page& page = Current();
    for (int slot = 1; slot < preview::kSlotCount; ++slot) page.fields[slot]->setText(kept[slot]);
    page.reveal->hide();
    page.fields[kPictureSlot]->setPixmap(image);
    // Comes after the loop above, so that the new dimensions replace the ones carried over.
    page.fields[kDimensionsSlot]->setText(dimensions);
}

void PreviewViews::SetSizeText(const QString& size) {
    if (fMode >= 0) Current().fields[kSizeSlot]->setText(size);
}

void PreviewViews::SetMovieSize(QSize natural) {
    fMovieSize = natural;
    PlaceMovie();
}

void PreviewViews::PlaceMovie() {
    if (fMode != preview::kMovie) return;
    QLabel* picture = fPages[preview::kMovie].fields[kPictureSlot];
    const QRect frame = preview::FitMovie(size(), fMovieSize);
    // An empty fit, as when there is no usable movie size, gives a 128 by 128 placeholder instead
    // of a label of no size.
    picture->setFixedSize(frame.size().isEmpty() ? QSize(kIconSide, kIconSide) : frame.size());
}

void PreviewViews::resizeEvent(QResizeEvent* event) {
    QStackedWidget::resizeEvent(event);
    PlaceMovie();
}

QString PreviewViews::Slot(int slot) const {
    // Slot 0 is refused because it holds the picture, not a text.
    if (fMode < 0 || slot <= 0 || slot >= preview::kSlotCount) return QString();
    return Current().fields[slot]->text();
}

bool PreviewViews::HasImage() const {
    return fMode >= 0 && !Current().fields[kPictureSlot]->pixmap().isNull();
}
