/*
 * Forwards each settings call to one user-defaults store and turns a failed write into a logged
 * warning.
 */
#include "seams/UserDefaultsSettings.h"

#include <QDebug>

#include <string>

#include "platform/UserDefaults.h"

namespace seams {

// The store is held by reference, not owned, so one passed in must outlive this object; null
// selects the shared one.
UserDefaultsSettings::UserDefaultsSettings(plat::UserDefaults* store)
    : fStore(store ? *store : plat::UserDefaults::Standard()) {}

plat::Value UserDefaultsSettings::value(std::string_view key) const { return fStore.Get(key); }

bool UserDefaultsSettings::setValue(std::string_view key, const plat::Value& value) {
    // The store itself logs why a value was refused.
    return fStore.Set(key, value);
}

void UserDefaultsSettings::remove(std::string_view key) { fStore.Remove(key); }

bool UserDefaultsSettings::synchronize() {
    std::string error;
    if (fStore.Synchronize(&error)) return true;
    // The reason is only logged here; callers just get false.
    qWarning().noquote() << "Settings not written:" << QString::fromStdString(error);
    return false;
}

}  // namespace seams
