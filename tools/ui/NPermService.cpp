/*
 * Builds the grid of boxes and turns box states and octal text into each other through permbits.
 * User input arrives by two signals: a box click rewrites the text, and typing redraws the boxes.
 * Code that shows an item's mode calls ConvertPermCodeToButtons instead. The boxes and the text
 * field hold the state; the service keeps no permission value of its own.
 */
#include "tools/ui/NPermService.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QWidget>

#include "seams/Strings.h"

namespace {

constexpr const char* kColumnKeys[] = {"PermRead", "PermWrite", "PermExec"};
constexpr const char* kRowKeys[] = {"PermUser", "PermGroup", "PermOther"};
constexpr int kSide = 3;
// Three octal digits fit; a longer text is still taken (and shown red when it is not octal).
constexpr int kFieldChars = 12;

}  // namespace

// The service is a child of `matrix` and is deleted with it. `chmod` is held by reference and has
// to live as long.
NPermService::NPermService(QWidget& matrix, QLineEdit& chmod, const seams::Strings& strings, bool reverse)
    : QObject(&matrix), fChmod(chmod), fReverse(reverse) {
    auto* grid = new QGridLayout(&matrix);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int column = 0; column < kSide; ++column)
        grid->addWidget(new QLabel(strings.Localized(kColumnKeys[column]), &matrix), 0, column + 1, Qt::AlignCenter);
    for (int row = 0; row < kSide; ++row) {
        grid->addWidget(new QLabel(strings.Localized(kRowKeys[row]), &matrix), row + 1, 0);
        for (int column = 0; column < kSide; ++column) {
            // Row by row, so row 1 (group) and column 2 (execute) give 1 * 3 + 2 = 5. The same
            // number indexes fCells and names the box.
            const int tag = row * kSide + column;
            auto* box = new QCheckBox(&matrix);
            box->setObjectName(QStringLiteral("permBox%1").arg(tag));
            grid->addWidget(box, row + 1, column + 1, Qt::AlignCenter);
            fCells[std::size_t(tag)] = box;
            // clicked here and textEdited below fire for the user's input alone. Setting a box or
            // the text from code triggers neither, so the two sides cannot call each other in a
            // loop.
            connect(box, &QCheckBox::clicked, this, [this] { ConvertButtonsToPermCode(); });
        }
    }
    fChmod.setMaxLength(kFieldChars);
    connect(&fChmod, &QLineEdit::textEdited, this, &NPermService::TextEdited);
}

permbits::Cells NPermService::CellStates() const {
    permbits::Cells cells{};
    for (int i = 0; i < permbits::kCells; ++i) {
        switch (fCells[std::size_t(i)]->checkState()) {
            case Qt::Checked: cells[std::size_t(i)] = permbits::kOn; break;
            case Qt::PartiallyChecked: cells[std::size_t(i)] = permbits::kMixed; break;
            default: cells[std::size_t(i)] = permbits::kOff; break;
        }
    }
    return cells;
}

void NPermService::ShowCells(const permbits::Cells& cells) {
    for (int i = 0; i < permbits::kCells; ++i) {
        QCheckBox* box = fCells[std::size_t(i)];
        const int state = cells[std::size_t(i)];
        // Only a mixed box may come back to mixed when clicked through.
        box->setTristate(state == permbits::kMixed);
        box->setCheckState(state == permbits::kMixed ? Qt::PartiallyChecked
                           : state == permbits::kOn  ? Qt::Checked
                                                     : Qt::Unchecked);
    }
}

void NPermService::ConvertButtonsToPermCode() {
    fChmod.setText(QString::fromStdString(permbits::FormatCode(permbits::CellsToCode(CellStates(), fReverse))));
    // The text was just formatted as octal, so red left from earlier typing is cleared.
    ColourText(true);
}

std::uint32_t NPermService::ConvertPermCodeToButtons(std::uint32_t code, bool rewrite) {
    // A regular file's st_mode of 0100644 is cut to 644 here. That cut value is also what the
    // caller gets back.
    const std::uint32_t shown = code & permbits::kShownBits;
    ShowCells(permbits::CodeToCells(shown, fReverse));
    if (rewrite) {
        fChmod.setText(QString::fromStdString(permbits::FormatCode(shown)));
        // Called for its colouring; the value is not needed here.
        GetPermValue();
    }
    return shown;
}

void NPermService::ConvertPermCodeToButtons(std::uint32_t setInEvery, std::uint32_t setInSome, bool rewrite) {
    ShowCells(permbits::SelectionToCells(setInEvery, setInSome, fReverse));
    // Octal text cannot express a mixed bit. If every item has 600 and some also have 044, the
    // text reads 600 and the boxes for 044 show as mixed.
    if (rewrite) fChmod.setText(QString::fromStdString(permbits::FormatCode(setInEvery)));
}

permbits::SMasks NPermService::GetPermValueSet() const { return permbits::CellsToMasks(CellStates(), fReverse); }

// Returns the parsed value even when the text is not clean, so a caller about to apply it has to
// ask TextIsClean as well.
std::uint32_t NPermService::GetPermValue() {
    const permbits::SOctal parsed = permbits::ParseOctal(fChmod.text().toStdString());
    ColourText(parsed.clean);
    return parsed.value;
}

// Leaves the text alone, so half-typed input and the cursor stay as they are while the boxes
// follow.
void NPermService::TextEdited() { ShowCells(permbits::CodeToCells(GetPermValue(), fReverse)); }

// Parses afresh without touching the colour, so it can be asked at any time.
bool NPermService::TextIsClean() const { return permbits::ParseOctal(fChmod.text().toStdString()).clean; }

void NPermService::ColourText(bool clean) {
    QPalette palette = fChmod.palette();
    palette.setColor(QPalette::Base, clean ? QColor(Qt::white) : QColor(Qt::red));
    fChmod.setPalette(palette);
}
