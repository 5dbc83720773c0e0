// The address book's required services for a test that does not look at
// them: connections, window notices and alerts go nowhere, and no path exists.
#pragma once

#include "addressbook/window/NNewAddrBook.h"

namespace testsupport {

// Fills the services the test left out.
inline NNewAddrBook::Services QuietBookServices(NNewAddrBook::Services services) {
    if (!services.makeConnection) services.makeConnection = [](const CServerInfo*, const std::string&, bool, DocumentPane*) {};
    if (!services.serversMoved)
        services.serversMoved = [](const std::vector<ABObjectID>&, const std::vector<std::string>&) {};
    if (!services.serverRemoving) services.serverRemoving = [](const ABObjectID&) {};
    if (!services.alert) services.alert = [](const QString&) {};
    if (!services.pathExists) services.pathExists = [](const std::string&) { return false; };
    if (!services.isApplicationBundle) services.isApplicationBundle = [](const std::string&) { return false; };
    return services;
}

}  // namespace testsupport
