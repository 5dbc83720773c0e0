// Starts editor programs with a file and tells when the last running
// instance of a program ended. Editors run detached: they outlive this
// program and are never killed by it. The desktop's opener hands the file to
// another program and ends at once; its end says nothing, and is not told.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <map>

namespace window {

class EditorProcesses final : public QObject {
    Q_OBJECT
public:
    using Ended = std::function<void(const QString& program)>;
    explicit EditorProcesses(Ended ended, QObject* parent = nullptr);
    ~EditorProcesses() override;

    // False when the program could not be started.
    bool Open(const QString& program, const QString& file);
    // Instances started and not yet ended.
    int Running(const QString& program) const;

private:
    void Watch(const QString& program, qint64 pid);
    Ended fEnded;
    std::map<QString, int> fRunning;
    std::map<int, QString> fWatched;  // process descriptor -> program
};

}  // namespace window
