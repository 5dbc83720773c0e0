// The texts of questions: a localized template filled with one parameter.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace seams {
class Strings;
}

namespace QuestionText {

// No key gives nothing; no parameter gives the key unchanged (not looked
// up); otherwise the key's text filled with the parameter.
std::optional<QString> FormatMessage(const char* key, const QString* param,
                                     const seams::Strings& strings);
// No key gives nothing; otherwise the key's text is always looked up and
// filled with the parameter (a missing one shows as "?").
std::optional<QString> FormatMessageLookedUp(const char* key, const QString* param,
                                             const seams::Strings& strings);
// Fills a template's first "%@" or "%s" with the text; a template without
// a placeholder stays as it is.
QString Fill(const QString& templ, const QString& param);
// Fills the placeholders in order with the texts; placeholders beyond the
// texts stay as they are.
QString Fill(const QString& templ, const QStringList& params);

}  // namespace QuestionText
