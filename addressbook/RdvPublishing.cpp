/*
 * Keeps three things in step: the user's preferences, the server that hands out the book, and the
 * announcement on the network. Starting or stopping the server ends in SetRdvParam, which records
 * the outcome in the text and publishes only if the text changed. While the server runs, a timer
 * on this object's thread keeps replacing the stream it serves.
 */
#include "addressbook/RdvPublishing.h"

CRdvPublishing::CRdvPublishing(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)), server_(services_.limits) {
    refresh_.setInterval(kBookRefreshInterval);
    connect(&refresh_, &QTimer::timeout, this, [this] { RefreshStream(); });
}

CRdvPublishing::~CRdvPublishing() = default;

void CRdvPublishing::RegisterInRdv() {
    record_ = CRdvRecord();
    if (services_.publishBook && services_.publishBook()) StartPublishingAB();
    // File sharing is never on here: the file server's port stays 0.
    SetRdvParam(2, 0, false);
    // Writing field 2 left "-" in the flag's place, so this write changes the text either way and
    // publishes both fields at once.
    SetRdvParam(3, services_.fileServerUser && services_.fileServerUser() ? 1 : 0, true);
}

void CRdvPublishing::PreferencesSaved() {
    const bool wanted = services_.publishBook && services_.publishBook();
    const std::uint16_t port = services_.bookPort ? services_.bookPort() : 0;
    // Compares with the port asked for, not the bound one: if 5000 was taken and 5001 bound,
    // saving 5000 again restarts nothing.
    if (wanted && (!server_.Started() || port != publishedAt_)) StartPublishingAB();
    else if (!wanted && server_.Started()) StopPublishingAB();
    SetRdvParam(3, services_.fileServerUser && services_.fileServerUser() ? 1 : 0, true);
}

void CRdvPublishing::Quit() {
    StopPublishingAB();
    publisher_.Withdraw();
}

void CRdvPublishing::RefreshStream() {
    if (services_.servers) server_.SetStream(PublishedBookStream(services_.servers()));
}

void CRdvPublishing::StartPublishingAB() {
    publishedAt_ = services_.bookPort ? services_.bookPort() : 0;
    // The stream is set before listening starts, so the first client already gets the current
    // book.
    RefreshStream();
    const int port = server_.StartPublishingAB(publishedAt_);
    if (port > 0) refresh_.start();
    SetRdvParam(1, port > 0 ? port : 0, true);
}

void CRdvPublishing::StopPublishingAB() {
    refresh_.stop();
    if (!server_.Started()) return;
    server_.StopPublishingAB();
    SetRdvParam(1, 0, true);
}

void CRdvPublishing::SetRdvParam(int field, std::int32_t value, bool start) {
    // The record is written first, so the text changes even when `start` is false.
    if (!record_.SetRdvParam(field, value) || !start) return;
    if (!serviceCreated_) {
        // The port is taken once; later changes reach the TXT record only.
        serviceCreated_ = true;
        servicePort_ = record_.ServicePort();
    }
    publisher_.Publish(GetMyRdvName(services_.machineName), kPublishedBookType, servicePort_, record_.TxtRecord());
}
