#include "addressbook/AvahiServicePublisher.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>

#include <QTimer>

#include <cstdio>

namespace {

void ClientCallback(AvahiClient* client, AvahiClientState state, void* userdata) {
    static_cast<AvahiServicePublisher*>(userdata)->OnClientState(client, state);
}

void GroupCallback(AvahiEntryGroup* group, AvahiEntryGroupState state, void* userdata) {
    static_cast<AvahiServicePublisher*>(userdata)->OnGroupState(group, state);
}

// The TXT record's strings as Avahi holds them; null for none or for data
// that is not length-prefixed strings.
AvahiStringList* StringsOf(const plat::Data& txt) {
    AvahiStringList* strings = nullptr;
    if (txt.empty() || avahi_string_list_parse(txt.data(), txt.size(), &strings) != 0) return nullptr;
    return strings;
}

}  // namespace

AvahiServicePublisher::AvahiServicePublisher() = default;

AvahiServicePublisher::~AvahiServicePublisher() {
    FreeGroup();
    if (client_ != nullptr) avahi_client_free(client_);
}

void AvahiServicePublisher::Connect() {
    int error = 0;
    // NO_FAIL: a daemon that is not running yet is waited for.
    AvahiClient* client = avahi_client_new(poll_.Poll(), AVAHI_CLIENT_NO_FAIL, ClientCallback, this, &error);
    if (client == nullptr) std::fprintf(stderr, "Bonjour: no Avahi client: %s\n", avahi_strerror(error));
    client_ = client;
}

void AvahiServicePublisher::Reconnect() {
    FreeGroup();
    if (client_ != nullptr) avahi_client_free(client_);
    client_ = nullptr;
    if (wanted_) Connect();
}

void AvahiServicePublisher::Publish(const std::string& name, const std::string& type, std::uint16_t port,
                                    const plat::Data& txt) {
    txt_ = txt;
    if (wanted_) {
        Republish();
        return;
    }
    wanted_ = true;
    name_ = name;
    type_ = type;
    port_ = port;
    if (client_ == nullptr) Connect();
    else AddService();
}

void AvahiServicePublisher::Withdraw() {
    wanted_ = false;
    republishing_ = false;
    FreeGroup();
}

void AvahiServicePublisher::FreeGroup() {
    established_ = false;
    if (group_ != nullptr) avahi_entry_group_free(group_);
    group_ = nullptr;
}

void AvahiServicePublisher::LogError(int error) const {
    std::fprintf(stderr, "An error occurred with service %s*%s*%s, error code = %d\n", name_.c_str(), type_.c_str(),
                 "", error);
}

void AvahiServicePublisher::OnClientState(AvahiClient* client, int state) {
    // The client's first report may come before avahi_client_new returns.
    client_ = client;
    switch (state) {
        case AVAHI_CLIENT_S_RUNNING:
            if (wanted_ && group_ == nullptr && !republishing_) AddService();
            break;
        case AVAHI_CLIENT_S_COLLISION:
        case AVAHI_CLIENT_S_REGISTERING:
            // The host name changes: the records go and come back with it.
            if (group_ != nullptr) avahi_entry_group_reset(group_);
            established_ = false;
            break;
        case AVAHI_CLIENT_CONNECTING:
            established_ = false;
            group_ = nullptr;  // went with the daemon's connection
            break;
        case AVAHI_CLIENT_FAILURE:
            established_ = false;
            if (avahi_client_errno(client) == AVAHI_ERR_DISCONNECTED) {
                group_ = nullptr;  // freed with the client
                QTimer::singleShot(0, this, [this] { Reconnect(); });
            }
            break;
        default:
            break;
    }
}

void AvahiServicePublisher::AddService() {
    if (client_ == nullptr || avahi_client_get_state(client_) != AVAHI_CLIENT_S_RUNNING) return;
    if (group_ == nullptr) group_ = avahi_entry_group_new(client_, GroupCallback, this);
    if (group_ == nullptr) {
        LogError(avahi_client_errno(client_));
        return;
    }
    // The type without its trailing dot, as Avahi spells it.
    std::string type = type_;
    if (!type.empty() && type.back() == '.') type.pop_back();
    AvahiStringList* strings = StringsOf(txt_);
    int error = avahi_entry_group_add_service_strlst(group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                     AvahiPublishFlags(0), name_.c_str(), type.c_str(), nullptr,
                                                     nullptr, port_, strings);
    avahi_string_list_free(strings);
    if (error == AVAHI_ERR_COLLISION) {
        char* alternative = avahi_alternative_service_name(name_.c_str());
        name_ = alternative;
        avahi_free(alternative);
        avahi_entry_group_reset(group_);
        AddService();
        return;
    }
    if (error == AVAHI_OK) error = avahi_entry_group_commit(group_);
    if (error != AVAHI_OK) {
        LogError(error);
        FreeGroup();
    }
}

void AvahiServicePublisher::Republish() {
    // Withdrawn and announced again rather than the TXT record updated in
    // place: browsers resolve a service once, and see the new text only as a
    // service that went and came back, which they see only once the
    // withdrawal's records have left their caches.
    if (group_ != nullptr) avahi_entry_group_reset(group_);
    established_ = false;
    if (republishing_) return;  // the pending announcement takes the newest text
    republishing_ = true;
    QTimer::singleShot(kRepublishDelay, this, [this] {
        republishing_ = false;
        if (wanted_) AddService();
    });
}

void AvahiServicePublisher::OnGroupState(AvahiEntryGroup* group, int state) {
    if (group != group_ && group_ != nullptr) return;
    switch (state) {
        case AVAHI_ENTRY_GROUP_ESTABLISHED:
            established_ = true;
            break;
        case AVAHI_ENTRY_GROUP_COLLISION: {
            established_ = false;
            char* alternative = avahi_alternative_service_name(name_.c_str());
            name_ = alternative;
            avahi_free(alternative);
            // Not inside the group's own report.
            QTimer::singleShot(0, this, [this] {
                if (group_ != nullptr) avahi_entry_group_reset(group_);
                if (wanted_) AddService();
            });
            break;
        }
        case AVAHI_ENTRY_GROUP_FAILURE:
            established_ = false;
            if (client_ != nullptr) LogError(avahi_client_errno(client_));
            break;
        default:
            break;
    }
}
