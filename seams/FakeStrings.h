// Strings for tests: the texts given, else the key itself, and a record of
// every key looked up.
#pragma once

#include "seams/Strings.h"

#include <QHash>
#include <QStringList>

namespace seams {

class FakeStrings final : public Strings {
public:
    QString Localized(std::string_view key) const override {
        const QString name = QString::fromUtf8(key.data(), qsizetype(key.size()));
        lookedUp.append(name);
        return texts.value(name, name);
    }

    QHash<QString, QString> texts;
    mutable QStringList lookedUp;
};

}  // namespace seams
