/*
 * Finds the applications that can open a local file and starts the chosen one. OpenersFor walks
 * the "applications" folder of each data folder in turn, reads desktop files through ReadEntry and
 * keeps those that name the file's type, an ancestor or an alias. The Exec line travels unparsed
 * in SOpener until OpenWith hands it to ExecArguments, which splits it with SplitExec and puts the
 * path in. Nothing is kept between calls, so each call reads the desktop files again.
 */
#include "window/OpenWith.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

#include <algorithm>

namespace window {

namespace {

struct SEntry {
    QString name;
    QString exec;
    QStringList mimeTypes;
    bool hidden = false;
    bool application = false;
};

// The [Desktop Entry] group of a desktop file; other groups (actions) are passed over.
SEntry ReadEntry(const QString& file) {
    SEntry entry;
    QFile in(file);
    // A file that cannot be opened gives the default entry; its application flag is false, so
    // OpenersFor drops it.
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) return entry;
    QTextStream text(&in);
    bool inMain = false;
    while (!text.atEnd()) {
        const QString line = text.readLine().trimmed();
        if (line.startsWith(u'[')) {
            inMain = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMain || line.startsWith(u'#')) continue;
        // Only the first equals sign parts key from value: "Exec=env A=b prog" gives "env A=b
        // prog".
        const int equals = line.indexOf(u'=');
        if (equals < 0) continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        // Keys must match whole, so a translated "Name[de]" is passed over and the plain name is
        // shown.
        if (key == QLatin1String("Name")) entry.name = value;
        else if (key == QLatin1String("Exec")) entry.exec = value;
        else if (key == QLatin1String("MimeType")) entry.mimeTypes = value.split(u';', Qt::SkipEmptyParts);
        else if (key == QLatin1String("Type")) entry.application = value == QLatin1String("Application");
        else if ((key == QLatin1String("NoDisplay") || key == QLatin1String("Hidden")) && value == QLatin1String("true"))
            entry.hidden = true;
    }
    return entry;
}

QStringList DesktopDataDirs() {
    // The user's own folder goes first, so its entry wins over a system one of the same file name;
    // the standard list can hold it again, hence the check below.
    QStringList dirs{QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)};
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        if (!dirs.contains(dir)) dirs << dir;
    return dirs;
}

// The words of an Exec line: blanks part them, double quotes keep them whole
// with \" \` \$ \\ inside standing for the character.
std::optional<QStringList> SplitExec(const QString& exec) {
    QStringList words;
    QString word;
    // `any` marks a word that had quotes, so that "" counts as a word though it has no characters.
    bool quoted = false, any = false;
    for (int i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == u'\\' && i + 1 < exec.size()) word += exec[++i];
            else if (c == u'"') quoted = false;
            else word += c;
        } else if (c == u'"') {
            quoted = any = true;
        } else if (c == u' ' || c == u'\t') {
            if (any || !word.isEmpty()) words << word;
            word.clear();
            any = false;
        } else {
            word += c;
        }
    }
    // A quote left open voids the whole line; ExecArguments then gives none and OpenWith returns
    // false.
    if (quoted) return std::nullopt;
    if (any || !word.isEmpty()) words << word;
    return words;
}

}  // namespace

std::vector<SOpener> OpenersFor(const QString& path, QStringList dataDirs) {
    if (dataDirs.isEmpty()) dataDirs = DesktopDataDirs();
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    QStringList accepted{type.name()};
    // With the ancestors in, a C source file also gets the openers of text/plain.
    accepted << type.allAncestors() << type.aliases();
    std::vector<SOpener> found;
    QSet<QString> seen;
    for (const QString& data : dataDirs) {
        const QDir applications(QDir(data).filePath(QStringLiteral("applications")));
        for (const QString& file : applications.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name)) {
            // The first folder's entry stands for the id, shown or not.
            if (seen.contains(file)) continue;
            // Marked before the entry is judged; otherwise a user's hidden copy would let a later
            // folder's entry of that name through.
            seen.insert(file);
            const SEntry entry = ReadEntry(applications.filePath(file));
            if (!entry.application || entry.hidden || entry.exec.isEmpty() || entry.name.isEmpty()) continue;
            const bool fits = std::any_of(entry.mimeTypes.begin(), entry.mimeTypes.end(),
                                          [&](const QString& mime) { return accepted.contains(mime); });
            if (fits) found.push_back({file, entry.name, entry.exec});
        }
    }
    std::sort(found.begin(), found.end(), [](const SOpener& a, const SOpener& b) {
        return QString::localeAwareCompare(a.name, b.name) < 0;
    });
    return found;
}

std::optional<QStringList> ExecArguments(const QString& exec, const QString& path) {
    const std::optional<QStringList> words = SplitExec(exec);
    if (!words || words->isEmpty()) return std::nullopt;
    QStringList arguments;
    bool fileGiven = false;
    for (const QString& word : *words) {
        // The words are already split here, so a path with blanks stays one argument.
        if (word == QLatin1String("%f") || word == QLatin1String("%F")) {
            arguments << path;
            fileGiven = true;
            continue;
        }
        if (word == QLatin1String("%u") || word == QLatin1String("%U")) {
            arguments << QUrl::fromLocalFile(path).toString();
            fileGiven = true;
            continue;
        }
        // Other field codes stand for nothing here; "%%" is a percent sign.
        QString expanded;
        // "50%%" becomes "50%", "%i" becomes nothing, and a percent sign that ends the word is
        // kept.
        for (int i = 0; i < word.size(); ++i) {
            if (word[i] != u'%' || i + 1 >= word.size()) {
                expanded += word[i];
                continue;
            }
            if (word[++i] == u'%') expanded += u'%';
        }
        if (!expanded.isEmpty()) arguments << expanded;
    }
    // Tested before the path is appended: a line of just "%i" leaves nothing, and the file itself
    // would become the program.
    if (arguments.isEmpty()) return std::nullopt;
    if (!fileGiven) arguments << path;
    return arguments;
}

bool OpenWith(const SOpener& opener, const QString& path) {
    const std::optional<QStringList> arguments = ExecArguments(opener.exec, path);
    if (!arguments) return false;
    QStringList rest = *arguments;
    // ExecArguments gives none rather than an empty list, so there is a first word to take.
    const QString program = rest.takeFirst();
    return QProcess::startDetached(program, rest);
}

}  // namespace window
