// Reads any bytes as a stored workspace ledger. Whatever reads must write back to the same
// ledger, and merging it with itself must change nothing.

#include "ZentrelNextKit/ZeroServerNetSync/UniversalWorkspaceLedger.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto ledger = zentrel::readWorkspaceLedgerJson(text);
    if (!ledger) return 0;
    const auto json = zentrel::writeWorkspaceLedgerJson(*ledger);
    if (!json) __builtin_trap();
    const auto again = zentrel::readWorkspaceLedgerJson(*json);
    if (!again || !(*again == *ledger)) __builtin_trap();
    if (!(zentrel::UniversalWorkspaceLedger::mergeCRDT(*ledger, *ledger) == *ledger)) __builtin_trap();
    if (ledger->canonicalSHA256().size() != 64) __builtin_trap();
    return 0;
}
