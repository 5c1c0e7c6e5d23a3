/*
 * Implements DNS-SD within the process, with no network or daemon. Advertisements and browses are
 * entries in one Registry, and each change to the advertisements sends matching browsers a fresh
 * list. Every call returns an Operation whose destruction closes its hop and removes its entries.
 * Outcomes are posted through a MainQueueHop, so handlers get them as queue tasks, just as with a
 * real service. While unavailable_ holds a reason, new operations only report that failure and
 * register nothing.
 */
#include "Platform/Net/InMemoryDnsSdService.h"

#include "Platform/Net/MainQueueHop.h"

#include <algorithm>
#include <utility>

namespace platform {

// Owned by the service; operations hold it weakly. One counter numbers advertisements and browses
// alike, so an id matches at most one entry across both lists.
struct InMemoryDnsSdService::Registry {
    struct Advertised {
        std::uint64_t id;
        DnsSdServiceInstance service;
        std::uint16_t port;
    };
    struct Browsing {
        std::uint64_t id;
        std::string type;
        std::shared_ptr<MainQueueHop> hop;
        DnsSdBrowseHandlers handlers;
    };
    std::vector<Advertised> advertised;
    std::vector<Browsing> browsing;
    std::uint64_t nextID = 1;

    // Keeps the order of advertising, which is therefore the order browsers see.
    std::vector<DnsSdServiceInstance> servicesOf(const std::string& type) const {
        std::vector<DnsSdServiceInstance> out;
        for (const Advertised& a : advertised)
            if (a.service.type == type) out.push_back(a.service);
        return out;
    }

    // The list is built at the moment of the change and not when the task runs, so two quick
    // changes produce two different lists. Call it after advertised has been updated.
    void tellBrowsers(const std::string& type) {
        for (const Browsing& b : browsing) {
            if (b.type != type) continue;
            b.hop->post([results = b.handlers.results, services = servicesOf(type)] {
                if (results) results(services);
            });
        }
    }

    // Names collide only within a type; the same name under another type is free.
    bool taken(const std::string& name, const std::string& type) const {
        return std::any_of(advertised.begin(), advertised.end(), [&](const Advertised& a) {
            return a.service.name == name && a.service.type == type;
        });
    }
};

namespace {

class Operation final : public DnsSdOperation {
  public:
    Operation(std::weak_ptr<InMemoryDnsSdService::Registry> registry, std::uint64_t id,
              std::shared_ptr<MainQueueHop> hop)
        : registry_(std::move(registry)), id_(id), hop_(std::move(hop)) {}
    // The hop closes first, so a browse being destroyed hears nothing more. The type is noted
    // before the entry is erased, because tellBrowsers needs it afterwards and must run on the
    // updated list. It stays empty for browse, resolve and failed operations, and then nobody is
    // told.
    ~Operation() override {
        hop_->close();
        auto registry = registry_.lock();
        // The handle may outlive the service, in which case there is nothing left to withdraw.
        if (!registry) return;
        std::optional<std::string> type;
        for (const auto& a : registry->advertised)
            if (a.id == id_) type = a.service.type;
        std::erase_if(registry->advertised, [this](const auto& a) { return a.id == id_; });
        std::erase_if(registry->browsing, [this](const auto& b) { return b.id == id_; });
        if (type) registry->tellBrowsers(*type);
    }

  private:
    std::weak_ptr<InMemoryDnsSdService::Registry> registry_;
    std::uint64_t id_;
    std::shared_ptr<MainQueueHop> hop_;
};

}  // namespace

InMemoryDnsSdService::InMemoryDnsSdService(MainQueue& queue)
    : queue_(&queue), registry_(std::make_shared<Registry>()) {}

// Gives the names actually in use, including a "#2" added after a collision.
std::vector<std::string> InMemoryDnsSdService::advertisedNames() const {
    std::vector<std::string> out;
    for (const auto& a : registry_->advertised) out.push_back(a.service.name);
    return out;
}

std::unique_ptr<DnsSdOperation> InMemoryDnsSdService::advertise(const std::string& name,
                                                                const std::string& type, std::uint16_t port,
                                                                DnsSdAdvertiseHandlers handlers) {
    auto hop = std::make_shared<MainQueueHop>(*queue_);
    const std::uint64_t id = registry_->nextID++;
    if (unavailable_) {
        hop->post([failed = handlers.failed, why = *unavailable_] {
            if (failed) failed(Error{why});
        });
    } else {
        std::string actual = name;
        // With "Bay" and "Bay #2" taken, a third "Bay" becomes "Bay #3". A number freed by a
        // withdrawal is used again, since the search starts from the plain name every time.
        for (int n = 2; registry_->taken(actual, type); ++n) actual = name + " #" + std::to_string(n);
        registry_->advertised.push_back({id, {actual, type, "local"}, port});
        hop->post([registered = handlers.registered, actual] {
            if (registered) registered(actual);
        });
        registry_->tellBrowsers(type);
    }
    return std::make_unique<Operation>(registry_, id, std::move(hop));
}

std::unique_ptr<DnsSdOperation> InMemoryDnsSdService::browse(const std::string& type,
                                                             DnsSdBrowseHandlers handlers) {
    auto hop = std::make_shared<MainQueueHop>(*queue_);
    const std::uint64_t id = registry_->nextID++;
    if (unavailable_) {
        hop->post([failed = handlers.failed, why = *unavailable_] {
            if (failed) failed(Error{why});
        });
    } else {
        // The first list is posted even when empty, matching the end of a first scan. It comes
        // before the entry is added, and results is copied before handlers is moved away.
        hop->post([results = handlers.results, services = registry_->servicesOf(type)] {
            if (results) results(services);
        });
        // The entry shares the hop with the returned Operation, so closing it there also silences
        // posts made by tellBrowsers.
        registry_->browsing.push_back({id, type, hop, std::move(handlers)});
    }
    return std::make_unique<Operation>(registry_, id, std::move(hop));
}

std::unique_ptr<DnsSdOperation> InMemoryDnsSdService::resolve(
    const DnsSdServiceInstance& service, std::function<void(Expected<DnsSdResolvedService>)> done) {
    auto hop = std::make_shared<MainQueueHop>(*queue_);
    // Not found is the starting value; a match on name, type and domain replaces it. The lookup
    // happens during the call, so a service advertised afterwards does not change the answer.
    Expected<DnsSdResolvedService> result = fail("cannot resolve \"" + service.name + "\": not found");
    if (unavailable_) {
        result = fail(*unavailable_);
    } else {
        for (const auto& a : registry_->advertised)
            if (a.service == service)
                result = DnsSdResolvedService{service.name, "localhost", "127.0.0.1", a.port};
    }
    hop->post([done = std::move(done), result = std::move(result)]() mutable {
        if (done) done(std::move(result));
    });
    // This id belongs to no entry; destroying the handle just closes the hop, which drops an
    // answer still waiting.
    return std::make_unique<Operation>(registry_, registry_->nextID++, std::move(hop));
}

}  // namespace platform
