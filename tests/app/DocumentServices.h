// What a document window needs from the program, for tests: a queue that
// keeps what it is handed, the busy marks, the recent connections, the
// queue window's reveals and the address book's toolbar servers.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/NDocument.h"
#include "browser/NFileBrowser.h"
#include "core/ServerInfo.h"
#include "seams/FakeTransferQueue.h"

namespace apptest {

struct DocumentServices {
    // `realQueue`: the program's queue instead of the recording one.
    NDocument::Environment Environment(plat::UserDefaults& store, seams::Scheduler& clock,
                                       seams::ClientFactory& engines, seams::TransferQueue* realQueue = nullptr) {
        return NDocument::Environment{
            store,
            clock,
            engines,
            realQueue ? *realQueue : queue,
            [this](bool running) { busyMarks.push_back(running); },
            [this](const CServerInfo& record) { recent.push_back(record.addr.str()); },
            [this](const CServerInfo& record) { remembered.push_back(record.user.str()); },
            [this](const CServerInfo& record) { proxyMethods.push_back(record.fire); },
            [this] { ++queueShown; },
            [this](const std::string& identifier) -> std::optional<CServerInfo> {
                const auto found = servers.find(identifier);
                if (found == servers.end()) return std::nullopt;
                return found->second;
            },
            transcripts};
    }

    seams::FakeTransferQueue queue;
    browser::STranscriptSetup transcripts;
    std::vector<bool> busyMarks;
    std::vector<std::string> recent;
    std::vector<std::string> remembered;
    std::vector<std::uint16_t> proxyMethods;
    int queueShown = 0;
    std::map<std::string, CServerInfo> servers;
};

}  // namespace apptest
