// Sheets, toasts, scroll views, wrapped text and links as plain view trees, without a window.

#include "Platform/UI/Presentation.h"

#include <gtest/gtest.h>

#include "Platform/Core/MainQueue.h"
#include "Platform/UI/Layout.h"
#include "Platform/UI/ShareService.h"
#include "tests/Platform/UI/FixedMeasurer.h"

namespace platform::ui {
namespace {

using testing::FixedMeasurer;

// Presses made here have the down phase, the one the fixture's screen listens for.
KeyPress key(std::string chars) {
    return KeyPress{std::move(chars), KeyPressPhase::down};
}

class SheetPresenterTest : public ::testing::Test {
  protected:
    // A screen whose key handler records what reaches it, under the requested sheets.
    View frame(const std::vector<SheetRequest>& requests, double now) {
        // The stack around the text owns the key handler, so a press reaches it only if the
        // presenter lets it through to the screen.
        View screen = zstack({text("screen").tag("screen")})
                          .onKeyPress({KeyPressPhase::down}, [this](const KeyPress& p) {
                              screenKeys += p.characters;
                              return KeyPressResult::handled;
                          });
        View tree = presenter.present(std::move(screen), requests, now);
        // The presenter only builds the tree. Frames, and the inert and disabled flags the tests
        // read, are there after this pass.
        layoutTree(tree, {0, 0, 960, 680}, measurer);
        return tree;
    }
    // The closures copy the id because they run after this call returns. Each sheet's content has
    // the same tag, so looking up "content" is only clear with one sheet in the tree.
    SheetRequest request(std::string id, std::vector<SheetDetent> detents = {SheetDetent::large}) {
        return {id, std::move(detents), [id] { return text("content of " + id).tag("content"); },
                [this, id] { dismissed.push_back(id); }};
    }

