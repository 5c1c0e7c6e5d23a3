#pragma once
// DNS-SD within one process, for unit tests of code above the network: advertisements are seen
// by browses of the same object, names collide the way a daemon makes them ("Bay" -> "Bay #2"),
// and everything resolves to 127.0.0.1. Can be switched to fail every new operation, as a
// machine without a daemon does. Main thread only; results are posted to the given queue.

#include "Platform/Net/DnsSdService.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class MainQueue;

class InMemoryDnsSdService final : public DnsSdService {
  public:
    explicit InMemoryDnsSdService(MainQueue& queue);

    // New operations fail with `reason` while set; running ones are left alone.
    void setUnavailable(std::optional<std::string> reason) { unavailable_ = std::move(reason); }
    // Names currently advertised, in order of advertising.
    std::vector<std::string> advertisedNames() const;

    std::unique_ptr<DnsSdOperation> advertise(const std::string& name, const std::string& type,
                                              std::uint16_t port, DnsSdAdvertiseHandlers handlers) override;
    std::unique_ptr<DnsSdOperation> browse(const std::string& type, DnsSdBrowseHandlers handlers) override;
    std::unique_ptr<DnsSdOperation> resolve(
        const DnsSdServiceInstance& service,
        std::function<void(Expected<DnsSdResolvedService>)> done) override;

    struct Registry;

  private:
    MainQueue* queue_;
    std::optional<std::string> unavailable_;
    std::shared_ptr<Registry> registry_;
};

}  // namespace platform
