// The workspace of the running program: desktop services, the MIME
// database, the freedesktop trash and the mounted file systems.
#pragma once

#include "seams/Workspace.h"

namespace seams {

class QtWorkspace final : public Workspace {
public:
    bool open(const QString& path) override;
    bool openWith(const QString& path, const QString& program) override;
    QString kindOf(const QString& path) const override;
    QString mimeTypeOf(const QString& path) const override;
    bool moveToTrash(const std::string& path, std::string* trashedPath = nullptr, int* error = nullptr) override;
    std::vector<Volume> volumes() const override;
};

}  // namespace seams