    // Keeps its state from one frame call to the next, which is how a test sees a sheet open,
    // change its detent or leave. Each test gets a new fixture and so starts without sheets.
    SheetPresenter presenter;
    FixedMeasurer measurer;
    std::string screenKeys;
    // A dismissal is only recorded. The sheet leaves when a later frame call no longer requests
    // it.
    std::vector<std::string> dismissed;
};

TEST_F(SheetPresenterTest, DetentsSizeTheSheetAndItSlidesInFromBelow) {
    // The first frame that requests the sheet starts its animation, so its top edge is still at
    // the window's bottom, y = 680.
    View first = frame({request("a", {SheetDetent::medium, SheetDetent::large})}, 10.0);
    EXPECT_NEAR(first.find("sheet.a")->children.front().layout.frame.y, 680, 0.5) << "starts off screen";
    View settled =
        frame({request("a", {SheetDetent::medium, SheetDetent::large})}, 10.0 + kSheetAnimationSeconds);
    const Rect medium = settled.find("sheet.a")->children.front().layout.frame;
    EXPECT_NEAR(medium.height, sheetHeight(SheetDetent::medium, 680), 0.5);
    EXPECT_NEAR(medium.maxY(), 680, 0.5);
    EXPECT_NEAR(medium.height, 680 * 0.52f, 1) << "about half the window";

    // The grabber moves it to the large detent.
    settled.find("sheet.grabber")->action();
    // The request is unchanged, so the larger size comes from the detent the presenter remembered
    // when the grabber's action ran.
    View large = frame({request("a", {SheetDetent::medium, SheetDetent::large})}, 11.0);
    EXPECT_NEAR(large.find("sheet.a")->children.front().layout.frame.height, 680 - 36, 0.5);
    EXPECT_EQ(large.find("sheet.a")->children.front().layout.frame.width, kSheetMaxWidth);
}

TEST_F(SheetPresenterTest, EscapeDismissesOnlyTheTopSheetAndNoKeyReachesTheScreen) {
    // The last request is the top sheet.
    View tree = frame({request("under"), request("top")}, 1.0);
    EXPECT_EQ(dispatchKeyPress(tree, key("\x1b")), KeyPressResult::handled);
    EXPECT_EQ(dismissed, std::vector<std::string>{"top"});
    // The press counts as handled although nothing acted on it. That result is what stops it from
    // travelling further.
    EXPECT_EQ(dispatchKeyPress(tree, key("1")), KeyPressResult::handled);
    EXPECT_EQ(screenKeys, "") << "a modal sheet keeps shortcuts from the screen under it";

    // Without requests the same key gets through, which shows that the sheets held it back before.
    View bare = frame({}, 5.0);
    dispatchKeyPress(bare, key("1"));
    EXPECT_EQ(screenKeys, "1");
}

TEST_F(SheetPresenterTest, ADismissedSheetSlidesAwayWithoutTakingInput) {
    // The returned tree is not needed, but the call is: a sheet has to be presented before it can
    // leave.
    frame({request("a")}, 1.0);
    View leaving = frame({}, 2.0 + kSheetAnimationSeconds / 2);
    ASSERT_NE(leaving.find("sheet.a"), nullptr) << "still drawn while it leaves";
    EXPECT_TRUE(leaving.find("content")->layout.inert);
    EXPECT_FALSE(leaving.find("content")->layout.disabled) << "drawn as it was";
    // The sheet is already on its way out, so escape must not report a second dismissal.
    dispatchKeyPress(leaving, key("\x1b"));
    EXPECT_TRUE(dismissed.empty());
    EXPECT_TRUE(presenter.animating(2.0 + kSheetAnimationSeconds / 2));
    // One and a half animation lengths after the previous frame, so a sheet that began to leave
    // there has finished.
    View gone = frame({}, 2.0 + kSheetAnimationSeconds * 2);
    EXPECT_EQ(gone.find("sheet.a"), nullptr);
    EXPECT_FALSE(presenter.animating(3.0));
}

TEST_F(SheetPresenterTest, NavigationTitleAndToolbarPlaces) {
    View tree = navigationStack("Title",
                                {{"Cancel", ToolbarPlacement::cancellationAction, [] {}},
                                 {"Done", ToolbarPlacement::confirmationAction, [] {}}},
                                text("body"));
    layoutTree(tree, {0, 0, 600, 400}, measurer);
    const Rect cancel = tree.find("toolbar.Cancel")->layout.frame;
    const Rect done = tree.find("toolbar.Done")->layout.frame;
    const Rect title = tree.find("navigationTitle")->layout.content;
    EXPECT_LT(cancel.maxX(), title.x);
    EXPECT_GT(done.x, title.maxX());
    // 300 is the middle of the window, not of the space between the two buttons, whose labels
    // differ in length.
    EXPECT_NEAR(title.x + title.width / 2, 300, 0.5) << "the title is centred";
    EXPECT_NEAR(done.maxX(), 600 - 14, 0.5);
}

TEST(ToastStateTest, ALaterToastTakesOverAndEachStaysItsTime) {
    // Two toasts 1 s apart through the main queue's timers, as the screens flash them.
    ToastState toast;
    MainQueue queue;
    // Taken before the timers are posted. drain is given later times counted from here, so the
    // test does not wait for real seconds.
    const auto t0 = MainQueue::Clock::now();
    auto flash = [&](std::string m, double at) {
        toast.show(m, at);
        // Both toasts are posted at nearly the same real moment, so the delay includes at: the
        // timers fall due after 2.2 and 3.2 seconds.
        queue.postAfter(2.2 + at, [&toast, m, at] { toast.clearIf(m, at + 2.2); });
    };
    flash("first", 0);
    EXPECT_NEAR(toast.visible(0.1)->opacity, easeInOut(0.5f), 1e-5) << "fades in over 0.2 s";
    flash("second", 1);
    EXPECT_EQ(toast.text(), "second");
    queue.drain(t0 + std::chrono::milliseconds(2300));  // the first timer: finds another message
    EXPECT_EQ(toast.text(), "second");
    queue.drain(t0 + std::chrono::milliseconds(3300));
    // The second timer finds its own message and clears it. text() is empty at once, while
    // visible() still returns the toast until its fade-out is over.
    EXPECT_FALSE(toast.text());
    auto fading = toast.visible(3.2 + kToastFadeOutSeconds / 2);
    ASSERT_TRUE(fading);
    EXPECT_EQ(fading->message, "second");
    EXPECT_NEAR(fading->opacity, 0.5f, 1e-5);
    EXPECT_FALSE(toast.visible(3.2 + kToastFadeOutSeconds));
}

TEST(ScrollViewTest, ScrollsWithinItsContentAndClipsHitTests) {
    FixedMeasurer m;
    auto state = std::make_shared<ScrollState>();
    std::vector<View> rows;
    for (int i = 0; i < 20; ++i)
        rows.push_back(button([] {}, text("row").frame(100, 30)).tag("row" + std::to_string(i)));
    // Twenty rows of 30 make 600 points of content in a view 120 high, so the offset can go up to
    // 480. The test and the view share the state object.
    View tree = zstack({scrollView(vstack(std::move(rows), 0), state).frame(100, 120)});
    layoutTree(tree, {0, 0, 100, 120}, m);
    EXPECT_EQ(state->contentHeight, 600);
    EXPECT_EQ(state->maxOffset(), 480);
    EXPECT_EQ(hitTest(tree, {50, 15}), tree.find("row0"));

    EXPECT_TRUE(scrollAt(tree, {50, 60}, 1000));
    EXPECT_EQ(state->offset, 480) << "clamped to the end";
    // Another layout brings the rows' frames up to the new offset. The last row begins at 570 in
    // the content and so at 570 - 480 = 90 on screen, which puts y = 115 inside it.
    layoutTree(tree, {0, 0, 100, 120}, m);
    EXPECT_EQ(hitTest(tree, {50, 115}), tree.find("row19"));
    EXPECT_FALSE(scrollAt(tree, {50, 500}, 10)) << "no scroll view there";
    state->scrollBy(-5000);
    EXPECT_EQ(state->offset, 0);
}

TEST(WrappedTextTest, BreaksAtSpacesThenInsideLongWordsUpToTheLineLimit) {
    FixedMeasurer m;  // 6 points a character at size 10 (widths get a hair over: 43 holds 7)
    const Font f = Font::system(10);
    // "aaa bbb" is 42 points and fits in 43, but adding " ccc" would make 66. The space at the
    // break is dropped.
    EXPECT_EQ(wrapToWidth("aaa bbb ccc", 43, 3, f, m), (std::vector<std::string>{"aaa bbb", "ccc"}));
    // There is no space to break at, so the word is cut every five characters, which is what 30
    // points hold.
    EXPECT_EQ(wrapToWidth("ZT3D-ABCDEFGHIJ", 30, 3, f, m),
              (std::vector<std::string>{"ZT3D-", "ABCDE", "FGHIJ"}));
    // "one two" needs 42 points, so the first line holds one word. The second is the last allowed,
    // and its ellipsis stands for the remaining words.
    auto cut = wrapToWidth("one two three four five six", 30, 2, f, m);
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0], "one");
    EXPECT_TRUE(cut[1].ends_with(kEllipsis));

