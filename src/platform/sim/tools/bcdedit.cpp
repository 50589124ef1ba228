// bcdedit.exe: /set, /deletevalue and /enum of the {current} boot entry's elements.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/sim/state/boot_settings.h"
#include "platform/sim/text.h"
#include "platform/sim/tools/emulators.h"

namespace sim {
namespace {

using platform::Hive;
using platform::RegValue;

constexpr std::string_view kDenied =
    "The boot configuration data store could not be opened.\r\nAccess is denied.\r\n";
constexpr std::string_view kDone = "The operation completed successfully.\r\n";
constexpr std::string_view kNotFound =
    "An error has occurred setting the element data.\r\nElement not found.\r\n";
constexpr std::string_view kUnknownElement =
    "The element data type specified is not recognized, or does not apply to the specified "
    "entry.\r\nRun \"bcdedit /?\" for command line assistance.\r\nThe parameter is "
    "incorrect.\r\n";
constexpr std::string_view kBadValue =
    "The integer data is not valid as specified.\r\nRun \"bcdedit /?\" for command line "
    "assistance.\r\nThe parameter is incorrect.\r\n";
constexpr std::string_view kInvalidCommand =
    "The parameter is incorrect.\r\nRun \"bcdedit /?\" for command line assistance.\r\n";

// An element that /set takes: the words it accepts and how each is stored.
struct Element {
  // The spelling that is written to the store, whatever case the user typed.
  std::string_view name;
  // First the word as typed, then the text that is stored and that /enum shows later.
  std::vector<std::pair<std::string_view, std::string_view>> words;
};

// The table is built on the first call and lives until the program ends, so the pointers that
// element_of hands out stay valid. kBoolean comes first because the table copies it: on, true and
// 1 are thus all stored as Yes.
const std::vector<Element>& elements() {
  static const std::vector<std::pair<std::string_view, std::string_view>> kBoolean = {
      {"yes", "Yes"}, {"on", "Yes"}, {"true", "Yes"}, {"1", "Yes"},
      {"no", "No"},   {"off", "No"}, {"false", "No"}, {"0", "No"}};
  static const std::vector<Element> table = {
      {"disabledynamictick", kBoolean},
      {"useplatformclock", kBoolean},
      {"useplatformtick", kBoolean},
      {"tscsyncpolicy", {{"default", "Default"}, {"legacy", "Legacy"}, {"enhanced", "Enhanced"}}},
  };
  return table;
}

const Element* element_of(std::string_view name) {
  for (const auto& element : elements()) {
    if (iequals(element.name, name)) return &element;
  }
  return nullptr;
}

// The stock lines of the entry that /enum shows before the elements that were set.
constexpr auto kStockLines = std::to_array<std::pair<std::string_view, std::string_view>>({
    {"identifier", "{current}"},
    {"device", "partition=C:"},
    {"path", "\\WINDOWS\\system32\\winload.efi"},
    {"description", "Windows Boot Manager"},
    {"locale", "en-US"},
    {"osdevice", "partition=C:"},
    {"systemroot", "\\WINDOWS"},
    {"nx", "OptIn"},
});

// The arguments after the verb, with an optional leading entry identifier dropped.
std::optional<std::vector<std::string>> operands(const std::vector<std::string>& args) {
  // args must hold the program and the verb; with fewer than two, begin() + 2 would lie past the
  // end. run_bcdedit checks this before the call.
  std::vector<std::string> rest(args.begin() + 2, args.end());
  if (!rest.empty() && rest.front().starts_with('{')) {
    // Naming {current} and leaving the identifier out mean the same; another identifier gives
    // nullopt, and the command is refused.
    if (!iequals(rest.front(), "{current}")) return std::nullopt;
    rest.erase(rest.begin());
  }
  return rest;
}

}  // namespace

// The boot settings live as string values under kBootEntryKey, so what /set writes is what
// /deletevalue removes and /enum lists. Rights are checked before the arguments: without admin
// even a malformed command is answered with the denial.
Execution run_bcdedit(const Session& session, const Invocation& invocation) {
  const auto& args = invocation.args;
  if (!session.admin) return finished(1, std::string(kDenied));
  if (args.size() < 2) return finished(1, std::string(kInvalidCommand));
  const auto rest = operands(args);
  if (!rest) return finished(1, std::string(kInvalidCommand));
  auto& store = session.parts.store;
  const std::string verb = to_lower(args[1]);

  // The count excludes an identifier: /set {current} useplatformtick on leaves two operands, the
  // element and the word, and stores Yes.
  if (verb == "/set" && rest->size() == 2) {
    const Element* element = element_of((*rest)[0]);
    if (!element) return finished(1, std::string(kUnknownElement));
    for (const auto& [word, stored] : element->words) {
      if (iequals(word, (*rest)[1])) {
        (void)store.write(Hive::local_machine, kBootEntryKey, element->name,
                          RegValue::sz(std::string(stored)));
        return finished(0, std::string(kDone));
      }
    }
    return finished(1, std::string(kBadValue));
  }
  if (verb == "/deletevalue" && rest->size() == 1) {
    // The read comes first so that removing an element that was not set is reported as not found.
    // The name is not checked against elements().
    const auto value = store.read(Hive::local_machine, kBootEntryKey, (*rest)[0]);
    if (!value.ok()) return finished(1, std::string(kNotFound));
    (void)store.delete_value(Hive::local_machine, kBootEntryKey, (*rest)[0]);
    return finished(0, std::string(kDone));
  }
  if (verb == "/enum" && rest->size() <= 1) {
    std::string out = "\r\nWindows Boot Loader\r\n-------------------\r\n";
    // The name is padded to 24 columns, so nx is followed by 22 blanks; a longer name would not be
    // cut.
    for (const auto& [name, value] : kStockLines) out += fmt::format("{:<24}{}\r\n", name, value);
    for (const auto& value : store.values(Hive::local_machine, kBootEntryKey).value) {
      // A value that does not read as a string is listed with its name and empty text.
      out += fmt::format("{:<24}{}\r\n", value.name, value.value.as<std::string>().value_or(""));
    }
    return finished(0, out);
  }
  // Reached by an unknown verb and by a known one with the wrong number of operands.
  return finished(1, std::string(kInvalidCommand));
}

}  // namespace sim
