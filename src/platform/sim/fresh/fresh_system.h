#pragma once

namespace sim {

class Machine;

// The power plans with their stock values (Balanced active), the telemetry and maintenance
// tasks of the Task Scheduler, the boot entry and the NVIDIA display adapter with its engine
// counters of a fresh Windows 11.
void apply_fresh_system(Machine& machine);

}  // namespace sim
