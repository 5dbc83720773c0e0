// The settings a connection record made from an event (a URL, a widget
// upload) starts with: no proxy, not remembered, "%" escapes decoded, no
// keep-alive, the usual listing command.
#pragma once

class CServerInfo;

void ApplyEventRecordDefaults(CServerInfo& record);
