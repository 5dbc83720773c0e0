// One service announced through the Avahi daemon's entry groups, polled from
// the Qt event loop like the browser. The client waits for a daemon that is
// not running yet and announces again when the daemon comes back; a name
// already taken on the network gives the next alternative name. Publication
// errors are logged and leave the service unpublished.
#pragma once

#include <QObject>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "addressbook/AvahiQtPoll.h"
#include "platform/Value.h"

struct AvahiClient;
struct AvahiEntryGroup;

class AvahiServicePublisher : public QObject {
    Q_OBJECT
public:
    // A changed service is announced again this long after its withdrawal:
    // longer than the one second that a withdrawal's records stay in the
    // peers' caches, so that they see it go and come back.
    static constexpr std::chrono::milliseconds kRepublishDelay{1500};

    AvahiServicePublisher();
    ~AvahiServicePublisher() override;

    // Announces `type` ("_ostrel._tcp.") under `name` at `port` with the TXT
    // record's data (length-prefixed strings). Called again, it announces the
    // service anew with the new TXT record; the name, type and port stay
    // those of the first call.
    void Publish(const std::string& name, const std::string& type, std::uint16_t port, const plat::Data& txt);
    // Withdraws the service; the next Publish starts afresh.
    void Withdraw();

    // The daemon has confirmed the announcement.
    bool IsPublished() const { return established_; }
    // The name announced (an alternative one after a collision).
    const std::string& Name() const { return name_; }

    // Callbacks of the client library (public for its C callbacks only).
    void OnClientState(AvahiClient* client, int state);
    void OnGroupState(AvahiEntryGroup* group, int state);

private:
    void Connect();
    void Reconnect();
    void AddService();
    void Republish();
    void FreeGroup();
    void LogError(int error) const;

    AvahiQtPoll poll_;
    AvahiClient* client_ = nullptr;
    AvahiEntryGroup* group_ = nullptr;
    bool wanted_ = false;
    bool republishing_ = false;
    bool established_ = false;
    std::string name_;
    std::string type_;
    std::uint16_t port_ = 0;
    plat::Data txt_;
};
