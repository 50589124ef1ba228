#pragma once

namespace sim {

class Machine;

// The user's side of a fresh gaming PC: installed programs and the background programs that
// run, the startup entries with their approval values, and the Windows folders that fill up
// (temporary files, shader and launcher caches, the update download cache), some files held
// open and a junction among them.
void apply_fresh_apps(Machine& machine);

}  // namespace sim
