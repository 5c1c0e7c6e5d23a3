#pragma once
// Sending one message over a new TCP connection with standalone Asio, for command-line tools.
// Blocks the calling thread for at most `timeoutSec`.

#include "Platform/Core/Error.h"

#include <cstdint>
#include <span>
#include <string>

namespace platform::AsioTcpClient {

// Connects to `host` (numeric, or a name the system resolver knows) and `port`, writes all of
// `message`, ends its side of the stream and waits for the peer to close, which shows the peer read
// everything. A peer that stays open once the bytes are out still counts as success.
[[nodiscard]] Expected<void> sendMessage(const std::string& host, std::uint16_t port,
                                         std::span<const std::uint8_t> message, double timeoutSec);

}  // namespace platform::AsioTcpClient
