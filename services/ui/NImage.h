// An image that keeps the name it is known by.
#pragma once

#include <QImage>
#include <QString>

class NImage final : public QImage {
public:
    NImage() = default;
    // Loads an image file; a null image when it cannot be read.
    static NImage FromFile(const QString& path);

    void SetName(const QString& name) { fName = name; }
    const QString& Name() const { return fName; }

private:
    QString fName;
};
