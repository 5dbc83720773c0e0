// What the server pop-ups read of the address book: its groups and their
// servers, by index, and a server by its object address.
#pragma once

#include <QString>

#include <optional>

struct ServerMenuItem {
    QString name;
    int protocol = 0;
    QString objectURI;  // the address book's address of the server
    bool operator==(const ServerMenuItem&) const = default;
};

class ServerMenuSource {
public:
    virtual ~ServerMenuSource() = default;
    virtual int groupCount() const = 0;
    virtual QString groupName(int group) const = 0;
    virtual int serverCount(int group) const = 0;
    virtual ServerMenuItem server(int group, int index) const = 0;
    virtual std::optional<ServerMenuItem> serverForURI(const QString& objectURI) const = 0;
};
