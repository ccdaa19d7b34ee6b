// Version texts compared field by field.
#include <gtest/gtest.h>

#include "account/OndixAccount.h"

TEST(CompareVersions, FieldByFieldWithMissingFieldsAsZero) {
    struct Case {
        const char* a;
        const char* b;
        int result;
    };
    // Each field counts as a number, so 1.10 beats 1.9. Reading stops at a field that is no
    // number: 1.x.3.4 equals 1.0.0.0. Read as signed, 4294967295 would lose to 1.
    for (const Case& c : {Case{"1.2.3.4", "1.2.3.4", 0}, Case{"1.2.3.4", "1.2.3.5", -1}, Case{"1.10.0.0", "1.9.9.9", 1},
                          Case{"2", "1.99.99.99", 1}, Case{"1.2", "1.2.0.0", 0}, Case{"", "0.0.0.0", 0},
                          Case{"", "0.0.0.1", -1}, Case{"1.x.3.4", "1.0.0.0", 0}, Case{"65535.0.0.0", "65534.9.9.9", 1},
                          Case{"4294967295.0.0.0", "1.0.0.0", 1}})
        EXPECT_EQ(CompareVersions(c.a, c.b), c.result) << c.a << " vs " << c.b;
}
