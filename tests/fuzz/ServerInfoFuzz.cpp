// Feeds arbitrary bytes to the connection record's binary reader. The reader
// must stay inside its input; whatever it reads must write back to a record
// that reads back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/ServerInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxBinaryRecordLength) return 0;  // the length of a stored record fits 16 bits
    CServerInfo record;
    // Damaged input still leaves a record to write back.
    (void)record.ReadBinaryDescription(reinterpret_cast<const char*>(data), static_cast<unsigned>(size));

    plat::Data written;
    unsigned short length = 0;
    if (!record.BinaryDescription(written, length)) return 0;  // account too long to scramble
    const CServerInfo again(reinterpret_cast<const char*>(written.data()), length);
    plat::Data rewritten;
    if (!again.BinaryDescription(rewritten, length) || rewritten != written) std::abort();
    return 0;
}
