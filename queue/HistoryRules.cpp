/*
 * Turns stored history records into what the table shows and decides which of them a search finds.
 * Command names come from one table that serves both display and search, so the two agree. The
 * remaining functions shorten names, sizes and addresses or pick a status colour from their
 * arguments alone, and nothing is kept between calls.
 */
#include "queue/HistoryRules.h"

#include <QRegularExpression>
#include <QStringList>

#include <array>
#include <utility>

#include "core/TextConversions.h"

namespace {

constexpr int kTransferComplete = 226;
constexpr int kLastPositive = 299;
constexpr int kLastIntermediate = 399;
constexpr const char* kRenameJoin = " --> ";
constexpr const char* kBytesOf = "B of ";

// A code without an entry shows as empty text and cannot be found by command name.
constexpr std::array<std::pair<int, const char*>, 9> kCommandNames{{
    {1, "CONNECT"}, {2, "RECONNECT"}, {3, "LOGIN"}, {7, "CWD"}, {10, "GET"},
    {11, "PUT"}, {12, "MKDIR"}, {13, "REMOVE"}, {14, "RENAME"},
}};

QString OnlyDigits(const QString& text) {
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit()) {
            digits.append(c);
        }
    }
    return digits;
}

}  // namespace

QString HistoryCommandName(int code) {
    for (const auto& [number, name] : kCommandNames) {
        if (number == code) {
            return QString::fromLatin1(name);
        }
    }
    return QString();
}

QString HistoryStatusText(int status) {
    return status == 0 ? QStringLiteral("-") : QString::number(status);
}

EStatusColour HistoryStatusColour(int status, const QString& description, bool highlighted) {
    if (highlighted) {
        return EStatusColour::White;
    }
    if (status == 0) {
        return EStatusColour::Black;
    }
    // Tested before the general ranges, since 226 would otherwise pass as plain green.
    if (status == kTransferComplete) {
        // "1000 B of 2000 B": a transfer that moved less than the whole.
        const QStringList parts = description.split(QString::fromLatin1(kBytesOf));
        // "1000 B of 2000 B" splits into "1000 " and "2000 B"; 1000 differs from 2000, so the row
        // is red. A description without "B of " gives one part and stays green.
        if (parts.size() >= 2 && OnlyDigits(parts[0]).toLongLong() != parts[1].trimmed().split(' ').value(0).toLongLong()) {
            return EStatusColour::Red;
        }
        return EStatusColour::Green;
    }
    if (status <= kLastPositive) {
        return EStatusColour::Green;
    }
    if (status <= kLastIntermediate) {
        return EStatusColour::Orange;
    }
    return EStatusColour::Red;
}

QString HistoryShownDescription(const QString& description) {
    // A count of bytes: digits, a space and "B", then the end of a word.
    static const QRegularExpression kByteCount(QStringLiteral("\\b(\\d+) B(?=$|[\\s.,;:)])"));
    QString shown;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = kByteCount.globalMatch(description); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        shown += description.mid(from, match.capturedStart() - from);
        bool ok = false;
        const qulonglong bytes = match.captured(1).toULongLong(&ok);
        // A count too large for 64 bits fails to convert and is left as written.
        shown += ok ? QString::fromStdString(FormatSize(static_cast<std::uint64_t>(bytes))) : match.captured();
        from = match.capturedEnd();
    }
    // Adds the text after the last count; with no match, from is still 0 and the whole description
    // comes back unchanged.
    return shown + description.mid(from);
}

QString HistoryShownFileName(const QString& name) {
    // A rename holds both names around " --> "; the part before it, the old name, is the one
    // shown.
    const QString old = name.section(QString::fromLatin1(kRenameJoin), 0, 0);
    QString last = old.section('/', -1);
    // "docs/photos/" ends in an empty section; with the separator chopped off, the last section is
    // "photos". A name made of separators alone gives empty text.
    if (last.isEmpty()) {
        // A folder named with its trailing separator shows its own name.
        QString folder = old;
        while (folder.endsWith('/')) {
            folder.chop(1);
        }
        last = folder.section('/', -1);
    }
    return last;
}

QString HistoryAccountKey(const QString& user, const QString& server) {
    // The scheme's own "//" is kept; no host name holds a "/" of its own.
    const qsizetype scheme = server.indexOf(QStringLiteral("://"));
    const qsizetype from = scheme < 0 ? 0 : scheme + 3;
    QString address = server.left(from);
    for (qsizetype i = from; i < server.size(); ++i) {
        if (server[i] == '/' && address.endsWith('/') && address.size() > from) continue;
        address.append(server[i]);
    }
    // The two-argument form of arg fills both places in one pass, so a "%2" inside the user name
    // is not replaced.
    return QStringLiteral("%1@%2").arg(user, address);
}

// The names are in capitals, so raising the text makes the search ignore case. Part of a name is
// enough: "re" finds RECONNECT, REMOVE and RENAME, codes 2, 13 and 14.
std::set<int> HistoryCommandsContaining(const QString& text) {
    std::set<int> codes;
    const QString upper = text.toUpper();
    for (const auto& [number, name] : kCommandNames) {
        if (QString::fromLatin1(name).contains(upper)) {
            codes.insert(number);
        }
    }
    return codes;
}

bool HistoryEventMatches(const SHistoryEvent& event, EHistorySearch field, const QString& text) {
    if (text.isEmpty()) {
        return true;
    }
    const std::set<int> commands = HistoryCommandsContaining(text);
    bool number = false;
    // toInt gives 0 for text that is no number, so the flag is what tells "0" from "abc".
    const int status = text.toInt(&number);
    switch (field) {
    case EHistorySearch::Command:
        return commands.count(event.cmd) > 0;
    case EHistorySearch::Status:
        return number && event.status == status;
    case EHistorySearch::Any:
        // Status 0 is displayed as "-", so a search for "0" in any field does not match it by
        // status; the Status field does. Name and description are searched as stored, not as
        // shortened for display.
        return (number && status != 0 && event.status == status) || commands.count(event.cmd) > 0 ||
               QString::fromStdString(event.name).contains(text, Qt::CaseInsensitive) ||
               QString::fromStdString(event.cmd_description).contains(text, Qt::CaseInsensitive);
    }
    return false;
}
