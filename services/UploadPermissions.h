// The permissions a record sets on what it uploads, as the servers are told:
// its mask (`permval`, where the permissions set are 0777 & ~mask) as the
// three octal digits of SITE UMASK, "022" for 755. A mask has nine bits;
// anything above them means nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class CServerInfo;

std::string UmaskParameter(std::uint16_t permissionMask);

// The SITE UMASK parameter of a record that sets permissions on uploads;
// none for a record that leaves them to the server.
std::optional<std::string> UploadUmaskOf(const CServerInfo& record);
