// The preview panel: one for the whole program, showing the files the
// panes hand it (space in a pane, a Find hit's view), one at a time with a
// previous and a next button. An image shows as a picture with its pixel
// size, a text file as its first 100,000 bytes, a folder as its count of
// items, anything else as its icon, kind and size.
//
// Files are read on a worker thread; the panel shows what arrives for the
// item still current. Folders the caller hands over with the items (fetched
// copies of server files) are removed when the items are replaced or the
// panel closes.
#pragma once

#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class QToolButton;

class NQLPreview final : public QWidget {
    Q_OBJECT
public:
    // The panel, made on first use; `Current` only when it exists.
    static NQLPreview* Shared();
    static NQLPreview* Current();
    // Whether the panel exists and shows on screen.
    static bool Visible();

    ~NQLPreview() override;

    // The list becomes these files and the panel comes to the front.
    // `owned` folders are removed once the items are replaced.
    void OpenPreviewForPaths(const QStringList& paths, const QStringList& owned = {});
    // While the panel is visible: the list becomes these files (a pane's selection).
    void SelectionDidChange(const QStringList& paths);
    void ForcePreview();

    const QStringList& Items() const { return fItems; }
    int CurrentIndex() const { return fIndex; }
    void ShowItem(int index);
    // What shows now, for tests: "image", "text", "folder" or "file".
    QString ShownKind() const;
    QString ShownText() const;
    QString Caption() const;
    // The item's content has arrived (the worker answered for it).
    bool Loaded() const { return fLoaded; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The picture's scroller and the text view would take the arrows for
    // themselves: the panel's keys work wherever its focus is.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct SContent;
    // Space, Escape, Left and Right: true when taken.
    bool PanelKey(int key);
    NQLPreview();
    void SetItems(const QStringList& paths, const QStringList& owned);
    void Load(int index);
    void Show(unsigned generation, const SContent& content);
    void RemoveOwned();

    QStringList fItems;
    QStringList fOwned;
    int fIndex = -1;
    unsigned fGeneration = 0;
    bool fLoaded = false;
    QString fKind;
    QLabel* fTitle;
    QLabel* fCounter;
    QToolButton* fPrevious;
    QToolButton* fNext;
    QStackedWidget* fViews;
    QLabel* fImage;
    QPlainTextEdit* fText;
    QLabel* fIcon;
    QLabel* fSummary;
    QImage fPicture;
};
