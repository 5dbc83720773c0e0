// Binds nine permission boxes to one octal text field and keeps them in
// step: a click rewrites the text from the boxes, typing moves the boxes
// from the text's low nine bits, and a text that is not a clean octal
// number turns the field red (it is never rewritten while the user types,
// and its users apply nothing while it is red).
// A selection shows its mixed bits as partly checked boxes.
#pragma once

#include <QObject>

#include <array>
#include <cstdint>

#include "tools/PermBits.h"

class QCheckBox;
class QLineEdit;
class QWidget;
namespace seams {
class Strings;
}

class NPermService final : public QObject {
    Q_OBJECT
public:
    // Lays the boxes with their row and column headings out in `matrix`
    // (which takes a grid) and binds `chmod`. `reverse`: an unticked box
    // means a set bit.
    NPermService(QWidget& matrix, QLineEdit& chmod, const seams::Strings& strings, bool reverse = false);

    // The boxes into the text field as "%03o".
    void ConvertButtonsToPermCode();
    // Shows the code's low nine bits; with `rewrite` also as the text.
    std::uint32_t ConvertPermCodeToButtons(std::uint32_t code, bool rewrite);
    // A selection: bits in every item on, in some mixed; with `rewrite` the
    // text shows the bits of every item.
    void ConvertPermCodeToButtons(std::uint32_t setInEvery, std::uint32_t setInSome, bool rewrite);
    permbits::SMasks GetPermValueSet() const;
    // The field as octal (leading digits); colours the field.
    std::uint32_t GetPermValue();

    permbits::Cells CellStates() const;
    QCheckBox* Cell(int tag) const { return fCells[std::size_t(tag)]; }
    // The field holds a clean octal number: the one rule for its colour and
    // for whether it may be applied.
    bool TextIsClean() const;

private:
    void TextEdited();
    void ShowCells(const permbits::Cells& cells);
    void ColourText(bool clean);

    QLineEdit& fChmod;
    std::array<QCheckBox*, permbits::kCells> fCells{};
    bool fReverse;
};
