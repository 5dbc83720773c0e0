/*
 * Keeps one editable text for whichever pane is attached and sends the line at the caret as a
 * command. Switching panes saves the old text as HTML and loads the new one, so colours survive
 * the round trip. Return passes through SendCaretLine, which records the command, ends the line
 * and calls the sender; replies come in through AppendString at the caret. Each writer sets the
 * plain format again afterwards, so that what the user types next is not coloured.
 */
#include "tools/ui/NRawTextView.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <unistd.h>

namespace {

constexpr int kFirstFailureCode = 500;
constexpr int kPointSize = 12;

QTextCharFormat Regular() {
    QTextCharFormat format;
    format.setForeground(Qt::black);
    format.setFontWeight(QFont::Normal);
    return format;
}

QTextCharFormat Bold(const QColor& colour) {
    QTextCharFormat format;
    format.setForeground(colour);
    format.setFontWeight(QFont::Bold);
    return format;
}

}  // namespace

NRawTextView::NRawTextView(std::string folder, QWidget* parent) : QTextEdit(parent), fFolder(std::move(folder)) {
    setObjectName(QStringLiteral("rawConsole"));
    setAcceptRichText(false);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(kPointSize);
    setFont(font);
    setCurrentCharFormat(Regular());
}

NRawTextView::~NRawTextView() {
    // The saved texts served this run's panes only.
    for (const std::uint32_t browser : fSaved) QFile::remove(QString::fromStdString(SavedTextPath(browser)));
}

std::string NRawTextView::SavedTextPath(std::uint32_t browser) const {
    // Pane ids count from 1 in every run: the process id keeps runs apart.
    return fFolder + "/Brws" + std::to_string(::getpid()) + "-" + std::to_string(browser) + "Raw";
}

void NRawTextView::SetBrowser(std::optional<std::uint32_t> browser, bool readOnly, Sender sender) {
    // Attaching the same pane again changes just the sender and the read-only state; text and
    // caret stay as they are.
    if (browser != fBrowser) {
        // Save names its file after fBrowser and so must run before the change, Load after it.
        Save();
        fBrowser = browser;
        Load();
    }
    fSender = std::move(sender);
    setReadOnly(readOnly);
}

void NRawTextView::Save() {
    if (!fBrowser || fFolder.empty()) return;
    // A text that cannot be saved is simply not kept.
    QDir().mkpath(QString::fromStdString(fFolder));
    QFile file(QString::fromStdString(SavedTextPath(*fBrowser)));
    // A pane enters fSaved only once its file was opened and written. Load and the destructor go
    // by this set, so a failed save is never read back.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(toHtml().toUtf8()) >= 0)
        fSaved.insert(*fBrowser);
}

void NRawTextView::Load() {
    if (!fBrowser) {
        clear();
        return;
    }
    QFile file(QString::fromStdString(SavedTextPath(*fBrowser)));
    // A pane this view kept no text of starts empty.
    if (!fFolder.empty() && fSaved.count(*fBrowser) && file.open(QIODevice::ReadOnly))
        setHtml(QString::fromUtf8(file.readAll()));
    else
        clear();
    setCurrentCharFormat(Regular());
    moveCursor(QTextCursor::End);
}

void NRawTextView::AppendString(const QString& text, int code) {
    QTextCursor cursor = textCursor();
    // A negative code writes the text with nothing added. Code 530 with "Login incorrect" gives
    // the red line "530 Login incorrect", and 230 would be blue.
    if (code < 0) {
        cursor.insertText(text, Bold(Qt::blue));
    } else {
        cursor.insertText(QStringLiteral("%1 %2").arg(code).arg(text),
                          Bold(code < kFirstFailureCode ? QColor(Qt::blue) : QColor(Qt::red)));
        cursor.insertText(QStringLiteral("\n"), Regular());
    }
    setTextCursor(cursor);
    setCurrentCharFormat(Regular());
    ensureCursorVisible();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void NRawTextView::AppendRefusal(const QString& text) {
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End);
    // The refusal gets a line to itself: if the last line already holds text, it is ended first.
    if (!cursor.block().text().isEmpty()) cursor.insertText(QStringLiteral("\n"), Regular());
    QTextCharFormat refused = Regular();
    refused.setForeground(Qt::red);
    cursor.insertText(text, refused);
    cursor.insertText(QStringLiteral("\n"), Regular());
    setTextCursor(cursor);
    setCurrentCharFormat(Regular());
    ensureCursorVisible();
}

void NRawTextView::ReplaceCaretLine(const std::string& text) {
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::StartOfBlock);
    // The whole line is selected, so the insertion below replaces it instead of adding to it.
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(QString::fromStdString(text), Regular());
    setTextCursor(cursor);
}

bool NRawTextView::SendCaretLine() {
    QTextCursor cursor = textCursor();
    // The caret goes to the end of its line; the command is the whole line.
    cursor.movePosition(QTextCursor::EndOfBlock);
    setTextCursor(cursor);
    const std::string command = cursor.block().text().toStdString();
    // False tells keyPressEvent that nothing was sent, and it then handles Return as ordinary
    // typing.
    if (command.empty()) return false;
    // The command is recorded before it is sent, so a refused one can also be fetched back with Up
    // and corrected.
    fLastCmd = command;
    fHistory.Add(command);
    // The line end goes in before anything the command brings.
    cursor.insertText(QStringLiteral("\n"), Regular());
    // AppendString writes at the view's own cursor. It has to stand on the new line before the
    // sender runs, in case a reply arrives during that call.
    setTextCursor(cursor);
    const QString refused = fSender ? fSender(command) : QString();
    if (!refused.isEmpty()) AppendRefusal(refused);
    return true;
}

void NRawTextView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Tab:
            // The pane's file list takes the focus.
            focusNextChild();
            return;
        case Qt::Key_Up:
            // Without an entry the line stays as it is, and the key is still used up, so Up and
            // Down never move the caret between lines.
            if (const auto entry = fHistory.Up()) ReplaceCaretLine(*entry);
            return;
        case Qt::Key_Down:
            if (const auto entry = fHistory.Down()) ReplaceCaretLine(*entry);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // A sent line puts its own line end in; an empty one takes it as typed text.
            if (isReadOnly() || !SendCaretLine()) QTextEdit::keyPressEvent(event);
            return;
        default: QTextEdit::keyPressEvent(event); return;
    }
}
