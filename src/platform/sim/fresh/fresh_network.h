#pragma once

namespace sim {

class Machine;

// The network side of a fresh gaming PC: a wired adapter that is connected, Wi-Fi and
// Bluetooth that are not, a Hyper-V switch, their TCP/IP and NetBIOS interface keys, the stock
// TCP/IP globals and multimedia values, and the public resolvers with plausible latencies.
void apply_fresh_network(Machine& machine);

}  // namespace sim
