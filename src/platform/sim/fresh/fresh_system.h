#pragma once

namespace sim {

class Machine;

// The power plans with their stock values (Balanced active), the telemetry and maintenance
// tasks of the Task Scheduler and the boot entry of a fresh Windows 11.
void apply_fresh_system(Machine& machine);

}  // namespace sim
