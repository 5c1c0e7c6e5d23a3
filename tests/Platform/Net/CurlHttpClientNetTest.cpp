// The libcurl client against a real HTTPS server on loopback.
#include "Platform/Net/Http/CurlHttpClient.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "Platform/Net/HttpsTestServer.h"

namespace {

using platform::CurlHttpClient;
using platform::Expected;
using platform::HttpResponse;
using platform::MainQueue;

// One CA the clients trust, one they do not, and a server for each, shared by the whole file.
struct Servers {
    // Holds both sets of certificates and keys and the served hello.json. The process id in its
    // name keeps test processes that run side by side out of each other's files.
    std::filesystem::path dir;
    testsupport::TestCertificates trusted, stranger;
    std::unique_ptr<testsupport::HttpsTestServer> server, strangerServer;

    // The initialiser runs once, on the first call, so all tests share the same two server
    // processes and the six openssl runs behind them are paid for once.
    static Servers& get() {
        static Servers* s = [] {
            auto* s = new Servers;
            s->dir = std::filesystem::temp_directory_path() / ("vantor-http-" + std::to_string(::getpid()));
            s->trusted = *testsupport::TestCertificates::make(s->dir, "trusted");
            s->stranger = *testsupport::TestCertificates::make(s->dir, "stranger");
            std::ofstream(s->dir / "hello.json") << R"({"hello":"world"})";
            // start() gives null when a server does not come up; the null is kept here and
            // reported by SetUp.
            s->server = testsupport::HttpsTestServer::start(s->trusted, s->dir);
            // Both servers serve the same directory, so a fetch of hello.json from one or the
            // other differs only in who signed the certificate.
            s->strangerServer = testsupport::HttpsTestServer::start(s->stranger, s->dir);
            return s;
        }();
        return *s;
    }
};

class CurlHttpClientNetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, where url() would otherwise
        // be called on a null server.
        ASSERT_TRUE(servers.server && servers.strangerServer) << "the loopback HTTPS servers did not start";
    }
    // Runs once after the last test of the suite, not after each, because the tests share the
    // directory.
    static void TearDownTestSuite() { std::filesystem::remove_all(Servers::get().dir); }

    // Drains the queue until `done` or 15 s have passed.
    bool drainUntil(const std::function<bool()>& done) {
        // The condition is tested before the deadline and before each drain, so one that already
        // holds returns true without running anything from the queue.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            queue.drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // Turns the asynchronous get() into a blocking call by draining the queue on this thread until
    // the answer is in. The task is held in a local because dropping it would cancel the request;
    // being declared after the result, it is also destroyed first, while the variable its callback
    // writes to still exists.
    Expected<HttpResponse> fetch(CurlHttpClient& client, const std::string& url, double timeoutSec = 10) {
        // Two layers: the optional says whether the callback has run, the Expected inside it
        // whether the request succeeded.
        std::optional<Expected<HttpResponse>> got;
        auto task = client.get({.url = url, .timeoutSec = timeoutSec}, [&](auto r) { got = std::move(r); });
        EXPECT_TRUE(drainUntil([&] { return got.has_value(); })) << url;
        // A wait that ran out becomes an ordinary error, so callers never read an empty optional.
        return got.value_or(platform::fail("no delivery"));
    }

    // The order of these members matters: the client's initialiser reads the CA path from servers
    // and takes the queue, and in reverse order the client is destroyed before the queue it
    // delivers to.
    Servers& servers = Servers::get();
    MainQueue queue;
    CurlHttpClient client{queue, {.caFile = servers.trusted.caPem.string()}};
};

TEST_F(CurlHttpClientNetTest, AnswersArriveOnTheQueueWithTheirStatus) {
    std::optional<Expected<HttpResponse>> got;
    std::thread::id ranOn;
    auto task = client.get({.url = servers.server->url("/hello.json")}, [&](auto r) {
        got = std::move(r);
        ranOn = std::this_thread::get_id();
    });
    // Nothing is delivered behind the queue's back, however long the transfer has been done.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(got.has_value());
    ASSERT_TRUE(drainUntil([&] { return got.has_value(); }));
    // The callback ran inside drain() on the test's own thread, not on a thread of the client.
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    ASSERT_TRUE(got->has_value()) << got->error().message;
    // The first star opens the optional, the second the Expected.
    EXPECT_EQ(**got, (HttpResponse{200, R"({"hello":"world"})"}));
    EXPECT_TRUE(task.finished());

    // An HTTP error status is still an answer: 404 and 500 arrive as values, and only a failed
    // transfer is an error.
    const auto missing = fetch(client, servers.server->url("/absent.json"));
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->statusCode, 404);
    const auto failing = fetch(client, servers.server->url("/status/500"));
    ASSERT_TRUE(failing.has_value());
    EXPECT_EQ(failing->statusCode, 500);
}

