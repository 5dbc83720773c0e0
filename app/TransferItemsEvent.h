// 'TIms': another program hands over a base folder, server records and a list
// of items relative to that folder. The program reads and checks them and
// answers which items it accepted; the records are not queued.
#pragma once

#include <cstdint>
#include <vector>

#include "app/AppEvent.h"
#include "core/ServerInfo.h"

struct TransferItems {
    static constexpr std::int16_t kAccepted = 1;
    static constexpr std::int16_t kRefused = 2;
    // From this format version on a record has an eighth item, its name.
    static constexpr std::int32_t kNamedRecordsVersion = 210;
    static constexpr std::size_t kMaxTextBytes = 1024;

    std::int16_t result = kRefused;
    std::int32_t version = 0;
    std::string baseFolder;
    std::vector<CServerInfo> records;
    std::vector<std::int32_t> acceptedItems;
};

TransferItems ReadTransferItems(const appevent::Event& event);
// The reply: 'errn' with the result and, when any item was accepted, 'Crep'
// with their numbers.
appevent::Event ReplyToCN(const TransferItems& items);
