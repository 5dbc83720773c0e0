// Operations of ZIziClient that later work fills in. Until then each one
// reports "not built yet" through FtpInitErr and fails, so a command that
// reaches one ends with an error instead of a false success.
#include "engine/FtpClient.h"

bool ZIziClient::RetriveSegment() { return NotBuiltYet(); }

bool ZIziClient::SiteToSite() { return NotBuiltYet(); }
bool ZIziClient::STSGetFiles(bool) { return NotBuiltYet(); }
