#pragma once

namespace sim {

class Machine;

// Turns an empty machine into a plausible Windows 11 gaming PC: the version values, the stock
// services with their start types and running state, System Restore on and no restore point.
void apply_fresh_state(Machine& machine);

}  // namespace sim
