// What the burning window and the erase sheet share: a run of the recorder
// program whose progress and end arrive as signals on the main thread, the
// recorders found (with the image file as one more target), and the
// progress sheet with its Stop button and its closing message.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QObject>
#include <QPushButton>

#include <memory>
#include <vector>

#include "tools/DiscJob.h"

class LBProgressBar;

Q_DECLARE_METATYPE(CDiscJob::SResult)

class DiscRun final : public QObject {
    Q_OBJECT
public:
    explicit DiscRun(QObject* parent = nullptr);
    ~DiscRun() override;
    // False while a run is under way.
    bool Start(CDiscJob::EKind kind, std::vector<std::string> arguments);
    bool Running() const { return fJob && fJob->Running(); }
    void Stop();
    // How long a stopped run may take before it is killed (CDiscJob::kStopGrace); tests shorten it.
    static void SetStopGrace(std::chrono::milliseconds grace);

signals:
    void progress(double percent);
    void ended(const CDiscJob::SResult& result);

private:
    std::unique_ptr<CDiscJob> fJob;
};

// The targets offered: the recorders found, then the image file.
struct SDiscTarget {
    QString name;
    QString device;  // empty: the image file
    bool IsImage() const { return device.isEmpty(); }
};
// Fills the pop-up: one item a target, its device in the item's data.
void FillTargets(QComboBox& combo, const std::vector<discreport::SRecorder>& recorders);
SDiscTarget TargetAt(const QComboBox& combo, int index);

class DiscProgressSheet final : public QDialog {
    Q_OBJECT
public:
    // A sheet on `window`, or a window of its own when there is none.
    DiscProgressSheet(const QString& title, QWidget* window);
    void SetProgress(double percent);
    // The run ended: the message stays and Stop becomes Close; a completed run shows the bar full.
    void Finish(const QString& message, bool completed);
    bool Finished() const { return fFinished; }
    QString Message() const { return fStatus->text(); }

signals:
    void stopRequested();

private:
    QLabel* fStatus = nullptr;
    LBProgressBar* fBar = nullptr;
    QPushButton* fButton = nullptr;
    bool fFinished = false;
};

// The words of a run's end, for the message keys of its kind.
struct SEndTexts {
    const char* done;
    const char* stopped;
    const char* failed;  // with the program's own words for %@
};
QString EndMessage(const CDiscJob::SResult& result, const SEndTexts& texts);
