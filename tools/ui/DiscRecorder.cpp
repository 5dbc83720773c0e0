/*
 * Carries an erase from setup to closing message: one object owns the setup dialog, a device scan
 * and the erase run, and deletes itself when the work is over. The scan starts on construction, so
 * the pop-up first offers just the image file and is filled again when the scan ends. OK goes
 * through EraseTarget, which either refuses and leaves the dialog up, or opens a progress sheet
 * and starts the run.
 */
#include "tools/ui/DiscRecorder.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "seams/Strings.h"
#include "tools/DiscArguments.h"
#include "tools/ui/DiscSheets.h"

namespace {

QString Text(const char* key) { return seams::DefaultStrings().Localized(key); }

constexpr int kSetupWidth = 460;

}  // namespace

// The object is a child of `window` and goes with it at the latest. Without a window it has no
// parent, and its own deleteLater calls are what free it.
DiscRecorder* DiscRecorder::Erase(QWidget* window) {
    auto* recorder = new DiscRecorder(window);
    recorder->fSetup->open();
    return recorder;
}

DiscRecorder::DiscRecorder(QWidget* window) : QObject(window), fWindow(window) {
    fScan = new DiscRun(this);
    fErase = new DiscRun(this);
    BuildSetup();
    connect(fScan, &DiscRun::ended, this, [this](const CDiscJob::SResult& result) {
        if (fTargets) FillTargets(*fTargets, result.recorders);
    });
    // Started after BuildSetup, because the answer is put into the pop-up made there.
    fScan->Start(CDiscJob::EKind::kDevices, discarguments::Devices());
}

void DiscRecorder::BuildSetup() {
    fSetup = new QDialog(fWindow);
    fSetup->setObjectName(QStringLiteral("eraseSetup"));
    fSetup->setWindowTitle(Text("BDEraseTitle"));
    fSetup->setAttribute(Qt::WA_DeleteOnClose);
    if (fWindow) fSetup->setWindowModality(Qt::WindowModal);
    fSetup->setMinimumWidth(kSetupWidth);
    auto* form = new QFormLayout(fSetup);
    auto* prompt = new QLabel(Text("BDErasePrompt"), fSetup);
    prompt->setWordWrap(true);
    form->addRow(prompt);
    fTargets = new QComboBox(fSetup);
    fTargets->setObjectName(QStringLiteral("eraseTargets"));
    // With no recorders the pop-up still holds the image file at index 0, so there is a valid
    // target before the scan answers.
    FillTargets(*fTargets, {});
    form->addRow(Text("BDRecorderLabel"), fTargets);
    auto* pathRow = new QHBoxLayout;
    fImagePath = new QLineEdit(fSetup);
    fImagePath->setObjectName(QStringLiteral("eraseImagePath"));
    pathRow->addWidget(fImagePath, 1);
    auto* choose = new QPushButton(Text("BDChoose"), fSetup);
    pathRow->addWidget(choose);
    form->addRow(Text("BDImagePath"), pathRow);
    auto showPath = [this, choose] {
        const bool image = TargetAt(*fTargets, fTargets->currentIndex()).IsImage();
        fImagePath->setEnabled(image);
        choose->setEnabled(image);
    };
    connect(fTargets, &QComboBox::currentIndexChanged, fSetup, showPath);
    // Called once by hand: the pop-up was filled before the connection existed, so its first index
    // change reached nobody.
    showPath();
    connect(choose, &QPushButton::clicked, fSetup, [this] {
        const QString chosen = QFileDialog::getOpenFileName(fSetup, Text("BDImagePath"), fImagePath->text(), QString(),
                                                            nullptr, QFileDialog::DontUseNativeDialog);
        if (!chosen.isEmpty()) fImagePath->setText(chosen);
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, fSetup);
    buttons->button(QDialogButtonBox::Ok)->setText(Text("BDEraseTitle"));
    form->addRow(buttons);
    // A refused target beeps and leaves the dialog open, so that the choice can be corrected.
    connect(buttons, &QDialogButtonBox::accepted, fSetup, [this] {
        if (EraseTarget(fTargets->currentIndex(), fImagePath->text())) fSetup->accept();
        else QApplication::beep();
    });
    connect(buttons, &QDialogButtonBox::rejected, fSetup, &QDialog::reject);
    // Cancel lets the object go at once; an erase keeps it until its sheet closes.
    connect(fSetup, &QDialog::rejected, this, &QObject::deleteLater);
}

bool DiscRecorder::EraseTarget(int index, const QString& imagePath) {
    if (fErase->Running()) return false;
    const SDiscTarget target = TargetAt(*fTargets, index);
    std::string drive = target.device.toStdString();
    if (target.IsImage()) {
        // The image must exist already: isFile() is false for a missing path and for a folder.
        if (imagePath.trimmed().isEmpty() || !QFileInfo(imagePath).isFile()) return false;
        // Made absolute, so that the path means the same file whatever folder the program runs in.
        drive = discarguments::ImageDrive(QFile::encodeName(QFileInfo(imagePath).absoluteFilePath()).toStdString());
    }
    fProgress = new DiscProgressSheet(Text("BDErasing"), fWindow);
    connect(fProgress, &DiscProgressSheet::stopRequested, fErase, &DiscRun::Stop);
    connect(fErase, &DiscRun::progress, fProgress, &DiscProgressSheet::SetProgress);
    connect(fErase, &DiscRun::ended, this, [this](const CDiscJob::SResult& result) {
        // Kept before the sheet is looked at, so LastMessage() answers in eraseEnded even when the
        // sheet is gone.
        fLastMessage = EndMessage(result, {"BDEraseDone", "BDEraseStopped", "BDEraseFailed"});
        if (fProgress) {
            fProgress->Finish(fLastMessage, result.outcome == CDiscJob::EOutcome::kDone);
            // Connected only at the end: a sheet closed during the erase must not take this
            // object, and the run it owns, with it.
            connect(fProgress, &QObject::destroyed, this, &QObject::deleteLater);
        } else {
            deleteLater();
        }
        // Still valid after deleteLater(), which only queues the deletion for the event loop.
        emit eraseEnded();
    });
    fProgress->open();
    fErase->Start(CDiscJob::EKind::kErase, discarguments::Erase(drive));
    return true;
}

// Null before an erase has begun, and again once the sheet is closed and deleted.
DiscProgressSheet* DiscRecorder::ProgressSheet() const { return fProgress; }
