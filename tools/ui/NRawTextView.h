// The raw command console of a pane: the user types a protocol command on a
// line of its own and Return sends it to the pane's engine; the replies are
// written in below, blue up to code 499 and red from 500. Up and Down walk
// the last five commands. A command that cannot be sent is answered in the
// console with the reason. Each pane keeps its own text, saved in a file of
// its own while the console shows another pane; the files belong to this
// run alone (their names carry the process id, and they go with the view),
// so a new pane starts empty rather than with an old session's text.
#pragma once

#include <QTextEdit>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "tools/RawHistory.h"

class NRawTextView final : public QTextEdit {
    Q_OBJECT
public:
    // Sends a command for the attached pane: empty when it started, else
    // why not (shown in the console under the command).
    using Sender = std::function<QString(const std::string& command)>;
    // Each pane's text is saved as `folder`/"Brws<pid>-<id>Raw" (none: not saved).
    NRawTextView(std::string folder, QWidget* parent = nullptr);
    ~NRawTextView() override;

    // Attach to a pane by its identifier; `readOnly` for a server whose
    // console takes no commands. The previous pane's text is saved first
    // and the new one's read back when this view saved it; else it starts empty.
    void SetBrowser(std::optional<std::uint32_t> browser, bool readOnly, Sender sender);
    std::optional<std::uint32_t> Browser() const { return fBrowser; }

    // A reply: code -1 shows the text as it comes (transcript output carries
    // its own line ends), any other code as "<code> <text>" and a line end.
    void AppendString(const QString& text, int code);
    // A line of the console's own, in red: why a command was not sent.
    void AppendRefusal(const QString& text);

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
    std::set<std::uint32_t> fSaved;  // the panes whose text this view saved
    std::string fLastCmd;
};