    // The same break through a full layout: the lines are joined by a newline, and two lines of 12
    // make the height 24.
    View v = text("aaa bbb ccc").font(f).lineLimit(3);
    View tree = zstack({std::move(v).frame(Frame{.width = 43})});
    layoutTree(tree, {0, 0, 43, 100}, m);
    EXPECT_EQ(tree.children[0].layout.displayText, "aaa bbb\nccc");
    EXPECT_EQ(tree.children[0].layout.content.height, 24);
}

TEST(DisabledTest, DisabledControlsTakeNoPointer) {
    FixedMeasurer m;
    View tree = zstack({std::move(button([] {}, text("Load").frame(80, 30)).tag("load")).disabled(true)});
    layoutTree(tree, {0, 0, 80, 30}, m);
    EXPECT_TRUE(tree.find("load")->layout.disabled);
    // The point is the middle of the button, so only the disabled state can keep it from being
    // found.
    EXPECT_EQ(hitTest(tree, {40, 15}), nullptr);
}

TEST(LinkTest, OnlyAddressesThatParseBecomeLinks) {
    struct Case {
        const char* url;
        bool ok;
    };
    for (const Case& c :
         {Case{"https://zentrel.example/app/ferry", true}, Case{"zentrel-3d://blueprint?code=X", true},
          Case{"https://apps.apple.com/app/id6502114301", true}, Case{"", false}, Case{"not a url", false},
          Case{"https://", false}, Case{"https://host/with space", false}, Case{"://host", false},
          Case{"1http://host", false}}) {
        EXPECT_EQ(ShareService::isOpenableURL(c.url), c.ok) << c.url;
        // link returns a button only for an address that isOpenableURL accepts, so both checks
        // have to agree for each case.
        EXPECT_EQ(link(text("Open"), c.url).kind() == ViewKind::button, c.ok) << c.url;
    }
}

// A backend that records what reached the desktop.
struct RecordingBackend final : ShareBackend {
    std::vector<std::string> clipboard, opened;
    // Both calls succeed, so a failure seen while this backend is set comes from ShareService
    // itself.
    Expected<void> setClipboardText(const std::string& t) override {
        clipboard.push_back(t);
        return {};
    }
    Expected<void> openURL(const std::string& u) override {
        opened.push_back(u);
        return {};
    }
};

TEST(ShareServiceTest, SharesThroughTheBackendWithAToastAndFailsWithoutOne) {
    // The backend is static state that outlasts a test, so it is cleared first to get the case
    // without one.
    ShareService::setBackend(nullptr);
    EXPECT_FALSE(ShareService::shareText("code"));
    RecordingBackend backend;
    ShareService::setBackend(&backend);
    // The second argument only names the item in the toast. The clipboard gets the first.
    ASSERT_TRUE(ShareService::shareText("ZT3D-1", "My Bay"));
    EXPECT_EQ(backend.clipboard, std::vector<std::string>{"ZT3D-1"});
    EXPECT_EQ(ShareService::toasts().text(), "Copied My Bay to Clipboard");
    // The address is refused before the backend is asked, so nothing is recorded as opened.
    EXPECT_FALSE(ShareService::openURL("no address"));
    EXPECT_TRUE(backend.opened.empty());
    EXPECT_FALSE(ShareService::shareFile("/no/such/file"));
    // The backend is a local object, so the service must let go of it before it is destroyed.
    ShareService::setBackend(nullptr);
}

}  // namespace
}  // namespace platform::ui
