// A toggle that swaps its image and alternate image on every click.
#pragma once

#include <QIcon>
#include <QPushButton>

class N2StateButton : public QPushButton {
    Q_OBJECT
public:
    N2StateButton(const QIcon& image, const QIcon& alternate, QWidget* parent = nullptr);
    void Revert();
    bool On() const { return fOn; }
    const QIcon& AlternateIcon() const { return fAlternate; }

private:
    QIcon fAlternate;
    qint64 fOffImage = 0;
    bool fOffKnown = false;
    bool fOn = false;
};
