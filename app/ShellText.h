// The shell's own texts, from its string table ("Shell.strings").
#pragma once

#include <QString>

#include <string_view>

QString ShellText(std::string_view key);
// The text of `key` with its one %@ placeholder filled.
QString ShellText(std::string_view key, const QString& parameter);
