/*
 * Loads an image file into an NImage; its name stays empty.
 */
#include "services/ui/NImage.h"

NImage NImage::FromFile(const QString& path) {
    NImage image;
    image.load(path);
    return image;
}
