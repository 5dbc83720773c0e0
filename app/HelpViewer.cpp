#include "app/HelpViewer.h"

#include <QFile>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "app/ShellText.h"

namespace {

// The guide as the build took it from docs/guide.md.
constexpr const char* kGuideResource = ":/help/guide.md";
constexpr int kFirstWidth = 760;
constexpr int kFirstHeight = 680;

// Help anchors the program's windows ask for, and the heading each opens at.
struct SHelpAnchor {
    const char* anchor;
    const char* heading;
};
constexpr SHelpAnchor kHelpAnchors[] = {
    {HelpViewer::kQuickConnectAnchor, "connecting"},
};

}  // namespace

HelpViewer::HelpViewer(QWidget* parent) : QTextBrowser(parent) {
    setObjectName(QStringLiteral("helpViewer"));
    setWindowFlag(Qt::Window);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(ShellText("ShellHelpTitle"));
    // Links to the guide's own headings stay here; others go to the desktop's browser.
    setOpenExternalLinks(true);
    resize(kFirstWidth, kFirstHeight);
    Load();
}

QString HelpViewer::AnchorOf(const QString& heading) {
    QString anchor;
    for (const QChar each : heading.trimmed().toLower()) {
        if (each.isLetterOrNumber() || each == QLatin1Char('-') || each == QLatin1Char('_')) anchor += each;
        else if (each.isSpace()) anchor += QLatin1Char('-');
    }
    return anchor;
}

QString HelpViewer::HeadingAnchor(const QString& anchor) {
    for (const SHelpAnchor& each : kHelpAnchors)
        if (anchor == QLatin1String(each.anchor)) return QLatin1String(each.heading);
    return anchor;
}

void HelpViewer::Load() {
    QFile guide(QString::fromLatin1(kGuideResource));
    if (!guide.open(QIODevice::ReadOnly)) return;
    document()->setMarkdown(QString::fromUtf8(guide.readAll()));
    // Each heading becomes an anchor, so the guide can be opened at it.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() == 0) continue;
        const QString name = AnchorOf(block.text());
        QTextCursor cursor(block);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setAnchor(true);
        format.setAnchorNames({name});
        cursor.mergeCharFormat(format);
        fAnchors << name;
    }
}

bool HelpViewer::ShowAnchor(const QString& anchor) {
    show();
    raise();
    activateWindow();
    const QString name = HeadingAnchor(anchor);
    const bool known = !name.isEmpty() && fAnchors.contains(name);
    if (known) scrollToAnchor(name);
    else verticalScrollBar()->setValue(0);
    return anchor.isEmpty() || known;
}
