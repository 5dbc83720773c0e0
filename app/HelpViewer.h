// The program's manual: the user's guide, built into the program, in a
// window of its own. Each heading is an anchor named as the heading's text
// in lower case with dashes for spaces ("the-transfer-queue"); the help
// anchors the program names elsewhere lead to the heading they belong to.
#pragma once

#include <QString>
#include <QTextBrowser>

class HelpViewer final : public QTextBrowser {
    Q_OBJECT
public:
    // Quick connect's help: the guide's part on connecting.
    static constexpr const char* kQuickConnectAnchor = "Bqconn";

    explicit HelpViewer(QWidget* parent = nullptr);

    // Shows the guide in front, at the heading `anchor` names (from the top
    // when it names none); false when the anchor leads nowhere (the guide
    // then shows from the top).
    bool ShowAnchor(const QString& anchor = QString());
    // The heading's anchor name, as a link to it in the guide writes it.
    static QString AnchorOf(const QString& heading);
    // The heading anchor a help anchor stands for, else the anchor itself.
    static QString HeadingAnchor(const QString& anchor);
    // The anchor names of the guide's headings, in their order.
    QStringList Anchors() const { return fAnchors; }

private:
    void Load();

    QStringList fAnchors;
};
