// Starts editor programs with a file. Editors run detached: they outlive this
// program and are never killed by it. Their end says nothing about the edit:
// many editors hand the file to a window that is already open and end at
// once (as the desktop's opener does), so an edit lives on until the program
// quits.
#pragma once

#include <QObject>
#include <QString>

namespace window {

class EditorProcesses final : public QObject {
    Q_OBJECT
public:
    explicit EditorProcesses(QObject* parent = nullptr) : QObject(parent) {}

    // False when the program could not be started.
    bool Open(const QString& program, const QString& file);
};

}  // namespace window
