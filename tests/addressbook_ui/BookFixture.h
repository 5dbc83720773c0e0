// An address book over a store in a private folder, shown on the offscreen
// platform, with the program's seams as fakes.
#pragma once

#include <QApplication>
#include <QDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

#include "support/QuietBookServices.h"
#include "addressbook/TempHome.h"
#include "addressbook/window/NNewAddrBook.h"
#include "seams/FakeSettings.h"
#include "seams/ManualScheduler.h"
#include "seams/Strings.h"

namespace abui {

// Builds an address book in a private home folder for a test and gives the test fakes to steer it
// with. SetUp starts the application, opens and prepares the store, then makes the book from what
// the virtual Services returns, so a derived fixture can swap callbacks by overriding it.
// Connections the book asks for are collected in a vector. The application is made once and kept;
// the platform variable is set beforehand because Qt reads it while QApplication is constructed,
// and argc and argv are static because Qt keeps referring to them.
inline QApplication& App() {
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "test_addressbook_ui";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

inline void Settle() {
    // Handling one event can post another, such as a layout request that leads to a paint, so
    // several rounds are run; five is a fixed bound, not a check that the queue is empty.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

inline void Screenshot(QWidget* widget, const QString& name) {
    const QString folder = QStringLiteral(OSTREL_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    Settle();
    EXPECT_TRUE(widget->grab().save(folder + u'/' + name + QStringLiteral(".png")));
}

struct SConnection {
    std::optional<CServerInfo> record;
    std::string path;
};

class BookFixture : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        db = std::make_unique<CAddressBookDB>(SAddressBookServices{});
        ASSERT_TRUE(db->OpenStore());
        db->PrepareDB();
        book = std::make_unique<NNewAddrBook>(testsupport::QuietBookServices(Services()));
    }
    void TearDown() override { book.reset(); }

    virtual NNewAddrBook::Services Services() {
        NNewAddrBook::Services services{*db, settings, clock, seams::DefaultStrings()};
        // The record pointer may be null, which is kept as an empty optional; a record that is
        // there is copied, so it can be read after the call.
        services.makeConnection = [this](const CServerInfo* record, const std::string& path, bool, DocumentPane*) {
            connections.push_back({record ? std::optional(*record) : std::nullopt, path});
        };
        services.reachability = [](const std::string& host, std::stop_token) { return host == "localhost" || host == "127.0.0.1"; };
        return services;
    }

    int GroupRow(std::int64_t sortIndex) { return *book->Groups().RowOf(*db->GetEntryFromTable(sortIndex)); }

    ABObjectID AddServer(const char* name, const char* address, std::int64_t protocol = 0) {
        const ABObjectID server = *db->InsertNewServer(*db->GetEntryFromTable(kGroupMyServers));
        SServerAttributes s = *db->Store().ReadServer(server);
        s.name = name;
        s.address = address;
        s.user = "me";
        s.protocol = protocol;
        db->Store().WriteServer(server, s);
        db->QuickSave();
        return server;
    }

    TempHome home;
    seams::FakeSettings settings;
    seams::ManualScheduler clock;
    std::unique_ptr<CAddressBookDB> db;
    std::unique_ptr<NNewAddrBook> book;
    std::vector<SConnection> connections;
};

}  // namespace abui
