// Strings for tests: the texts given, else the key itself, and a record of
// every key looked up. A key that the program's tables have no text for is
// never hidden behind its own name: it is recorded in `missing`, reported
// (the test executables fail the running test) and shown marked.
#pragma once

#include "platform/StringTable.h"
#include "seams/MissingText.h"
#include "seams/Strings.h"

#include <QHash>
#include <QStringList>

namespace seams {

class FakeStrings final : public Strings {
public:
    QString Localized(std::string_view key) const override {
        const QString name = QString::fromUtf8(key.data(), qsizetype(key.size()));
        lookedUp.append(name);
        if (const auto given = texts.constFind(name); given != texts.constEnd()) return *given;
        if (!plat::HasLocalizedString(key)) {
            missing.append(name);
            ReportMissingText(key);
            return QStringLiteral("<no text: %1>").arg(name);
        }
        return name;
    }

    QHash<QString, QString> texts;
    mutable QStringList lookedUp;
    mutable QStringList missing;
};

}  // namespace seams
