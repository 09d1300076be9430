#include "runtime/stats.hpp"

#include <gtest/gtest.h>

#include "foundation/diagnostics.hpp"
#include "graphics/graphics_hooks.hpp"

namespace {

// Nothing answers on the statistics server's port here: the upload reports that and says so.
TEST(Stats, UploadThatCannotConnectReportsFailure) {
    diagnostics::capture printed;
    EXPECT_FALSE(stats::upload("body", "upload-screenshot"));
    EXPECT_EQ(printed.take(), "STATS ERROR: Can't resolve stats upload\n");
}

TEST(Stats, ScreenshotsAreUploadedThroughTheRuntime) {
    EXPECT_EQ(get_graphics_hooks().upload_stats, &stats::upload);
}

}  // namespace
