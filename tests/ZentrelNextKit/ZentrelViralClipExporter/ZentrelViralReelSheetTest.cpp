// The reel sheet with the real exporter and encoder: its states, its receipt line and its file.

#include "ZentrelNextKit/ZentrelViralClipExporter/ZentrelViralReelSheet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Platform/Storage/StorageTestSupport.h"
#include "tests/ZentrelNextKit/ZentrelNextToolbar/SheetTreeSupport.h"

namespace zentrel {
namespace {

using namespace platform::ui;

TEST(ViralReelSheetTest, TheReceiptLineFormatsTheClipsNumbers) {
    struct Case {
        ViralClipExportReceipt receipt;
        const char* line;
    };
    // A KB is 1024 bytes here and the fraction is not cut off: 1500000 / 1024 = 1464.8 reads as
    // 1465, and 2.346 s reads as 2.35s. The second case pins the zeros, which still print with a
    // unit and two decimals.
    const Case cases[] = {
        {{.width = 1080,
          .height = 1920,
          .fps = 60,
          .fileSizeBytes = 1500000,
          .encodeSeconds = 2.346,
          .codecName = "HEVC"},
         "1080x1920 \u00B7 60 fps HEVC \u00B7 1465 KB (2.35s)"},
        {{.width = 1080,
          .height = 1920,
          .fps = 60,
          .fileSizeBytes = 0,
          .encodeSeconds = 0,
          .codecName = "HEVC"},
         "1080x1920 \u00B7 60 fps HEVC \u00B7 0 KB (0.00s)"},
    };
    for (const Case& c : cases) EXPECT_EQ(ZentrelViralReelSheet::receiptLine(c.receipt), c.line);
}

TEST(ViralReelSheetTest, ARenderDisablesTheButtonUntilItsClipIsReady) {
    ZentrelViralReelSheet sheet("WorkshopBay 3D", "1080\u00D71920 60fps Showcase", Color::mint());
    // A laid-out body shows the sheet's state at the moment of the call, so the test builds a new
    // tree after each change of state instead of looking again at this one.
    View idle = sheet_test::laidOut(sheet.body({}));
    EXPECT_TRUE(sheet_test::hasText(idle, "WorkshopBay 3D")) << "the app name is the title";
    EXPECT_TRUE(sheet_test::hasText(idle, "Render 9:16 Reel Now"));
    EXPECT_EQ(idle.find("reel.ready"), nullptr);

    sheet.exportNow();
    sheet.exportNow();  // a second press while it runs starts nothing
    View busy = sheet_test::laidOut(sheet.body({}));
    EXPECT_TRUE(sheet.isExporting());
    EXPECT_TRUE(busy.find("reel.render")->layout.disabled);
    EXPECT_TRUE(sheet_test::hasText(busy, "Rendering 60 fps HEVC..."));
    EXPECT_TRUE(animates(busy)) << "the spinner turns";

    // The end of the render is seen only while the main queue is drained. The limit is generous
    // because a real clip is encoded, and the fatal assertion stops the test before it reads a
    // receipt that is not there.
    ASSERT_TRUE(storage_test::drainUntil(
        platform::MainQueue::main(), [&] { return !sheet.isExporting(); }, std::chrono::seconds(120)));
    ASSERT_TRUE(sheet.receipt()) << sheet.errorText().value_or("");
    const auto& r = *sheet.receipt();
    View ready = sheet_test::laidOut(sheet.body({}));
    EXPECT_EQ(ready.find("reel.receipt")->text, ZentrelViralReelSheet::receiptLine(r));
    EXPECT_FALSE(ready.find("reel.render")->layout.disabled);
    EXPECT_NE(ready.find("reel.share"), nullptr);
    EXPECT_EQ(r.width, 1080);
    EXPECT_EQ(r.height, 1920);
    EXPECT_EQ(r.fps, 60);
    // file_size returns an unsigned type, so the cast keeps the comparison between signed values.
    EXPECT_EQ(r.fileSizeBytes, static_cast<std::int64_t>(std::filesystem::file_size(r.fileURL)));
    // Only the exit status counts, so the output is discarded. ffprobe must be on the PATH, or the
    // shell's own non-zero status fails the check.
    const std::string probe =
        "ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height "
        "-of csv=p=0 '" +
        r.fileURL.string() + "' > /dev/null";
    EXPECT_EQ(std::system(probe.c_str()), 0) << "ffprobe accepts the clip";
    // The checks since the receipt was found are non-fatal, so the clip is removed even when one
    // of them fails.
    std::filesystem::remove(r.fileURL);
}

}  // namespace
}  // namespace zentrel
