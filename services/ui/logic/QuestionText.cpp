/*
 * Builds message texts by putting parameters, in order, in place of %@ and %s. Both message
 * functions pass a looked-up template to Fill and differ in what they do without a parameter.
 */
#include "services/ui/logic/QuestionText.h"

#include "seams/Strings.h"

namespace QuestionText {

namespace {

constexpr const char* kMissingParam = "?";

}  // namespace

QString Fill(const QString& templ, const QString& param) { return Fill(templ, QStringList{param}); }

QString Fill(const QString& templ, const QStringList& params) {
    QString filled;
    filled.reserve(templ.size());
    qsizetype used = 0;
    for (qsizetype i = 0; i < templ.size(); ++i) {
        const QChar c = templ[i];
        // The length test keeps the read of the next character in range; a final % is copied.
        if (c != u'%' || i + 1 >= templ.size()) {
            filled += c;
            continue;
        }
        const QChar next = templ[i + 1];
        if (next == u'%') {
            filled += u'%';
            ++i;
        } else if (used < params.size() && (next == u'@' || next == u's')) {
            // Inserted text is not scanned again, so a % inside a parameter survives. Once
            // parameters run out, later placeholders stay as written.
            filled += params[used++];
            ++i;
        } else {
            filled += c;
        }
    }
    return filled;
}

std::optional<QString> FormatMessage(const char* key, const QString* param,
                                     const seams::Strings& strings) {
    if (!key) return std::nullopt;
    // Here the key itself is the message, with no lookup or filling.
    if (!param) return QString::fromUtf8(key);
    return Fill(strings.Localized(key), *param);
}

std::optional<QString> FormatMessageLookedUp(const char* key, const QString* param,
                                             const seams::Strings& strings) {
    if (!key) return std::nullopt;
    return Fill(strings.Localized(key), param ? *param : QString::fromLatin1(kMissingParam));
}

}  // namespace QuestionText
