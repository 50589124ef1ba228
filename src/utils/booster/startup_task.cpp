#include "utils/booster/startup_task.h"

#include <array>
#include <utility>

#include <fmt/format.h>

namespace booster {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

// The settings of the task, in the order the schema wants them.
constexpr auto kSettings = std::to_array<std::pair<std::string_view, std::string_view>>({
    {"MultipleInstancesPolicy", "IgnoreNew"},
    {"DisallowStartIfOnBatteries", "false"},
    {"StopIfGoingOnBatteries", "false"},
    {"AllowHardTerminate", "true"},
    {"StartWhenAvailable", "true"},
    {"RunOnlyIfNetworkAvailable", "false"},
    {"AllowStartOnDemand", "true"},
    {"Enabled", "true"},
    {"Hidden", "false"},
    {"RunOnlyIfIdle", "false"},
    {"WakeToRun", "false"},
    {"ExecutionTimeLimit", "PT0S"},
    {"Priority", "7"},
});

class Writer {
 public:
  void line(int depth, std::string_view text) {
    out_.append(static_cast<std::size_t>(depth) * 2, ' ');
    out_ += text;
    out_ += kLineEnd;
  }
  void element(int depth, std::string_view name, std::string_view text) {
    line(depth, fmt::format("<{0}>{1}</{0}>", name, xml_escape(text)));
  }
  [[nodiscard]] std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

}  // namespace

std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string startup_task_xml(std::string_view executable, const std::optional<std::string>& user) {
  Writer xml;
  xml.line(0, R"(<?xml version="1.0" encoding="UTF-16"?>)");
  xml.line(0,
           R"(<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">)");
  xml.line(1, "<RegistrationInfo>");
  xml.element(2, "Description", "Auto Game Booster Background Service");
  xml.line(1, "</RegistrationInfo>");
  xml.line(1, "<Triggers>");
  xml.line(2, "<LogonTrigger>");
  xml.element(3, "Enabled", "true");
  if (user) xml.element(3, "UserId", *user);
  xml.line(2, "</LogonTrigger>");
  xml.line(1, "</Triggers>");
  xml.line(1, "<Principals>");
  xml.line(2, R"(<Principal id="Author">)");
  if (user) xml.element(3, "UserId", *user);
  xml.element(3, "LogonType", "InteractiveToken");
  xml.element(3, "RunLevel", "LeastPrivilege");
  xml.line(2, "</Principal>");
  xml.line(1, "</Principals>");
  xml.line(1, "<Settings>");
  for (const auto& [name, value] : kSettings) xml.element(2, name, value);
  xml.line(1, "</Settings>");
  xml.line(1, R"(<Actions Context="Author">)");
  xml.line(2, "<Exec>");
  xml.element(3, "Command", fmt::format("\"{}\"", executable));
  xml.line(2, "</Exec>");
  xml.line(1, "</Actions>");
  xml.line(0, "</Task>");
  return xml.take();
}

}  // namespace booster
