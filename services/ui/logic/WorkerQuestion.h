// A worker's question shown through the window's face and answered through
// its answer token: exactly one answer goes back, whatever the sheet does.
#pragma once

#include "seams/AnswerToken.h"
#include "seams/SheetRequest.h"
#include "services/ui/logic/OverwriteAnswers.h"

namespace seams {
class TransferQueue;
class WindowFace;
}
namespace yt {
struct SUploadQuestion;
}

// What goes back to the worker for a sheet's answer: the code (79 as 2, an
// edited name as 47 with the name), and for OK on an entry sheet the entered
// text, on a failed log-in "user\npassword", for Upload on a video upload
// sheet its files as the records' text (engine/VideoUploadSheet.h).
WorkerAnswer WorkerAnswerFor(seams::SheetKind kind, const seams::SheetAnswer& answer);

// Shows the request and answers the worker when the sheet ends. When the
// window drops the sheet without an answer, the token answers 2.
void AskForWorker(seams::WindowFace& face, const seams::SheetRequest& request, seams::AnswerTokenPtr token);

// The same for a queued transfer's question: an overwrite answer of 79 also
// cancels every waiting transfer, and 4, 16 and 128 become the queue's
// standing overwrite answer. The queue must outlive the sheet.
void AskForQueuedWorker(seams::WindowFace& face, const seams::SheetRequest& request, seams::AnswerTokenPtr token,
                        seams::TransferQueue& queue);

// The video upload sheet for a video account's question FtpAborArr: its files
// with the fields they start with, and the categories to choose from.
seams::SheetRequest VideoUploadRequest(const yt::SUploadQuestion& question);
