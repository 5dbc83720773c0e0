// What the application delegate works with, for its tests: documents with
// one local fake pane each, a transfer queue that records what it is handed
// and asked, and stores that record their saves.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "FakePane.h"
#include "app/DocumentHost.h"
#include "app/NDocument.h"
#include "app/NMain.h"
#include "app/ShellQueue.h"
#include "app/ShellStores.h"
#include "core/ServerInfo.h"
#include "seams/TransferQueue.h"

// A connection a document was asked for.
struct ConnectionRequest {
    DocumentPane* pane = nullptr;
    CServerInfo record;
    int type = 0;
};

// Documents with one local fake pane each; the newest is in front. Each
// document's connection requests are kept. With `connectTurnsRemote` a pane
// asked to connect becomes a remote pane at once, as the real pane does when
// its connection starts.
class FakeHost final : public DocumentHost {
public:
    explicit FakeHost(NDocument::Environment environment) : fEnvironment(environment) {}

    NDocument* OpenDocument() override {
        if (refuseNewDocuments) return nullptr;
        auto pane = std::make_unique<FakePane>();
        auto document = std::make_unique<NDocument>(fEnvironment, gDropletNow, gMain ? gMain->WhatsMyNumber() : 0);
        NDocument* made = document.get();
        QObject::connect(made, &NDocument::connectionRequested,
                         [this, made](DocumentPane* asked, const CServerInfo& record, int type,
                                      const std::function<void()>& ifNotAFolder) {
                             requests[made] = ConnectionRequest{asked, record, type};
                             if (auto* fake = dynamic_cast<FakePane*>(asked); fake && connectTurnsRemote)
                                 fake->type = FakePane::kRemote;
                             // No window asks the server here: a path that may
                             // name a file is taken for one.
                             if (ifNotAFolder) ifNotAFolder();
                         });
        document->SetLeftBrowser(pane.get());
        document->SetPaneStrips({pane.get()}, {});
        panes.push_front(std::move(pane));
        documents.push_front(std::move(document));
        return documents.front().get();
    }
    std::vector<NDocument*> Documents() const override {
        std::vector<NDocument*> list;
        for (const auto& d : documents) list.push_back(d.get());
        return list;
    }
    void CloseAll() override {
        documents.clear();
        panes.clear();
        requests.clear();
    }
    // No window can open (OpenDocument answers null).
    bool refuseNewDocuments = false;
    // The last connection `document` was asked for, or none.
    const ConnectionRequest* LastConnectionRequest(NDocument* document) const {
        const auto found = requests.find(document);
        return found == requests.end() ? nullptr : &found->second;
    }
    FakePane& PaneOf(std::size_t index) { return *panes[index]; }

    bool connectTurnsRemote = false;
    std::deque<std::unique_ptr<NDocument>> documents;
    std::deque<std::unique_ptr<FakePane>> panes;
    std::map<NDocument*, ConnectionRequest> requests;

private:
    NDocument::Environment fEnvironment;
};

class FakeShellQueue final : public ShellQueue, public seams::TransferQueue {
public:
    int state = 1;  // idle
    std::vector<seams::SheetRequest> asked;
    seams::SheetContinuation then;
    std::vector<seams::TransferHandOver> handed;
    int statesSaved = 0;

    int MainState() const override { return state; }
    void AskOverWindow(const seams::SheetRequest& request, seams::SheetContinuation next) override {
        asked.push_back(request);
        then = std::move(next);
    }
    seams::TransferQueue& HandOver() override { return *this; }
    void SaveState() override { ++statesSaved; }
    // The user's answer to the last question.
    void Answer(int code) { std::exchange(then, {})(seams::SheetAnswer{code, {}, {}, false, {}}); }

    bool handOver(const seams::TransferHandOver& transfer) override {
        handed.push_back(transfer);
        return true;
    }
    void cancelWaiting() override {}
    void setStandingOverwriteAnswer(int) override {}
};

class FakeShellStores final : public ShellStores {
public:
    int openState = 0;
    int shown = 0;
    bool saves = true;
    int savedAtQuit = 0;
    int savedAtEnd = 0;
    int savedWithoutAsking = 0;

    int AddressBookOpenState() const override { return openState; }
    void ShowAddressBook() override { ++shown; }
    bool SaveAtQuit() override {
        ++savedAtQuit;
        return saves;
    }
    void SaveAtEnd() override { ++savedAtEnd; }
    void SaveWithoutAsking() override { ++savedWithoutAsking; }
};
