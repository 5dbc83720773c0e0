// The erase sheet: the recorders found and the image file, then the erase
// with its progress sheet. On a window it is a sheet of that window; without
// one it is a window of its own.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class DiscProgressSheet;
class DiscRun;
class QComboBox;
class QDialog;
class QLineEdit;
class QWidget;

class DiscRecorder final : public QObject {
    Q_OBJECT
public:
    // Shows the erase setup sheet on `window` (or alone) and goes when it is done.
    static DiscRecorder* Erase(QWidget* window);

    QDialog* SetupSheet() const { return fSetup; }
    // The setup sheet's OK: erases the target at `index` (an image file at `imagePath`).
    bool EraseTarget(int index, const QString& imagePath);
    DiscProgressSheet* ProgressSheet() const;
    QString LastMessage() const { return fLastMessage; }

signals:
    void eraseEnded();

private:
    explicit DiscRecorder(QWidget* window);
    void BuildSetup();

    QPointer<QWidget> fWindow;
    QPointer<QDialog> fSetup;
    QComboBox* fTargets = nullptr;
    QLineEdit* fImagePath = nullptr;
    DiscRun* fScan = nullptr;
    DiscRun* fErase = nullptr;
    QPointer<DiscProgressSheet> fProgress;
    QString fLastMessage;
};
