#pragma once

namespace sim {

class Machine;

// The app packages of a fresh Windows 11: the user's Store apps (preinstalled bloat, Xbox,
// the keepers), what is provisioned for new users, the Store catalogue of winget, winget
// itself and the OneDrive setup programs.
void apply_fresh_packages(Machine& machine);

}  // namespace sim
