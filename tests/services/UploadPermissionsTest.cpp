// The permission mask of a record as SITE UMASK's parameter.
#include <gtest/gtest.h>

#include "core/ServerInfo.h"
#include "services/UploadPermissions.h"

namespace {

TEST(UploadPermissions, TheMaskTravelsAsItsThreeOctalDigits) {
    const struct {
        std::uint16_t mask;
        const char* parameter;
    } cases[] = {{022, "022"}, {0, "000"}, {0777, "777"}, {0133, "133"},
                 // 755 typed as a number is no mask: only its nine bits count.
                 {755, "363"}};
    for (const auto& c : cases) EXPECT_EQ(UmaskParameter(c.mask), c.parameter) << c.mask;
}

TEST(UploadPermissions, OnlyARecordThatSetsPermissionsSendsItsMask) {
    CServerInfo record;
    record.permval = 027;
    EXPECT_FALSE(UploadUmaskOf(record).has_value());
    record.setperm = true;
    EXPECT_EQ(UploadUmaskOf(record), "027");
}

}  // namespace
