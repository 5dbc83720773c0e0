/*
 * Fills the server and folder pop-ups from the source's callbacks, either of which may be unset,
 * and restores the earlier choice by item data rather than by label.
 */
#include "services/ui/UploadServerPopups.h"

#include <QComboBox>

void FillUploadServers(QComboBox& combo, const UploadServerSource& source, const QString& selected,
                       const QString& noneText) {
    combo.clear();
    combo.addItem(noneText, QString());
    if (source.servers)
        for (const auto& [name, uri] : source.servers()) combo.addItem(name, uri);
    // findData() gives -1 for an unlisted server; that and index 0 both end on the "None" item.
    const int chosen = selected.isEmpty() ? -1 : combo.findData(selected);
    combo.setCurrentIndex(chosen > 0 ? chosen : 0);
}

void FillServerPaths(QComboBox& combo, const UploadServerSource& source, const QString& uri, const QString& kept,
                     const QString& noneText) {
    combo.clear();
    const bool withNone = !noneText.isEmpty();
    if (withNone) combo.addItem(noneText, QString());
    if (!uri.isEmpty() && source.paths)
        for (const QString& path : source.paths(uri)) combo.addItem(path, path);
    const int chosen = kept.isEmpty() ? -1 : combo.findData(kept);
    if (chosen >= 0) combo.setCurrentIndex(chosen);
    else if (withNone) combo.setCurrentIndex(0);
    // With "None" and no folders the count is 1, so the box is disabled; an editable box stays
    // usable for typing.
    if (!combo.isEditable()) combo.setEnabled(combo.count() > (withNone ? 1 : 0));
}
