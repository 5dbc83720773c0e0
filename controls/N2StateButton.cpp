#include "controls/N2StateButton.h"

N2StateButton::N2StateButton(const QIcon& image, const QIcon& alternate, QWidget* parent)
    : QPushButton(parent), fAlternate(alternate) {
    setIcon(image);
    // Connected first, so the swap comes before any receiver of the click.
    connect(this, &QPushButton::clicked, this, &N2StateButton::Revert);
}

void N2StateButton::Revert() {
    const QIcon shown = icon();
    if (!fOffKnown) {
        fOffImage = shown.cacheKey();
        fOffKnown = true;
    }
    setIcon(fAlternate);
    fAlternate = shown;
    fOn = icon().cacheKey() != fOffImage;
}
