// The overwrite question's answers, and how a sheet's answer goes back to a
// waiting worker.
#pragma once

#include <QByteArray>
#include <QString>

// The answer of an overwrite sheet's button. With "apply to all" on, Replace
// 1 becomes 4, Skip 8 becomes 16, Resume 64 becomes 128 and Cancel 2 becomes
// 79. Otherwise Replace becomes 0 (with *renamed = true) when a new name is
// allowed and the entered name differs from the item's.
int OverwriteAnswer(int tag, bool applyToAll, bool newNameAllowed, const QString& enteredName,
                    const QString& itemName, bool* renamed = nullptr);

// The Replace button reads "BtnReplace" while the entered name is the
// item's, "NewName" once it differs.
const char* ReplaceButtonKey(const QString& enteredName, const QString& itemName);

// The side labels' keys for the direction of the transfer.
struct OverwriteSideKeys {
    const char* first;
    const char* second;
};
OverwriteSideKeys OverwriteSideLabels(int direction);

// What goes back into the worker's pipe for a sheet's answer.
struct WorkerAnswer {
    unsigned code;
    QByteArray payload;
};
// 79 (cancel this and all waiting) reaches the worker as 2; 0 (Replace with
// an edited name) as 47 with the name's UTF-8 bytes; any other code as it is.
WorkerAnswer WorkerAnswerForSheet(int sheetCode, const QString& newName = QString());

// The answer to a log-in question: the user and the password joined by a
// line feed, sized from both (never cut).
QByteArray LoginAnswerPayload(const QString& user, const QString& password);

// What a queued transfer's overwrite answer also means for the queue.
bool CancelsAllWaiting(int sheetCode);
bool IsStandingOverwriteAnswer(int sheetCode);
