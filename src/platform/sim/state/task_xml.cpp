/*
 * Parses XML text by recursive descent and picks the fields of a task definition from the
 * resulting tree. Parser moves one position forward through the text: document reads the root,
 * element reads a start tag, and content reads up to the matching end tag, calling element for
 * each child. A syntax error found on the way makes the whole parse absent. read_task_definition
 * then looks elements up by path, ignoring their namespace prefixes.
 */
#include "platform/sim/state/task_xml.h"

#include <charconv>

#include "platform/sim/text.h"

namespace sim {
namespace {

constexpr std::string_view kNameEnd = " \t\r\n/>=";
constexpr std::string_view kBlank = " \t\r\n";

// Text with its entity and character references resolved; absent for a reference XML lacks.
std::optional<std::string> unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '&') {
      out.push_back(text[i++]);
      continue;
    }
    const auto end = text.find(';', i);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view name = text.substr(i + 1, end - i - 1);
    // Moves past the semicolon, so resolved text is not scanned again: "&amp;lt;" yields "&lt;"
    // and not "<".
    i = end + 1;
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    bool named = false;
    for (const auto& [entity, c] : kEntities) {
      if (name == entity) {
        out.push_back(c);
        named = true;
      }
    }
    if (named) continue;
    // The size test comes first because name[1] is read below; a bare "&#;" ends here.
    if (name.size() < 2 || name[0] != '#') return std::nullopt;
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    std::uint32_t cp = 0;
    const auto [ptr, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
    // All digits must be used up and the code point must lie in 1 to 0x10FFFF. For "&#x41;" the
    // digits are "41" in base 16, which gives 65, the letter A; "&#x;" has no digits and is
    // refused.
    if (ec != std::errc() || ptr != digits.data() + digits.size() || cp == 0 || cp > 0x10FFFF) {
      return std::nullopt;
    }
    append_utf8(out, cp);
  }
  return out;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::optional<XmlElement> document() {
    if (!skip_misc()) return std::nullopt;
    auto root = element();
    // Only blanks, comments and processing instructions may follow the root; a second root or
    // stray text leaves pos_ short of the end.
    if (!root || !skip_misc() || pos_ != text_.size()) return std::nullopt;
    return root;
  }

 private:
  void skip_blank() {
    while (pos_ < text_.size() && kBlank.find(text_[pos_]) != std::string_view::npos) ++pos_;
  }

  // substr accepts a pos_ equal to the size but throws beyond it, so pos_ may only step over
  // characters already matched.
  bool at(std::string_view word) const { return text_.substr(pos_).starts_with(word); }

  // Blanks, comments and processing instructions; false for an unclosed one or a DOCTYPE.
  bool skip_misc() {
    for (;;) {
      skip_blank();
      if (at("<?") || at("<!--")) {
        const std::string_view close = at("<?") ? "?>" : "-->";
        const auto end = text_.find(close, pos_);
        if (end == std::string_view::npos) return false;
        pos_ = end + close.size();
      } else {
        return !at("<!");
      }
    }
  }

  std::optional<std::string> name() {
    const auto end = text_.find_first_of(kNameEnd, pos_);
    // A name must be followed by one of the end characters; text that stops within a name is
    // refused, as is an empty name.
    if (end == std::string_view::npos || end == pos_) return std::nullopt;
    std::string out(text_.substr(pos_, end - pos_));
    pos_ = end;
    return out;
  }

