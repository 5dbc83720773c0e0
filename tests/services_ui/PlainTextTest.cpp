// Texts from outside (a server's reply, a file or server name, a prompt)
// show as they stand in every sheet: markup in them never renders.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>

#include <functional>

#include "GuiTest.h"
#include "seams/ManualScheduler.h"
#include "seams/SheetRequest.h"
#include "services/ui/DesktopOwnerDialog.h"
#include "services/ui/NCtCAuthorize.h"
#include "services/ui/NNewEntry.h"
#include "services/ui/NProxy.h"
#include "services/ui/SheetPresenter.h"
#include "services/ui/SheetRunner.h"

namespace {

// A reply that would show large, red and with a link if it were read as markup.
const QString kHostile = QStringLiteral("<h1><font color=red>550</font> <a href=\"http://x/\">click</a></h1>");

// Every label with a text shows it as plain text; true when one of them
// shows `expected` as it stands.
bool EveryLabelIsPlain(QWidget* sheet, const QString& expected, const char* name) {
    // An empty expected text counts as shown from the start. The result then says nothing more,
    // and just the format checks in the loop matter.
    bool shown = expected.isEmpty();
    for (QLabel* label : sheet->findChildren<QLabel*>()) {
        // Labels without text, such as those that hold an icon, have nothing to render and may
        // keep their default format.
        if (label->text().isEmpty()) continue;
        // A wrong format is reported here as a test failure and the loop goes on. It does not
        // change the returned value, which speaks just about the expected text.
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << name << ": " << label->text().toStdString();
        if (label->text().contains(expected)) shown = true;
    }
    return shown;
}

// Sets the fields shared by the simple cases; the log-in and overwrite cases add theirs
// afterwards. The title is empty unless given.
seams::SheetRequest Request(seams::SheetKind kind, const QString& message, const QString& title = {}) {
    seams::SheetRequest request;
    request.kind = kind;
    request.message = message;
    request.title = title;
    return request;
}

// These tests hand their own runner to PresentSheet instead of changing the shared one. The clock
// is declared first because the runner is built on it.
class PlainText : public guitest::GuiTest {
protected:
    seams::ManualScheduler clock;
    SheetRunner runner{clock};
};

// Every case puts the same markup where outside text can enter: the message, the title, the
// server, the file name or the folder. It must appear letter for letter in a plain label.
TEST_F(PlainText, EverySheetShowsTextsFromOutsideAsPlainText) {
    // The file name comes first in this list and is the entry that carries markup; the others are
    // ordinary values.
    const QStringList overwrite = {kHostile, "1 B", "2 B", "1/1/2026", "2/1/2026", "D"};
    const struct {
        const char* name;
        seams::SheetRequest request;
    } cases[] = {
        {"question", Request(seams::SheetKind::Question, kHostile)},
        {"alert", Request(seams::SheetKind::Alert, kHostile, kHostile)},
        {"prompt", Request(seams::SheetKind::Prompt, kHostile)},
        {"password", Request(seams::SheetKind::Password, kHostile)},
        {"failed log-in", [] {
             seams::SheetRequest request = Request(seams::SheetKind::LoginFailed, QString());
             request.server = kHostile;
             return request;
         }()},
        {"overwrite", [&] {
             // The message is a format with two placeholders, so the markup reaches the label
             // through substitution and not directly.
             seams::SheetRequest request =
                 Request(seams::SheetKind::Overwrite, QStringLiteral("\"%@\" exists in \"%@\"."));
             request.overwriteFiles = overwrite;
             request.folder = kHostile;
             return request;
         }()},
    };
    for (const auto& c : cases) {
        PresentSheet(window, c.request, {}, &runner);
        // This finds a dialog among the window's children, so no sheet of an earlier round may be
        // left. That is why each round ends with the delete and Settle() below.
        auto* sheet = window->findChild<QDialog*>();
        ASSERT_NE(sheet, nullptr) << c.name;
        EXPECT_TRUE(EveryLabelIsPlain(sheet, kHostile, c.name)) << c.name << ": the text is shown as it stands";
        if (std::string(c.name) == "question") guitest::Screenshot(sheet, QStringLiteral("question-plain-reply"));
        sheet->reject();
        delete sheet;
        guitest::Settle();
    }
}

// These dialogs are built but not shown, since their labels exist from construction on. The proxy
// and computer log-in sheets take no outside text here, so for them an empty expected text leaves
// the format check alone.
TEST_F(PlainText, TheSmallSheetsLabelsAndTheEntrysToolTipArePlainToo) {
    const struct {
        const char* name;
        std::function<QDialog*()> make;
        QString shown;
    } cases[] = {
        {"proxy", [this] { return new NProxy(window); }, QString()},
        {"computer log-in", [this] { return new NCtCAuthorize(window); }, QString()},
        {"desktop owner", [this] { return new DesktopOwnerDialog(kHostile.toStdString(), {}, window); }, kHostile},
    };
    for (const auto& c : cases) {
        QDialog* sheet = c.make();
        EXPECT_TRUE(EveryLabelIsPlain(sheet, c.shown, c.name)) << c.name;
        delete sheet;
    }
    NNewEntry entry(window);
    // A tool tip has no plain text setting like a label's: Qt renders it as rich text when it
    // looks like markup. The text has to be escaped instead, so "<h1>" is stored as "&lt;h1&gt;".
    entry.SetToolTip(kHostile);
    EXPECT_TRUE(entry.EntryField()->toolTip().contains(QStringLiteral("&lt;h1&gt;"))) << "the tip's markup is escaped";
    EXPECT_FALSE(entry.EntryField()->toolTip().contains(QStringLiteral("<h1>")));
}

}  // namespace
