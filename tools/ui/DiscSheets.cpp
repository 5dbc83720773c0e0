/*
 * Turns a CDiscJob's callbacks into signals on the main thread, and supplies the pop-up, the sheet
 * and the wording that present such a run. A caller connects to a DiscRun, starts it, passes
 * progress to a DiscProgressSheet and wires the sheet's stopRequested back to Stop(). At the end
 * EndMessage makes the text that Finish() shows. The pop-up carries each device in its item's
 * data, where TargetAt reads it back.
 */
#include "tools/ui/DiscSheets.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "controls/progress/LBProgressBar.h"
#include "seams/Strings.h"

namespace {

QString Text(const char* key) { return seams::DefaultStrings().Localized(key); }

constexpr int kSheetWidth = 460;

// Shared by every DiscRun and read when a job is made, so a change reaches later runs only.
std::chrono::milliseconds gStopGrace = CDiscJob::kStopGrace;

}  // namespace

void DiscRun::SetStopGrace(std::chrono::milliseconds grace) { gStopGrace = grace; }

// The registration lets an SResult be an argument of queued signal connections.
DiscRun::DiscRun(QObject* parent) : QObject(parent) { qRegisterMetaType<CDiscJob::SResult>(); }

// A run still under way is stopped; its end is not heard.
DiscRun::~DiscRun() = default;

bool DiscRun::Start(CDiscJob::EKind kind, std::vector<std::string> arguments) {
    if (Running()) return false;
    // The new job exists before the old one is destroyed, so their addresses differ and the check
    // in onMain can tell a late event of the old job.
    fJob = std::make_unique<CDiscJob>(SToolEnvironment::FromProcess(), gStopGrace);
    QPointer<DiscRun> self(this);
    // The job's thread hands each event to the main thread; a run that went meanwhile drops it.
    CDiscJob* job = fJob.get();
    auto onMain = [self, job](auto deliver) {
        QMetaObject::invokeMethod(
            qApp, [self, job, deliver] {
                // `job` is only compared here, not dereferenced, so it does no harm if that job is
                // already gone.
                if (self && self->fJob.get() == job) deliver(*self);
            },
            Qt::QueuedConnection);
    };
    return fJob->Start(kind, std::move(arguments),
                       {[onMain](double percent) { onMain([percent](DiscRun& run) { emit run.progress(percent); }); },
                        [onMain](const CDiscJob::SResult& result) {
                            // The result is copied into the closure, because it is delivered after
                            // this callback has returned.
                            onMain([result](DiscRun& run) { emit run.ended(result); });
                        }});
}

void DiscRun::Stop() {
    if (fJob) fJob->Stop();
}

void FillTargets(QComboBox& combo, const std::vector<discreport::SRecorder>& recorders) {
    combo.clear();
    for (const discreport::SRecorder& recorder : recorders)
        combo.addItem(QString::fromStdString(recorder.name), QString::fromStdString(recorder.device));
    // The empty device is what makes IsImage() true. After two recorders this item has index 2;
    // with none it has index 0.
    combo.addItem(Text("BDImageFile"), QString());
    combo.setCurrentIndex(0);
}

SDiscTarget TargetAt(const QComboBox& combo, int index) {
    // An index outside the pop-up, such as -1 for no selection, gives an empty target, and that
    // counts as the image file.
    if (index < 0 || index >= combo.count()) return {};
    return {combo.itemText(index), combo.itemData(index).toString()};
}

DiscProgressSheet::DiscProgressSheet(const QString& title, QWidget* window) : QDialog(window) {
    setObjectName(QStringLiteral("discProgress"));
    setWindowTitle(title);
    if (window) setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    fStatus = new QLabel(title, this);
    fStatus->setObjectName(QStringLiteral("discProgressText"));
    fStatus->setWordWrap(true);
    layout->addWidget(fStatus);
    fBar = new LBProgressBar(this);
    fBar->setMinimumHeight(20);
    layout->addWidget(fBar);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    fButton = new QPushButton(Text("BtnStop"), this);
    fButton->setObjectName(QStringLiteral("discProgressButton"));
    buttons->addWidget(fButton);
    layout->addLayout(buttons);
    // One button with two roles: fFinished decides between closing and stopping. It is disabled
    // after a Stop, so the request goes out once, until Finish() enables it as Close.
    connect(fButton, &QPushButton::clicked, this, [this] {
        if (fFinished) {
            accept();
            return;
        }
        fButton->setEnabled(false);
        emit stopRequested();
    });
    setMinimumWidth(kSheetWidth);
}

void DiscProgressSheet::SetProgress(double percent) { fBar->setDoubleValue(percent); }

void DiscProgressSheet::Finish(const QString& message, bool completed) {
    fFinished = true;
    // A stopped or failed run leaves the bar where it stood.
    if (completed) fBar->setDoubleValue(100);
    fStatus->setText(message);
    fButton->setText(Text("BDClose"));
    fButton->setEnabled(true);
    // A longer message takes more lines: the sheet grows to show them all.
    layout()->activate();
    // heightForWidth() is not positive when the layout has no height that depends on its width;
    // the size hint is used then.
    resize(width(), heightForWidth(width()) > 0 ? heightForWidth(width()) : sizeHint().height());
}

QString EndMessage(const CDiscJob::SResult& result, const SEndTexts& texts) {
    switch (result.outcome) {
        case CDiscJob::EOutcome::kDone: return Text(texts.done);
        case CDiscJob::EOutcome::kStopped: return Text(texts.stopped);
        case CDiscJob::EOutcome::kNotStarted: return Text("BDNoProgram");
        case CDiscJob::EOutcome::kFailed: break;
    }
    QString words = QString::fromStdString(result.problem);
    // The program's own words come first. With none, an exit code of 5 is put into the exit-code
    // text, and that text then takes the place of %@ in the failure message.
    if (words.isEmpty()) words = Text("BDExitCode").replace(QLatin1String("%@"), QString::number(result.exitCode));
    return Text(texts.failed).replace(QLatin1String("%@"), words);
}