TEST_F(CurlHttpClientNetTest, TransportFailuresAreErrors) {
    CurlHttpClient systemRootsOnly{queue, {}};
    CurlHttpClient trustsTheStranger{queue, {.caFile = servers.stranger.caPem.string()}};
    // The port is one that listens, so the expected refusal of the scheme cannot be mistaken for a
    // failed connection.
    const std::string plain = "http://127.0.0.1:" + std::to_string(servers.server->port()) + "/hello.json";
    struct Row {
        const char* name;
        CurlHttpClient& client;
        std::string url;
        const char* because;  // part of the error's message
    };
    // The two http rows expect different messages: the plain address is refused outright, while
    // the redirect starts from an acceptable https address and fails only when it is followed.
    const Row rows[] = {
        {"certificate of a CA nobody trusts", client, servers.strangerServer->url("/hello.json"),
         "certificate"},
        {"our CA is not in the system store", systemRootsOnly, servers.server->url("/hello.json"),
         "certificate"},
        {"a CA file replaces the system store", trustsTheStranger, servers.server->url("/hello.json"),
         "certificate"},
        {"announced body over the cap", client, servers.server->url("/big"), "larger than 1048576 bytes"},
        {"streamed body over the cap", client, servers.server->url("/big-unannounced"),
         "larger than 1048576 bytes"},
        {"plain http", client, plain, "only https"},
        {"redirect to plain http", client, servers.server->url("/redirect?to=" + plain),
         "\"http\" not supported"},
        {"nothing listening", client, "https://127.0.0.1:1/hello.json", "connect"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto r = fetch(row.client, row.url);
        // The status is read only when there is a value; an error has none to print.
        EXPECT_FALSE(r.has_value()) << "status " << (r ? r->statusCode : 0);
        if (!r) {
            EXPECT_NE(r.error().message.find(row.because), std::string::npos) << r.error().message;
        }
    }
    // The stranger's server is fine for a client that trusts its CA, and redirects within https work.
    EXPECT_TRUE(fetch(trustsTheStranger, servers.strangerServer->url("/hello.json")).has_value());
    const auto redirected =
        fetch(client, servers.server->url("/redirect?to=" + servers.server->url("/hello.json")));
    ASSERT_TRUE(redirected.has_value());
    EXPECT_EQ(redirected->statusCode, 200);
}

TEST_F(CurlHttpClientNetTest, AStalledServerEndsAtTheTimeOut) {
    const auto start = std::chrono::steady_clock::now();
    // The request's 0.5 s is far below the 15 s that fetch waits, so the error comes from the
    // client and not from fetch's own "no delivery".
    const auto r = fetch(client, servers.server->url("/stall"), 0.5);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().message.find("time-out"), std::string::npos) << r.error().message;
    // Only a lower bound is checked, since a loaded machine may take longer.
    EXPECT_GE(elapsed, 0.5);
}

TEST_F(CurlHttpClientNetTest, ACancelledOrDroppedTaskDeliversNothing) {
    int delivered = 0;
    // Dropped while the server stalls.
    {
        // The task is destroyed at the closing brace, straight after the request was made.
        auto task = client.get({.url = servers.server->url("/stall")}, [&](auto) { ++delivered; });
    }
    // Cancelled after its answer is already waiting in the queue.
    auto task = client.get({.url = servers.server->url("/hello.json")}, [&](auto) { ++delivered; });
    ASSERT_TRUE(drainUntil([&] { return !queue.empty(); }) || delivered > 0);
    task.cancel();
    EXPECT_TRUE(task.finished());
    // A later request still completes, and the earlier ones never do.
    const auto after = fetch(client, servers.server->url("/hello.json"));
    // fetch drains the same queue, so this request also gives anything left over from the first
    // two the chance to run before the count is checked.
    EXPECT_TRUE(after.has_value());
    queue.drain();
    EXPECT_EQ(delivered, 0);
}

}  // namespace
