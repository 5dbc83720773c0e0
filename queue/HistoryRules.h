// How the history window shows and searches events: command names, status
// text and colour, the shown file name, and the search filters.
#pragma once

#include <QString>

#include <set>

#include "queue/HistoryStore.h"

enum class EStatusColour { Green, Orange, Red, Black, White };

// The shown name of a command code; "" for codes without one.
QString HistoryCommandName(int code);
// "-" for 0, else the number.
QString HistoryStatusText(int status);
EStatusColour HistoryStatusColour(int status, const QString& description, bool highlighted);
// The description as the window shows it: each byte count the server's
// reply was given ("Received 52428800 B of 52428800 B.") in the program's
// one size format ("50.0 MB of 50.0 MB."); the stored text keeps the counts.
QString HistoryShownDescription(const QString& description);
// The last path component of the (old) name.
QString HistoryShownFileName(const QString& name);
// The account key of a user on a server; a server address that names a
// folder ("host:port//dav/") has its doubled separators made one.
QString HistoryAccountKey(const QString& user, const QString& server);

// What a search field keeps. The command field matches command names that
// contain the text; the status field the status number; the field that
// searches everything also the name and the description, ignoring case.
// An empty text keeps everything.
enum class EHistorySearch { Command, Status, Any };
std::set<int> HistoryCommandsContaining(const QString& text);
bool HistoryEventMatches(const SHistoryEvent& event, EHistorySearch field, const QString& text);
