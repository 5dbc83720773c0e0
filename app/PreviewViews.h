// The views of the preview drawer, one per mode (none, image, movie, sound,
// volume, general, web), each with the same seven slots: the picture, then
// name, size, date, owner or usage, permissions and dimensions. Movies, sounds
// and web pages show their picture and texts; there is no player here.
#pragma once

#include <QPixmap>
#include <QStackedWidget>

#include <array>

#include "app/wnd/PreviewLayout.h"

class QLabel;
class QProgressBar;
class QToolButton;

class PreviewViews final : public QStackedWidget {
    Q_OBJECT
public:
    struct Texts {
        QString name, dimensions, size, date, ownerUsage, permissions;
    };

    explicit PreviewViews(QWidget* parent = nullptr);

    // Switches to the mode's view; the same mode again changes nothing.
    void SetPreView(int mode);
    int CurrentMode() const { return fMode; }
    bool CheckWebPreView() const { return fMode == preview::kWeb; }

    // Shows an item: its picture (or, for a path without one, the item's
    // own icon in the general view) and its texts.
    void SetPreviewImage(const QPixmap& image, const Texts& texts, const QString& path);
    // Another mode with a new picture, keeping the texts.
    void ExchangePreview(int mode, const QPixmap& image, const QString& dimensions, const QString& path);
    void SetMovieSize(QSize natural);
    // A folder's size once it has been counted.
    void SetSizeText(const QString& size);

    QString Slot(int slot) const;
    bool HasImage() const;
    const QString& PreviewPath() const { return fPath; }
    QToolButton* RevealButton() const;

signals:
    void revealRequested(const QString& path);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Page {
        QWidget* view = nullptr;
        std::array<QLabel*, preview::kSlotCount> fields{};
        QToolButton* reveal = nullptr;
        QProgressBar* gauge = nullptr;  // the volume view's used space
    };
    Page MakePage(int mode);
    Page& Current() { return fPages[fMode < 0 ? 0 : fMode]; }
    const Page& Current() const { return fPages[fMode < 0 ? 0 : fMode]; }
    void PlaceMovie();

    std::array<Page, preview::kModeCount> fPages;
    int fMode = preview::kNoView;
    QString fPath;
    QSize fMovieSize;
};
