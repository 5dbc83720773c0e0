// A button whose title is white, sized by its alternate title.
#pragma once

#include <QPushButton>

class NColorButton : public QPushButton {
    Q_OBJECT
public:
    NColorButton(const QString& title, const QString& alternateTitle, bool regularSquareBezel,
                 QWidget* parent = nullptr);
};
