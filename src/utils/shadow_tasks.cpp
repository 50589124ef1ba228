// The gaming account's scheduled tasks. They wait for the Task Scheduler interface of the
// platform layer; until then none is made and none is left to remove.
#include "utils/shadow_profile.h"

namespace utils {

namespace {
constexpr const char* kNoScheduler = "Scheduled tasks are not available yet";
}  // namespace

ActionResult ShadowProfile::setup_auto_start() { return {false, kNoScheduler}; }

ActionResult ShadowProfile::setup_wu_pause_tasks() { return {false, kNoScheduler}; }

ActionResult ShadowProfile::remove_auto_start() { return {true, "Auto-start removed"}; }

ActionResult ShadowProfile::remove_wu_pause_tasks() { return {true, "Windows Update restored"}; }

}  // namespace utils
