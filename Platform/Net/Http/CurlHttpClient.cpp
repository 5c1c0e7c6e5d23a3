/*
 * Runs HTTPS GETs on one network thread that drives a libcurl multi handle. get wraps a request in
 * a Transfer and puts it in incoming under the mutex; run takes it over, configures it and keeps
 * it in running until curl reports it done or the task is cancelled. The result is then posted to
 * the main queue, where the shared HttpTask::State delivers it. Only incoming and stopping are
 * shared under the mutex; running belongs to the network thread until that thread is joined.
 */
#include "Platform/Net/Http/CurlHttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

namespace {

// A long because curl_easy_setopt is variadic and reads this option as a long.
constexpr long kMaxRedirects = 5;
// How long the network thread sleeps when nothing happens: also how soon it notices a cancel.
constexpr int kIdlePollMs = 50;

// curl_global_init must finish before other curl calls, and several clients may be constructed;
// call_once makes the later ones wait for it.
void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool startsWithHttps(const std::string& url) {
    static constexpr std::string_view scheme = "https://";
    if (url.size() < scheme.size()) return false;
    return std::equal(scheme.begin(), scheme.end(), url.begin(),
                      [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b); });
}

// 4 seconds gives 4000. Rounding up turns 0.0001 into 1 rather than 0, which curl would take as no
// time-out at all. The cap of one day, 86400000 ms, also handles infinity and fits a 32-bit long.
long timeoutMs(double seconds) {
    if (!(seconds > 0)) seconds = 60;  // NaN, zero and negatives: the default
    return static_cast<long>(std::ceil(std::min(seconds, 86400.0) * 1000.0));
}

}  // namespace

// Must stay at one address once configured, because curl keeps pointers to it and to errorText;
// hence the unique_ptr in every list. The easy handle has to be out of the multi handle before
// this is destroyed.
struct Transfer {
    std::shared_ptr<HttpTask::State> state;
    HttpRequest request;
    CURL* easy = nullptr;
    std::string body;
    bool overCap = false;
    char errorText[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        if (easy != nullptr) curl_easy_cleanup(easy);
    }

    static std::size_t write(char* data, std::size_t size, std::size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        const std::size_t n = size * count;
        // The body never exceeds the cap, so the subtraction cannot wrap. With a cap of 10 and 8
        // bytes held, 2 more fit and 3 are refused. Curl then reports just a write error, and
        // overCap tells outcome the real cause.
        if (n > t->request.maxBodyBytes - t->body.size()) {
            t->overCap = true;
            return CURL_WRITEFUNC_ERROR;
        }
        t->body.append(data, n);
        return n;
    }
};

struct CurlHttpClient::Impl {
    MainQueue& queue;
    Options options;
    CURLM* multi = nullptr;

    std::mutex mutex;
    std::vector<std::unique_ptr<Transfer>> incoming;  // guarded by mutex
    bool stopping = false;                            // guarded by mutex

    std::vector<std::unique_ptr<Transfer>> running;  // network thread only
    std::thread thread;

    Impl(MainQueue& q, Options o) : queue(q), options(std::move(o)) {
        initialiseCurlOnce();
        multi = curl_multi_init();
        // Started last, since run uses multi and the lists straight away.
        thread = std::thread([this] { run(); });
    }

