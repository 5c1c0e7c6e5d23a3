// The shared catalog refreshing from a real HTTPS server on loopback. The process's HTTP client
// trusts the test's CA through $ZENTREL_HTTPS_CA_FILE, set before its first use.
#include "ZentrelNextKit/ZentrelLiveOpsAndPortals/ZentrelLiveOpsCatalog.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Core/MainQueue.h"
#include "Platform/Net/HttpsTestServer.h"

namespace zentrel {
namespace {

// The extra and note members aren't part of the catalog and must be ignored. drop_b stands before
// drop_a so that sorting by id would show.
constexpr const char* kTwoDrops = R"({"schemaVersion":2,"seasonTitle":"Spring Garage Refresh","extra":[1,2],
 "drops":[{"id":"drop_b","title":"Bay Lights","subtitle":"Strip set","badge":"NEW","presetKey":"bay_lights",
           "priceLabel":"Free","note":"ignored"},
          {"id":"drop_a","title":"Epoxy Floor","subtitle":"Grey flake","badge":"HOT","presetKey":"epoxy",
           "priceLabel":"Included in Studio Pass"}]})";

const std::vector<LiveOpsFeaturedDrop> kTwoDropsParsed{
    {"drop_b", "Bay Lights", "Strip set", "NEW", "bay_lights", "Free"},
    {"drop_a", "Epoxy Floor", "Grey flake", "HOT", "epoxy", "Included in Studio Pass"},
};

// One set of certificates and servers for the process. Both servers are given the same directory
// and differ in their certificate: the client trusts the first one's CA and not the stranger's.
struct Fixture {
    std::filesystem::path dir;
    testsupport::TestCertificates trusted, stranger;
    std::unique_ptr<testsupport::HttpsTestServer> server, strangerServer;

    static Fixture& get() {
        // Built on first use and kept through a pointer that is never deleted, so the servers stay
        // up until the process ends.
        static Fixture* f = [] {
            auto* f = new Fixture;
            // The process id keeps test processes that run at the same time out of each other's
            // directory.
            f->dir =
                std::filesystem::temp_directory_path() / ("vantor-catalog-" + std::to_string(::getpid()));
            // The certificates come first: the environment variable needs the path of the trusted
            // CA file, and the servers need a certificate to start with.
            f->trusted = *testsupport::TestCertificates::make(f->dir, "trusted");
            f->stranger = *testsupport::TestCertificates::make(f->dir, "stranger");
            ::setenv("ZENTREL_HTTPS_CA_FILE", f->trusted.caPem.c_str(), 1);
            f->server = testsupport::HttpsTestServer::start(f->trusted, f->dir);
            f->strangerServer = testsupport::HttpsTestServer::start(f->stranger, f->dir);
            return f;
        }();
        return *f;
    }

    std::string serve(const std::string& name, const std::string& body) const {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a request can ask for it. An existing file of that name is
        // overwritten.
        std::ofstream(dir / name) << body;
        return server->url("/" + name);
    }
};

class ZentrelLiveOpsCatalogNetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp makes the framework skip the test body, which would otherwise
        // use a null server.
        ASSERT_TRUE(fixture.server && fixture.strangerServer) << "the loopback HTTPS servers did not start";
        token = catalog.subscribe([this](std::string_view p) { notified.emplace_back(p); });
    }
    // The subscriber captures this, and the shared catalog outlives the test object, so it must
    // not keep the callback.
    void TearDown() override { catalog.unsubscribe(token); }
    static void TearDownTestSuite() { std::filesystem::remove_all(Fixture::get().dir); }

    // Refreshes and drains the main queue until the refresh has ended; its duration in seconds.
    double refresh(const std::string& url) {
        bool done = false;
        const auto start = std::chrono::steady_clock::now();
        catalog.refreshFromCloudflare(url, [&] { done = true; });
        // The completion arrives through the queue drained here, so the loop has to keep draining.
        // The 20-second cap turns a completion that never comes into a failure, not a hang.
        while (!done && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
            platform::MainQueue::main().drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_TRUE(done) << url;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    Fixture& fixture = Fixture::get();
    // Shared by all tests in the process, so one test's title and drops are what the next one
    // starts with; tests that expect no change therefore compare with values they read first.
    ZentrelLiveOpsCatalog& catalog = ZentrelLiveOpsCatalog::shared();
    platform::Observable::Token token = 0;
    std::vector<std::string> notified;
};

// First in the file: the shared catalog is still as the process started it.
TEST_F(ZentrelLiveOpsCatalogNetTest, StartsBuiltInAndAValidPayloadReplacesEverything) {
    EXPECT_EQ(catalog.seasonTitle(), "Winter Studio Collection");
    ASSERT_EQ(catalog.drops().size(), 3u);
    EXPECT_EQ(catalog.drops(), ZentrelLiveOpsCatalog::builtInDrops());
    EXPECT_EQ(catalog.drops()[0].id, "drop_nordic_oak");
    EXPECT_EQ(catalog.drops()[2],
              (LiveOpsFeaturedDrop{"drop_festival_cyan", "Electric Horizon Lighting Cue",
                                   "Synchronized concert beam & volumetric haze rig", "TRENDING",
                                   "electric_horizon", "Free Seasonal Drop"}));

    refresh(fixture.serve("two.json", kTwoDrops));
    EXPECT_EQ(catalog.seasonTitle(), "Spring Garage Refresh");
    EXPECT_EQ(catalog.drops(), kTwoDropsParsed) << "in the document's order, not sorted";
    EXPECT_EQ(notified, (std::vector<std::string>{"seasonTitle", "drops"}));
}

TEST_F(ZentrelLiveOpsCatalogNetTest, AnyFailedRefreshChangesNothing) {
    std::string valid = kTwoDrops;
    // Changes one spot in a copy of the valid document. The text in from must occur there:
    // otherwise find gives npos and replace throws.
    const auto swap = [&](const std::string& from, const std::string& to) {
        std::string s = valid;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    struct Row {
        const char* name;
        std::string url;
    };
    const Row rows[] = {
        {"empty drop list",
         fixture.serve("empty.json", R"({"schemaVersion":1,"seasonTitle":"Nothing","drops":[]})")},
        {"404", fixture.server->url("/missing.json")},
        {"500", fixture.server->url("/status/500")},
        {"200 without the document", fixture.server->url("/status/200")},
        {"body that is not JSON", fixture.serve("html.json", "<html><body>Maintenance</body></html>")},
        {"a drop without priceLabel", fixture.serve("noprice.json", swap(R"("priceLabel":"Free",)", ""))},
        {"a null member", fixture.serve("null.json", swap(R"("Bay Lights")", "null"))},
        {"a number where a string belongs", fixture.serve("number.json", swap(R"("Bay Lights")", "7"))},
        {"schemaVersion as text",
         fixture.serve("versiontext.json", swap(R"("schemaVersion":2)", R"("schemaVersion":"2")"))},
        {"no seasonTitle",
         fixture.serve("notitle.json", swap(R"("seasonTitle":"Spring Garage Refresh",)", ""))},
        {"drops not an array",
         fixture.serve("dropsobject.json", R"({"schemaVersion":1,"seasonTitle":"X","drops":{}})")},
        {"certificate the client does not trust", fixture.strangerServer->url("/two.json")},
        {"oversized body", fixture.server->url("/big")},
        {"plain http", "http://127.0.0.1:" + std::to_string(fixture.server->port()) + "/two.json"},
    };
    fixture.serve("two.json", kTwoDrops);  // what the untrusted server would have answered
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string title = catalog.seasonTitle();
        const auto drops = catalog.drops();
        // The rows share one subscriber, so notices from an earlier row must not count here.
        notified.clear();
        refresh(row.url);
        EXPECT_EQ(catalog.seasonTitle(), title);
        EXPECT_EQ(catalog.drops(), drops);
        EXPECT_TRUE(notified.empty());
    }
}

TEST_F(ZentrelLiveOpsCatalogNetTest, AnUncheckedSchemaVersionIsAccepted) {
    std::string doc = kTwoDrops;
    // 17 is the length of "schemaVersion":2 with its quotes, and 21 below is that of the title;
    // each must be changed along with the text it measures.
    doc.replace(doc.find("\"schemaVersion\":2"), 17, "\"schemaVersion\":99");
    // The new title is what proves this refresh was applied, as the drops equal those of other
    // tests.
    doc.replace(doc.find("Spring Garage Refresh"), 21, "Version Ninety-Nine");
    refresh(fixture.serve("v99.json", doc));
    EXPECT_EQ(catalog.seasonTitle(), "Version Ninety-Nine");
    EXPECT_EQ(catalog.drops(), kTwoDropsParsed);
}

TEST_F(ZentrelLiveOpsCatalogNetTest, AServerThatNeverAnswersIsGivenUpAfterFourSeconds) {
    const std::string title = catalog.seasonTitle();
    const auto drops = catalog.drops();
    const double seconds = refresh(fixture.server->url("/stall"));
    // The lower bound shows that the full wait took place. The upper one is below the 20-second
    // cap in refresh, so running into the cap can't pass.
    EXPECT_GE(seconds, 4.0);
    EXPECT_LT(seconds, 12.0);
    EXPECT_EQ(catalog.seasonTitle(), title);
    EXPECT_EQ(catalog.drops(), drops);
    EXPECT_TRUE(notified.empty());
}

TEST_F(ZentrelLiveOpsCatalogNetTest, TheLaterFinisherWins) {
    std::string first = kTwoDrops, second = kTwoDrops;
    first.replace(first.find("Spring Garage Refresh"), 21, "Started First");
    second.replace(second.find("Spring Garage Refresh"), 21, "Started Second");
    fixture.serve("first.json", first);
    fixture.serve("second.json", second);

    std::vector<std::string> titlesSeen;
    bool slowDone = false;
    // The slow request starts first, and the second one is meant to finish while it is still
    // pending. Its callback writes to locals, so the test has to stay until it has run.
    catalog.refreshFromCloudflare(fixture.server->url("/slow?seconds=1.0&file=first.json"), [&] {
        slowDone = true;
        titlesSeen.push_back(catalog.seasonTitle());
    });
    refresh(fixture.server->url("/second.json"));
    titlesSeen.push_back(catalog.seasonTitle());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!slowDone && std::chrono::steady_clock::now() < deadline) {
        platform::MainQueue::main().drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The callback reads the title itself, so "Started First" in second place shows that the
    // catalog is updated before completion is reported, and that start order doesn't matter.
    EXPECT_EQ(titlesSeen, (std::vector<std::string>{"Started Second", "Started First"}));
    EXPECT_EQ(catalog.seasonTitle(), "Started First");
}

}  // namespace
}  // namespace zentrel
