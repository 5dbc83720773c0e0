/*
 * Asks for the path an archive is packed to, or the folder one is unpacked to, and hands the
 * answer to PaneArchives. Both commands check the pane and its selection first, then open a panel
 * whose answer arrives in a callback; their true means only that the panel was asked for. Since
 * the pane can change or vanish in between, the callbacks hold it through a QPointer and check
 * that before using it.
 */
#include "window/ArchiveCommands.h"
#include "window/PaneLocation.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

#include "browser/NFileBrowserRow.h"
#include "seams/WindowFace.h"
#include "tools/ZipNames.h"
#include "tools/ZipTypes.h"
#include "window/PaneArchives.h"

using browser::NFileBrowser;
using browser::NFileBrowserRow;

namespace window {

namespace {

bool PlainLocal(const NFileBrowser& pane) {
    return LocationOf(pane).packs && !pane.Locked();
}

// The selected rows that stand for items on the disk (not "..").
std::vector<const NFileBrowserRow*> ChosenItems(const NFileBrowser& pane) {
    // The row pointers belong to the pane's present listing; the callbacks below keep none of
    // them.
    std::vector<const NFileBrowserRow*> items;
    for (const NFileBrowserRow* row : pane.SelectedRows())
        if (row->iItemID && row->iItemID->spec && !row->IsUpRow()) items.push_back(row);
    return items;
}

}  // namespace

ArchiveCommands::ArchiveCommands(MainWndFtp& layer, PaneArchives& archives) : CommandFamily(layer), fArchives(archives) {}

// A name that already has a known archive ending wins over the chosen kind. Otherwise "docs" with
// a filter containing "(*.tgz)" becomes "docs.tgz", and a filter without a usable pattern gives
// the default extension.
QString ArchiveCommands::ArchivePathFor(const QString& chosen, const QString& filter) {
    if (chosen.isEmpty()) return {};
    const QByteArray name = QFile::encodeName(QFileInfo(chosen).fileName());
    if (ZipType(name.toStdString()) != kZipNone) return chosen;
    // The first pattern of the chosen kind, "(*.tgz" giving ".tgz".
    const qsizetype star = filter.indexOf(QLatin1String("(*."));
    if (star >= 0) {
        // The search starts at the dot, star + 2, and stops at a space or bracket; with neither,
        // the rest of the filter is taken.
        const qsizetype end = filter.indexOf(QRegularExpression(QStringLiteral("[ )]")), star + 2);
        const QString extension = filter.mid(star + 2, end < 0 ? -1 : end - star - 2);
        // The "a" puts a stem before the extension, so that ZipType judges a whole file name.
        if (ZipType(("a" + extension).toStdString()) != kZipNone) return chosen + extension;
    }
    return chosen + QLatin1String(kDefaultExtension);
}

QString ArchiveCommands::ProposedName(const QString& firstItem) {
    const QFileInfo item(firstItem);
    // A folder keeps its whole name ("v1.2" is not "v1" with an extension). The
    // extension of the first kind goes on, or the panel would take a folder's
    // own name for the folder and open it.
    return (item.isDir() ? item.fileName() : item.completeBaseName()) + QLatin1String(kDefaultExtension);
}

bool ArchiveCommands::AskPack(NFileBrowser& pane) {
    if (!PlainLocal(pane)) return false;
    // Used only to refuse an empty choice and to propose a name; Pack is later given the pane, not
    // these items.
    const std::vector<const NFileBrowserRow*> items = ChosenItems(pane);
    if (items.empty()) return false;
    const QString folder = QString::fromStdString(pane.CurrentDirSpec().path);
    seams::SheetRequest request;
    request.kind = seams::SheetKind::SavePanel;
    request.title = Text(kPackPromptKey);
    request.directory = folder;
    request.text = ProposedName(QFile::decodeName(items.front()->iItemID->spec->path.c_str()));
    request.nameFilters = Text(kKindsKey).split(QStringLiteral(";;"));
    QPointer<NFileBrowser> guard(&pane);
    fEnv.face.ask(request, [this, guard, folder](const seams::SheetAnswer& answer) {
        if (answer.code != seams::kSheetOK || answer.paths.isEmpty() || !guard) return;
        // The selection may have changed while the panel was open; the pane's folder must not.
        if (QString::fromStdString(guard->CurrentDirSpec().path) != folder) return;
        const QString path = ArchivePathFor(answer.paths.front(), answer.text);
        fArchives.Pack(*guard, QFile::encodeName(path).toStdString());
    });
    return true;
}

bool ArchiveCommands::AskUnpack(NFileBrowser& pane) {
    if (!PlainLocal(pane)) return false;
    const std::vector<const NFileBrowserRow*> items = ChosenItems(pane);
    // ChosenItems leaves out "..", so the second count is needed: an archive selected together
    // with ".." is refused.
    if (items.size() != 1 || pane.SelectedRows().size() != 1) return false;
    // Copied as a string, so a selection or folder changed while the panel is open does not alter
    // which archive is unpacked.
    const std::string archive = items.front()->iItemID->spec->path;
    if (ZipType(zipnames::LastComponent(archive)) == kZipNone) return false;
    seams::SheetRequest request;
    request.kind = seams::SheetKind::OpenPanel;
    request.title = Text(kUnpackPromptKey);
    request.directory = QString::fromStdString(pane.CurrentDirSpec().path);
    request.chooseFolders = true;
    QPointer<NFileBrowser> guard(&pane);
    fEnv.face.ask(request, [this, guard, archive](const seams::SheetAnswer& answer) {
        if (answer.code != seams::kSheetOK || answer.paths.isEmpty() || !guard) return;
        fArchives.Unpack(*guard, archive, QFile::encodeName(answer.paths.front()).toStdString());
    });
    return true;
}

}  // namespace window
