// What the program's windows follow of the transfer queue: its running
// transfers in every document window's status strip (name, time left, rate,
// progress) and the busy mark that holds idle sleep off while transfers
// run. (The re-list after an upload is each window's own, through the
// queue seam's observer.)
#pragma once

#include <QObject>

#include <functional>

#include "browser/PaneStatus.h"

class DocumentWindows;
class NMTM;
struct SQueueStatus;

class QueueWatch final : public QObject {
    Q_OBJECT
public:
    // All required. `leftLabel` and `linkingText`: the preferences "LeftStr"
    // and "LinkingStr".
    QueueWatch(NMTM& queue, DocumentWindows& windows, std::function<void(bool running)> setTransfer,
               QString leftLabel, QString linkingText, QObject* parent = nullptr);
    ~QueueWatch() override;

    // The status line the windows show for the queue (empty text: idle).
    static browser::SPaneStatus StatusOf(const SQueueStatus& status, const QString& leftLabel,
                                         const QString& linkingText);

private:
    void Changed();

    NMTM& fQueue;
    DocumentWindows& fWindows;
    std::function<void(bool)> fSetTransfer;
    QString fLeftLabel;
    QString fLinkingText;
    bool fBusy = false;
};
