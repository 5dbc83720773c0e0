// A workspace for tests: records what was opened and trashed, and answers
// kinds and volumes from its tables.
#pragma once

#include "seams/Workspace.h"

#include <QHash>
#include <QPair>
#include <QVector>

namespace seams {

// Touches no real file or program. Each request is recorded even when `succeed` makes it fail.
class FakeWorkspace final : public Workspace {
public:
    bool open(const QString& path) override {
        opened.append(path);
        return succeed;
    }
    bool openWith(const QString& path, const QString& program) override {
        openedWith.append({path, program});
        return succeed;
    }
    // A path missing from the table gives an empty string, as it does for mimeTypeOf().
    QString kindOf(const QString& path) const override { return kinds.value(path); }
    QString mimeTypeOf(const QString& path) const override { return mimeTypes.value(path); }
    bool moveToTrash(const std::string& path, std::string* trashedPath, int* error) override {
        trashed.append(QString::fromStdString(path));
        // The whole path goes behind the prefix: "/a/b" becomes "/trash//a/b". Either out pointer
        // may be null.
        if (trashedPath) *trashedPath = succeed ? "/trash/" + path : std::string();
        if (error) *error = succeed ? 0 : trashError;
        return succeed;
    }
    std::vector<Volume> volumes() const override { return mounted; }

    // One switch for open(), openWith() and moveToTrash(); `trashError` is reported only while it
    // is false.
    bool succeed = true;
    int trashError = 13;  // EACCES
    QStringList opened;
    QVector<QPair<QString, QString>> openedWith;
    QStringList trashed;
    QHash<QString, QString> kinds;
    QHash<QString, QString> mimeTypes;
    std::vector<Volume> mounted;
};

}  // namespace seams
