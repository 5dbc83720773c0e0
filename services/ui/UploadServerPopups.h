// The queue's upload server among the address book's servers, and that
// server's folders: the pop-ups of the preferences window and of the upload
// sheet are filled here, so both list the same servers the same way.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

class QComboBox;

struct UploadServerSource {
    // The address book's servers: names and object URIs.
    std::function<std::vector<std::pair<QString, QString>>()> servers;
    // A server's folder paths, by its URI.
    std::function<QStringList(const QString& uri)> paths;
};

// "None" (data empty) first, then each server with its URI as data; the
// server `selected` is chosen, else "None".
void FillUploadServers(QComboBox& combo, const UploadServerSource& source, const QString& selected,
                       const QString& noneText);
// The folders of the server `uri`, each with its path as data, after an
// item `noneText` (data empty) when that is given; `kept` is chosen when it
// is listed. Disabled when there is nothing to choose.
void FillServerPaths(QComboBox& combo, const UploadServerSource& source, const QString& uri, const QString& kept,
                     const QString& noneText);