  bool attributes(XmlElement& element) {
    for (;;) {
      skip_blank();
      // The end of the tag is left unread, because element must still tell "/>" from ">".
      if (at("/>") || at(">")) return true;
      auto key = name();
      skip_blank();
      if (!key || !at("=")) return false;
      ++pos_;
      skip_blank();
      if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\'')) return false;
      const char quote = text_[pos_++];
      const auto end = text_.find(quote, pos_);
      if (end == std::string_view::npos) return false;
      auto value = unescape(text_.substr(pos_, end - pos_));
      if (!value) return false;
      element.attributes.emplace_back(std::move(*key), std::move(*value));
      pos_ = end + 1;
    }
  }

  std::optional<XmlElement> element() {
    if (!at("<")) return std::nullopt;
    ++pos_;
    XmlElement element;
    auto element_name = name();
    if (!element_name || !attributes(element)) return std::nullopt;
    element.name = std::move(*element_name);
    if (at("/>")) {
      pos_ += 2;
      return element;
    }
    // attributes succeeds only in front of "/>" or ">", so the character skipped here is the ">".
    ++pos_;
    return content(std::move(element));
  }

  std::optional<XmlElement> content(XmlElement element) {
    for (;;) {
      const auto open = text_.find('<', pos_);
      if (open == std::string_view::npos) return std::nullopt;
      auto text = unescape(text_.substr(pos_, open - pos_));
      if (!text) return std::nullopt;
      // Text around children is joined: <a>x<b/>y</a> gives a the text "xy".
      element.text += *text;
      pos_ = open;
      if (at("</")) {
        pos_ += 2;
        const auto closing = name();
        skip_blank();
        // Names are compared as written, so a prefix must be the same in both tags.
        if (!closing || *closing != element.name || !at(">")) return std::nullopt;
        ++pos_;
        return element;
      }
      // Tested before element is called, which would take "!--" for the start of a name.
      if (at("<!--") || at("<?")) {
        if (!skip_misc()) return std::nullopt;
        continue;
      }
      // this-> is needed because the parameter element hides the method of that name.
      auto child = this->element();
      if (!child) return std::nullopt;
      element.children.push_back(std::move(*child));
    }
  }

  // A view only: the caller's text must outlive the parse, while the elements returned own their
  // strings.
  std::string_view text_;
  std::size_t pos_ = 0;
};

std::string_view local_name(std::string_view name) {
  const auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

}  // namespace

// Returns the first match, with prefixes ignored: "t:Exec" is found as "Exec". The pointer leads
// into children and is valid only while that vector stays unchanged.
const XmlElement* XmlElement::child(std::string_view child_name) const {
  for (const auto& c : children) {
    if (local_name(c.name) == child_name) return &c;
  }
  return nullptr;
}

std::optional<std::string> XmlElement::attribute(std::string_view attribute_name) const {
  for (const auto& [key, value] : attributes) {
    if (key == attribute_name) return value;
  }
  return std::nullopt;
}

std::optional<std::string> XmlElement::text_at(std::string_view path) const {
  const XmlElement* current = this;
  for (const auto& part : split(path, '/')) {
    current = current->child(part);
    if (current == nullptr) return std::nullopt;
  }
  return std::string(trim(current->text));
}

std::optional<XmlElement> parse_xml(std::string_view text) { return Parser(text).document(); }

std::optional<TaskDefinition> read_task_definition(std::string_view xml) {
  const auto root = parse_xml(xml);
  // An absent xmlns attribute compares unequal to the namespace, so such a root is refused too.
  if (!root || local_name(root->name) != "Task" || root->attribute("xmlns") != kTaskNamespace) {
    return std::nullopt;
  }
  const auto command = root->text_at("Actions/Exec/Command");
  if (!command || command->empty()) return std::nullopt;
  TaskDefinition definition;
  // The scheduler takes a command in double quotes as the path inside them.
  const bool quoted = command->size() >= 2 && command->front() == '"' && command->back() == '"';
  // The size test above keeps a lone quote from counting as both the first and the last one. A
  // quoted path of 12 characters gives substr(1, 10).
  definition.command = quoted ? command->substr(1, command->size() - 2) : *command;
  definition.arguments = root->text_at("Actions/Exec/Arguments").value_or("");
  // An absent element also compares unequal to "false", so a task that does not say is enabled.
  definition.enabled = root->text_at("Settings/Enabled") != "false";
  definition.user_id = root->text_at("Principals/Principal/UserId");
  definition.run_level = root->text_at("Principals/Principal/RunLevel").value_or("LeastPrivilege");
  definition.logon_type = root->text_at("Principals/Principal/LogonType").value_or("");
  if (const XmlElement* triggers = root->child("Triggers")) {
    for (const auto& trigger : triggers->children) {
      // One such trigger is enough; later triggers that name a user do not reset the flag.
      if (local_name(trigger.name) == "LogonTrigger" && !trigger.child("UserId")) {
        definition.any_user_logon = true;
      }
    }
  }
  return definition;
}

}  // namespace sim
