// The raw command console of a pane: the user types a protocol command on a
// line of its own and Return sends it to the pane's engine; the replies are
// written in below, blue up to code 499 and red from 500. Up and Down walk
// the last five commands. Each pane keeps its own text, saved in a file of
// its own while the console shows another pane.
#pragma once

#include <QTextEdit>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "tools/RawHistory.h"

class NRawTextView final : public QTextEdit {
    Q_OBJECT
public:
    // Sends a command for the attached pane; false when it did not start.
    using Sender = std::function<bool(const std::string& command)>;
    // Each pane's text is saved as `folder`/"Brws<id>Raw" (none: not saved).
    NRawTextView(std::string folder, QWidget* parent = nullptr);

    // Attach to a pane by its identifier; `readOnly` for a server whose
    // console takes no commands. The previous pane's text is saved first
    // and the new one's read back when it has a file.
    void SetBrowser(std::optional<std::uint32_t> browser, bool readOnly, Sender sender);
    std::optional<std::uint32_t> Browser() const { return fBrowser; }

    // A reply: code -1 shows the text as it comes (transcript output carries
    // its own line ends), any other code as "<code> <text>" and a line end.
    void AppendString(const QString& text, int code);

    const std::string& LastCmd() const { return fLastCmd; }
    const RawHistory& History() const { return fHistory; }
    // The file a pane's text is saved in.
    std::string SavedTextPath(std::uint32_t browser) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ReplaceCaretLine(const std::string& text);
    bool SendCaretLine();
    void Save();
    void Load();

    std::string fFolder;
    std::optional<std::uint32_t> fBrowser;
    Sender fSender;
    RawHistory fHistory;
    std::string fLastCmd;
};
