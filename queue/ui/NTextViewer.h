// A small read-only text window, made when first opened. Each file pane
// keeps one to show a listing file; the transcript window builds on it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTextEdit>
#include <QWidget>

#include <string>

class NTextViewer : public QObject {
    Q_OBJECT
public:
    explicit NTextViewer(QObject* parent = nullptr);
    ~NTextViewer() override;

    // The viewer deletes itself when its window closes.
    void InitAsSelfReleased() { fSelfRelease = true; }
    bool IsOpen() const;
    // Makes the window unless it is open; false when none can be made.
    virtual bool Open();
    void Show();
    void SetTitle(const QString& title);
    void SetText(const QString& text);
    // Shows the first 1,048,576 bytes of the file; a file that cannot be
    // opened leaves the text as it was.
    void SetTextFromFile(const std::string& path, bool convert, QTextEdit* target = nullptr);
    QWidget* Window() const { return fWindow; }
    QTextEdit* Edit() const { return fEdit; }
    int WindowsMade() const { return fWindowsMade; }

protected:
    virtual void windowWillClose();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QPointer<QWidget> fWindow;
    QTextEdit* fEdit = nullptr;

private:
    bool fSelfRelease = false;
    int fWindowsMade = 0;
};
