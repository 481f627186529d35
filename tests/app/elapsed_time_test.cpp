/*
 * Checks the elapsed-time label for starts and ends spread across a day, written with
 * SecondsOfDay.
 */
#include "app/elapsed_time.h"

#include <gtest/gtest.h>

namespace {

TEST(ElapsedTimeTest, LabelAcrossTheDay) {
    struct Case {
        const char* what;
        int start, now;
        const char* label;
    };
    const int midnight = 24 * 3600;
    const Case cases[] = {
        {"just started", SecondsOfDay(9, 30, 0), SecondsOfDay(9, 30, 0), "已用时间: 00:00:00"},
        {"every field", SecondsOfDay(10, 0, 0), SecondsOfDay(11, 1, 1), "已用时间: 01:01:01"},
        {"minutes carry into hours", SecondsOfDay(0, 0, 0), SecondsOfDay(2, 59, 59),
         "已用时间: 02:59:59"},
        {"past midnight", SecondsOfDay(23, 59, 50), SecondsOfDay(0, 0, 15), "已用时间: 00:00:25"},
        {"hours past midnight", SecondsOfDay(22, 0, 0), SecondsOfDay(3, 30, 0),
         "已用时间: 05:30:00"},
        {"largest value", SecondsOfDay(12, 0, 0), SecondsOfDay(11, 59, 59), "已用时间: 23:59:59"},
        {"from midnight to the last second", 0, midnight - 1, "已用时间: 23:59:59"},
    };
    // A now earlier than start is expected to count across midnight: 23:59:50 to 00:00:15 gives 10
    // + 15 = 25 seconds, and 12:00:00 to 11:59:59 gives 86399 seconds, the label 23:59:59.
    for (const Case& c : cases)
        EXPECT_EQ(ElapsedLabel(ElapsedSeconds(c.start, c.now)), c.label) << c.what;
}

}  // namespace
