// The strip below the panes of a document window: the toggles of the
// preview and address-book drawers, the transfer icon, the status text, the
// time left with its label, the rate, and the window's progress bar.
#pragma once

#include <QWidget>

class NMainProgress;
class QLabel;
class QToolButton;
namespace browser { struct SPaneStatus; }
namespace seams {
class Scheduler;
}

class NMainWndStatus final : public QWidget {
    Q_OBJECT
public:
    NMainWndStatus(seams::Scheduler& scheduler, QWidget* parent = nullptr);

    QToolButton* iToggle() const { return fToggle; }   // preview drawer
    QToolButton* iToggle2() const { return fToggle2; }  // address-book drawer
    NMainProgress* Progress() const { return fProgress; }

    // The whole strip after a status: text, time left with its label, rate,
    // icon and progress (none: the bar hides, -1: it runs without a figure).
    // The drawer toggles stay as they are.
    void Show(const browser::SPaneStatus& status);
    void SetStatusText(const QString& text);
    void SetTimeText(const QString& text);
    void SetRateText(const QString& text);
    void SetLeftText(const QString& text);
    // The design's image name ("" for none).
    void SetTransferIcon(const QString& imageName);

    QString StatusText() const;
    QString TimeText() const;
    QString RateText() const;
    QString LeftText() const;
    QString TransferIconName() const { return fIconName; }

private:
    QToolButton* fToggle;
    QToolButton* fToggle2;
    QLabel* fIcon;
    QLabel* fStatus;
    QLabel* fLeft;
    QLabel* fTime;
    QLabel* fRate;
    NMainProgress* fProgress;
    QString fIconName;
};
