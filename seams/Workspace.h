// The desktop around the program: opening items with their applications,
// kinds of files, the trash and the mounted volumes.
#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace seams {

struct Volume {
    QString path;   // where it is mounted
    QString name;   // what the user calls it
    bool readOnly = false;
    bool operator==(const Volume&) const = default;
};

class Workspace {
public:
    virtual ~Workspace() = default;

    // Opens the item with its default application; false when none started.
    virtual bool open(const QString& path) = 0;
    // Opens the item with the named program (a path or a name on PATH),
    // given the item as its one argument.
    virtual bool openWith(const QString& path, const QString& program) = 0;
    // The kind of a file as the user reads it ("PNG image").
    virtual QString kindOf(const QString& path) const = 0;
    // The MIME type name of a file.
    virtual QString mimeTypeOf(const QString& path) const = 0;
    // Moves an item, named by its path as the system's bytes, to the trash; the trashed item's
    // path goes to *trashedPath, and on failure the system's reason (errno) to *error.
    virtual bool moveToTrash(const std::string& path, std::string* trashedPath = nullptr, int* error = nullptr) = 0;
    virtual std::vector<Volume> volumes() const = 0;
};

}  // namespace seams
