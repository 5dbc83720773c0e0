// This computer on the local network: the one "_ostrel._tcp." service with
// its announcement text, and, when the user turned it on, the address book
// served to other computers. Lives on the main thread; the book's records
// are read here and handed to the server's thread as one stream, again while
// publishing lasts, so the thread never touches the address book.
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "addressbook/AvahiServicePublisher.h"
#include "addressbook/PublishedBook.h"

class CRdvPublishing : public QObject {
    Q_OBJECT
public:
    struct Services {
        // The preferences "pAB" (publish the address book), "PABPort" and
        // whether a file-server user is set.
        std::function<bool()> publishBook;
        std::function<std::uint16_t()> bookPort;
        std::function<bool()> fileServerUser;
        // The address book's servers as connection records.
        std::function<std::vector<CServerInfo>()> servers;
        // The computer's name.
        std::string machineName;
        SPublishedBookLimits limits{};
    };
    // How often the served stream is read again from the address book.
    static constexpr std::chrono::milliseconds kBookRefreshInterval{5000};

    explicit CRdvPublishing(Services services, QObject* parent = nullptr);
    ~CRdvPublishing() override;

    // At the start: the announcement, and the book when the user publishes it.
    void RegisterInRdv();
    // After the preferences were saved: publishing follows its switch and port,
    // the announcement the file-server user.
    void PreferencesSaved();
    // At the quit: the book's port closes and the service is withdrawn.
    void Quit();

    void StartPublishingAB();
    void StopPublishingAB();
    // Writes one field of the announcement; publishes anew when it changed
    // and `start` is set.
    void SetRdvParam(int field, std::int32_t value, bool start);

    const CRdvRecord& Record() const { return record_; }
    int CurrentPABPort() const { return server_.CurrentPABPort(); }
    bool ServiceCreated() const { return serviceCreated_; }
    std::uint16_t ServicePort() const { return servicePort_; }
    const AvahiServicePublisher& Publisher() const { return publisher_; }
    const CPublishedBookServer& Server() const { return server_; }

private:
    void RefreshStream();

    Services services_;
    CRdvRecord record_;
    AvahiServicePublisher publisher_;
    CPublishedBookServer server_;
    QTimer refresh_;
    bool serviceCreated_ = false;
    std::uint16_t servicePort_ = 0;
    std::uint16_t publishedAt_ = 0;  // the port asked for when publishing started
};
