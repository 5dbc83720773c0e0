// The protocols that have engines of their own, registered with the program's
// client factory at start; every other code gets plain FTP.
#pragma once

class EngineClientFactory;

void RegisterProtocolEngines(EngineClientFactory& factory);
