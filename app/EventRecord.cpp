#include "app/EventRecord.h"

#include "core/ServerInfo.h"

void ApplyEventRecordDefaults(CServerInfo& record) {
    record.fire = 0;
    record.remember = false;
    // File names in UTF-8, as Linux servers keep them.
    record.unicode = kServerEncodingUTF8;
    record.percent = true;
    record.alive = false;
    record.keepsec = 0;
    record.listla = false;
    record.favorid = 0;
}
