#include "utils/booster/game_folders.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "utils/registry.h"

namespace booster {
namespace {

using platform::Hive;

constexpr std::string_view kBlank = " \t\r\n\f\v";

std::string join(std::string base, std::string_view piece) {
  if (!base.empty() && base.back() != '\\' && base.back() != '/') base.push_back('\\');
  return base + std::string(piece);
}

std::string parent_of(std::string_view path) {
  const auto cut = path.find_last_of("\\/");
  return std::string(cut == std::string_view::npos ? std::string_view() : path.substr(0, cut));
}

std::string halve_backslashes(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') ++i;
  }
  return out;
}

// The double-quoted values that follow the double-quoted `key` in `text`, each after the
// separator its format wants: at least one blank in VDF, a colon between optional blanks in
// JSON.
std::vector<std::string> quoted_values_after(std::string_view text, std::string_view key,
                                             bool json_colon) {
  std::vector<std::string> values;
  const std::string quoted_key = fmt::format("\"{}\"", key);
  for (auto at = text.find(quoted_key); at != std::string_view::npos;
       at = text.find(quoted_key, at + 1)) {
    std::size_t pos = at + quoted_key.size();
    const auto skip_blank = [&] {
      const std::size_t start = pos;
      while (pos < text.size() && kBlank.find(text[pos]) != std::string_view::npos) ++pos;
      return pos - start;
    };
    const std::size_t blanks = skip_blank();
    if (json_colon) {
      if (pos >= text.size() || text[pos] != ':') continue;
      ++pos;
      skip_blank();
    } else if (blanks == 0) {
      continue;
    }
    if (pos >= text.size() || text[pos] != '"') continue;
    const auto close = text.find('"', pos + 1);
    if (close == std::string_view::npos) break;
    values.emplace_back(text.substr(pos + 1, close - pos - 1));
  }
  return values;
}

class Discovery {
 public:
  Discovery(platform::Windows& windows, Engine engine) : windows_(windows), engine_(engine) {}

  std::vector<std::string> run() {
    steam();
    epic();
    if (engine_ == Engine::in_app) other_launchers();
    fallbacks();
    return std::move(folders_);
  }

 private:
  std::optional<std::string> value(Hive hive, std::string_view key, std::string_view name) {
    auto text = utils::read_registry<std::string>(windows_.registry(), hive, key, name, "");
    if (text.empty()) return std::nullopt;
    return text;
  }

  void add(const std::string& folder) {
    if (folder.empty() || !windows_.files().is_directory(folder)) return;
    if (std::ranges::find(folders_, folder) == folders_.end()) folders_.push_back(folder);
  }

  void steam() {
    const auto install =
        value(Hive::local_machine, R"(SOFTWARE\WOW6432Node\Valve\Steam)", "InstallPath");
    if (!install) return;
    add(join(join(*install, "steamapps"), "common"));
    const auto libraries =
        windows_.files().read_file(join(join(*install, "steamapps"), "libraryfolders.vdf"));
    if (!libraries) return;
    for (const auto& path : quoted_values_after(*libraries, "path", false)) {
      add(join(join(halve_backslashes(path), "steamapps"), "common"));
    }
  }

  void epic() {
    const auto data = value(Hive::local_machine,
                            R"(SOFTWARE\WOW6432Node\Epic Games\EpicGamesLauncher)", "AppDataPath");
    if (!data) return;
    const std::string manifests = join(*data, "Manifests");
    const auto entries = windows_.files().list_directory(manifests);
    if (!entries) return;
    for (const auto& entry : *entries) {
      if (!entry.name.ends_with(".item")) continue;
      const auto text = windows_.files().read_file(join(manifests, entry.name));
      if (!text) continue;
      const auto locations = quoted_values_after(*text, "InstallLocation", true);
      if (!locations.empty()) add(parent_of(halve_backslashes(locations.front())));
    }
  }

  void other_launchers() {
    if (const auto client = value(Hive::local_machine,
                                  R"(SOFTWARE\WOW6432Node\GOG.com\GalaxyClient\paths)", "client")) {
      add(join(parent_of(*client), "Games"));
    }
    if (const auto ea =
            value(Hive::local_machine, R"(SOFTWARE\WOW6432Node\Electronic Arts\EA Desktop)",
                  "InstallLocation")) {
      add(join(parent_of(*ea), "EA Games"));
    }
    if (const auto ubisoft =
            value(Hive::local_machine, R"(SOFTWARE\WOW6432Node\Ubisoft\Launcher)", "InstallDir")) {
      add(join(*ubisoft, "games"));
    }
    if (const auto icon =
            value(Hive::local_machine,
                  R"(SOFTWARE\WOW6432Node\Blizzard Entertainment\Battle.net\Capabilities)",
                  "ApplicationIcon")) {
      std::string_view path = std::string_view(*icon).substr(0, icon->find(','));
      while (path.starts_with('"')) path.remove_prefix(1);
      while (path.ends_with('"')) path.remove_suffix(1);
      add(parent_of(path));
    }
    if (const auto riot = value(
            Hive::current_user,
            R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Riot Game league_of_legends.live)",
            "InstallLocation")) {
      add(parent_of(*riot));
    }
    if (const auto rockstar =
            value(Hive::local_machine, R"(SOFTWARE\WOW6432Node\Rockstar Games\Launcher)",
                  "InstallFolder")) {
      add(*rockstar);
    }
  }

  void fallbacks() {
    struct Fallback {
      std::string_view folder;
      bool in_app_only;
    };
    static constexpr auto kFallbacks = std::to_array<Fallback>({
        {R"(C:\Program Files (x86)\Steam\steamapps\common)", false},
        {R"(C:\Program Files\Epic Games)", false},
        {R"(C:\Program Files (x86)\GOG Galaxy\Games)", false},
        {R"(C:\Program Files (x86)\Origin Games)", true},
        {R"(C:\Games)", false},
        {R"(D:\Games)", false},
        {R"(E:\Games)", false},
        {R"(D:\Steam\steamapps\common)", false},
        {R"(D:\SteamLibrary\steamapps\common)", false},
    });
    for (const auto& fallback : kFallbacks) {
      if (!fallback.in_app_only || engine_ == Engine::in_app) add(std::string(fallback.folder));
    }
  }

  platform::Windows& windows_;
  const Engine engine_;
  std::vector<std::string> folders_;
};

}  // namespace

std::vector<std::string> get_game_directories_from_registry(platform::Windows& windows,
                                                            Engine engine) {
  return Discovery(windows, engine).run();
}

const std::vector<std::string>& GameFolders::get_game_directories() {
  std::call_once(discovered_,
                 [this] { folders_ = get_game_directories_from_registry(windows_, engine_); });
  return folders_;
}

}  // namespace booster
