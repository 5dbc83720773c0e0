/*
 * Shows styled transcript runs in a text edit. Each run's look is turned into a character format,
 * with its font from FontFor, and the text goes in through a cursor on the document, which the
 * edit's read-only setting does not hold back. Append does not scroll, so following the end is
 * left to the caller through AtBottom and ScrollToEnd.
 */
#include "queue/ui/TextEditTraceView.h"

#include <QFontDatabase>
#include <QScrollBar>
#include <QTextCursor>

namespace {

constexpr int kTracePointSize = 12;

// The first family that exists, else the second.
QFont FirstOf(const char* family, const char* fallback, bool bold, bool italic) {
    const QString name = QFontDatabase::hasFamily(family) ? QString::fromLatin1(family) : QString::fromLatin1(fallback);
    QFont font(name, kTracePointSize);
    font.setBold(bold);
    font.setItalic(italic);
    if (name == QLatin1String("Courier")) {
        // Should Courier be missing too, the hint steers Qt towards a typewriter face.
        font.setStyleHint(QFont::TypeWriter);
    }
    return font;
}

QTextCharFormat FormatOf(const STraceLook& look) {
    QTextCharFormat format;
    // The colour parts are fractions from 0 to 1, not 0 to 255.
    format.setForeground(QColor::fromRgbF(look.colour.red, look.colour.green, look.colour.blue));
    format.setFont(TextEditTraceView::FontFor(look.font));
    return format;
}

}  // namespace

TextEditTraceView::TextEditTraceView(QTextEdit* edit) : fEdit(edit) {}

QFont TextEditTraceView::FontFor(ETraceFont font) {
    switch (font) {
    case ETraceFont::Bold:
        return FirstOf("Courier", "Helvetica", true, false);
    case ETraceFont::Big:
        return FirstOf("Helvetica", "Courier", true, false);
    case ETraceFont::Oblique:
        return FirstOf("Helvetica", "Courier", false, true);
    case ETraceFont::Regular:
        break;
    }
    // The regular font, which also serves a value outside the enum.
    return FirstOf("Courier", "Helvetica", false, false);
}

void TextEditTraceView::SetEditAttributes(QTextEdit* edit) {
    edit->setReadOnly(true);
    edit->setLineWrapMode(QTextEdit::NoWrap);
    edit->setAcceptRichText(false);
    edit->setFont(FontFor(ETraceFont::Regular));
}

int TextEditTraceView::Length() const {
    // The document counts a closing paragraph mark even when empty: "abc" counts 4 and gives 3, no
    // text counts 1 and gives 0.
    return fEdit->document()->characterCount() - 1;
}

void TextEditTraceView::Append(const STraceRun& run) {
    QTextCursor cursor(fEdit->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(run.text, FormatOf(run.look));
}

void TextEditTraceView::RemoveFront(int characters) {
    QTextCursor cursor(fEdit->document());
    cursor.movePosition(QTextCursor::Start);
    // Keeping the anchor at the start selects the text passed over. A count beyond the text stops
    // at its end, so everything is removed.
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, characters);
    cursor.removeSelectedText();
}

void TextEditTraceView::SetRuns(const std::vector<STraceRun>& runs) {
    fEdit->clear();
    // After each insertion the cursor stands behind the new text, so one cursor lays the runs down
    // in order.
    QTextCursor cursor(fEdit->document());
    for (const STraceRun& run : runs) {
        cursor.insertText(run.text, FormatOf(run.look));
    }
}

QString TextEditTraceView::PlainText() const {
    return fEdit->toPlainText();
}

void TextEditTraceView::SetPlainText(const QString& text) {
    fEdit->setPlainText(text);
}

// Ask before appending: at value 200 of 200 this is true, but new lines may raise the maximum to
// 215 while the value stays 200. Text that fits the window entirely counts as at the bottom.
bool TextEditTraceView::AtBottom() const {
    const QScrollBar* bar = fEdit->verticalScrollBar();
    return bar->value() == bar->maximum();
}

void TextEditTraceView::ScrollToEnd() {
    fEdit->moveCursor(QTextCursor::End);
    // Moving the cursor only brings it into view; setting the bar reaches the exact maximum that
    // AtBottom compares with.
    fEdit->verticalScrollBar()->setValue(fEdit->verticalScrollBar()->maximum());
}