    // The wakeup cuts the poll short so that join does not wait out the idle time. After the join,
    // running can be used here. Easy handles are removed from the multi handle, then cleaned up by
    // clear, and the multi handle goes last, the order curl asks for.
    ~Impl() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        if (multi != nullptr) curl_multi_wakeup(multi);
        thread.join();
        for (auto& t : running) curl_multi_remove_handle(multi, t->easy);
        running.clear();
        if (multi != nullptr) curl_multi_cleanup(multi);
    }

    // Network thread. False when the handle cannot be set up; the caller reports it.
    bool configure(Transfer& t) const {
        t.easy = curl_easy_init();
        if (t.easy == nullptr) return false;
        CURL* e = t.easy;
        const long ms = timeoutMs(t.request.timeoutSec);
        // Each result is folded into ok, so a single refused option, such as a protocol limit this
        // curl does not know, fails the request instead of letting it run without it.
        bool ok = curl_easy_setopt(e, CURLOPT_URL, t.request.url.c_str()) == CURLE_OK;
        ok &= curl_easy_setopt(e, CURLOPT_HTTPGET, 1L) == CURLE_OK;
        // Without this curl may use signals for name lookup time-outs, which is not suitable in a
        // multi-threaded process.
        ok &= curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
        ok &= curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, ms) == CURLE_OK;
        ok &= curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK;
        // get checks only the first address; this keeps a redirect from leaving https.
        ok &= curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK;
        ok &= curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
        ok &= curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK;
        // Verification is never configurable: a test trusts its own CA instead.
        ok &= curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
        ok &= curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
        if (!options.caFile.empty()) {
            ok &= curl_easy_setopt(e, CURLOPT_CAINFO, options.caFile.c_str()) == CURLE_OK;
            // Clears the default certificate directory, which would otherwise be trusted along
            // with the CA file.
            ok &= curl_easy_setopt(e, CURLOPT_CAPATH, nullptr) == CURLE_OK;
        }
        // Fails early when the server announces too large a size. Transfer::write enforces the
        // same cap on the bytes that actually arrive.
        ok &= curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE,
                               static_cast<curl_off_t>(t.request.maxBodyBytes)) == CURLE_OK;
        ok &= curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::write) == CURLE_OK;
        ok &= curl_easy_setopt(e, CURLOPT_WRITEDATA, &t) == CURLE_OK;
        ok &= curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorText) == CURLE_OK;
        ok &= curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "") == CURLE_OK;
        ok &= curl_easy_setopt(e, CURLOPT_USERAGENT, "Vantor3D") == CURLE_OK;
        return ok && curl_multi_add_handle(multi, e) == CURLM_OK;
    }

    // Needs the easy handle still alive for the status code. The cap is tested first because an
    // oversized stream arrives here as a write error. A status such as 404 is a normal response,
    // since curl is not told to fail on it.
    static Expected<HttpResponse> outcome(Transfer& t, CURLcode code) {
        const std::string limit = std::to_string(t.request.maxBodyBytes);
        if (t.overCap || code == CURLE_FILESIZE_EXCEEDED)
            return fail("the response body is larger than " + limit + " bytes");
        if (code == CURLE_OPERATION_TIMEDOUT) return fail("no answer within the time-out");
        if (code != CURLE_OK) {
            std::string why = t.errorText[0] != '\0' ? t.errorText : curl_easy_strerror(code);
            return fail(why);
        }
        long status = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        return HttpResponse{status, std::move(t.body)};
    }

    // Called from the network thread, and from get on the main thread for a refused address. The
    // cancel check only saves a useless task; deliver checks again, as a cancel can come after
    // posting.
    void post(const std::shared_ptr<HttpTask::State>& state, Expected<HttpResponse> result) {
        if (state->cancelled.load(std::memory_order_acquire)) return;
        queue.post([state, result = std::move(result)]() mutable { state->deliver(std::move(result)); });
    }

    void run() {
        for (;;) {
            std::vector<std::unique_ptr<Transfer>> fresh;
            {
                std::lock_guard lock(mutex);
                if (stopping) return;
                // Swapping keeps the lock short, so get never waits while handles are being
                // configured.
                fresh.swap(incoming);
            }
            for (auto& t : fresh) {
                if (!configure(*t)) {
                    post(t->state, fail("the request could not be set up"));
                    continue;
                }
                running.push_back(std::move(t));
            }
            // Cancelled transfers leave the multi handle first; erasing them then cleans up the
            // easy handle.
            std::erase_if(running, [this](const std::unique_ptr<Transfer>& t) {
                if (!t->state->cancelled.load(std::memory_order_acquire)) return false;
                curl_multi_remove_handle(multi, t->easy);
                return true;
            });

            int active = 0;
            curl_multi_perform(multi, &active);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg != CURLMSG_DONE) continue;
                // Handle and code are copied out because msg is no longer valid once the easy
                // handle has been removed.
                CURL* easy = msg->easy_handle;
                const CURLcode code = msg->data.result;
                const auto it = std::find_if(running.begin(), running.end(),
                                             [easy](const auto& t) { return t->easy == easy; });
                if (it == running.end()) continue;
                curl_multi_remove_handle(multi, easy);
                post((*it)->state, outcome(**it, code));
                running.erase(it);
            }
            // A wakeup sent before this call still makes it return at once, so a request queued
            // since the swap is not delayed. Cancelling sends none and is noticed within the poll
            // interval.
            curl_multi_poll(multi, nullptr, 0, kIdlePollMs, nullptr);
        }
    }
};

CurlHttpClient::CurlHttpClient(MainQueue& queue, Options options)
    : impl_(std::make_unique<Impl>(queue, std::move(options))) {}

CurlHttpClient::~CurlHttpClient() = default;

HttpTask CurlHttpClient::get(HttpRequest request, HttpCompletion completion) {
    auto state = std::make_shared<HttpTask::State>();
    state->completion = std::move(completion);
    if (!startsWithHttps(request.url)) {
        // Posted rather than called, so the completion never runs inside get, before the caller
        // holds the task.
        impl_->post(state, fail("only https addresses are fetched: " + request.url));
        return HttpTask(state);
    }
    auto transfer = std::make_unique<Transfer>();
    transfer->state = state;
    transfer->request = std::move(request);
    {
        std::lock_guard lock(impl_->mutex);
        impl_->incoming.push_back(std::move(transfer));
    }
    curl_multi_wakeup(impl_->multi);
    return HttpTask(state);
}

}  // namespace platform
