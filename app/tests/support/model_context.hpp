/*
 * Test support for the model and sample commands. ModelFixture builds a models_cmd Context whose
 * hooks read and write the fixture's own fields. A test sets `machine`, `starter`, `loaded` or
 * `save_error` before calling context(), runs a command, then checks `saves`, wakeup_count(), the
 * settings on disk or the events recorded in `app`. Model lookup tries a pinned setting first,
 * then walks resolution_order over files present under data/models. install and sparse_file put
 * catalog files there at their full catalog size without writing any data.
 */
#pragma once
// A command context over a fresh temp data directory, with the runtime's
// model resolution written out as the runtime does it and every other hook
// recorded, so model and sample commands run without a runtime thread.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <orvane/app/models_cmd.hpp>
#include <orvane/core/json.hpp>
#include <orvane/core/recommend.hpp>

#include "recording_app.hpp"
#include "temp_dir.hpp"

namespace orvane_test {

namespace fs = std::filesystem;

// The keys of an object, in order.
inline std::vector<std::string> keys(const orvane_core::json::Dom& d) {
  std::vector<std::string> out;
  // Walks the object in its stored order, so a test can assert the order of keys as well as which
  // keys are present.
  for (auto it = d.begin(); it != d.end(); ++it) out.push_back(it.key());
  return out;
}
using orvane_app_lib::models_cmd::Context;
using orvane_app_lib::models_cmd::Loaded;
using orvane_core::models::HardwareProfile;
using orvane_core::models::LanguageNeed;
using orvane_core::models::ModelEntry;
using orvane_core::settings::Settings;

// Merges three auto_order lists and keeps each entry only at its first position: the machine as
// given, the same machine with cpu_class forced to 3, and that faster machine with a multilingual
// need. For example, lists [A,B], [B,C] and [C,D] give [A,B,C,D], so models fitting the real
// machine come first.
inline std::vector<const ModelEntry*> resolution_order(const HardwareProfile& p, LanguageNeed need) {
  HardwareProfile fast = p;
  fast.cpu_class = 3;
  std::vector<const ModelEntry*> out;
  for (const auto& list :
       {orvane_core::models::auto_order(p, need), orvane_core::models::auto_order(fast, need),
        orvane_core::models::auto_order(fast, LanguageNeed::Multilingual)})
    for (const ModelEntry* e : list)
      if (std::find(out.begin(), out.end(), e) == out.end()) out.push_back(e);
  return out;
}

// A pinned model is used when its file exists; an absolute path is taken as is, and a bare name is
// looked up under data_dir/models. Otherwise the first entry of resolution_order whose file exists
// under models is returned, or nullopt if none does. The error_code overload makes unreadable
// paths count as absent instead of throwing.
inline std::optional<fs::path> resolve_model_for(const Settings& s, const fs::path& data_dir,
                                                 const HardwareProfile& p, LanguageNeed need) {
  std::error_code ec;
  if (s.model) {
    const fs::path pinned =
        fs::path(*s.model).is_absolute() ? fs::path(*s.model) : data_dir / "models" / *s.model;
    if (fs::exists(pinned, ec)) return pinned;
  }
  for (const ModelEntry* e : resolution_order(p, need))
    if (fs::exists(data_dir / "models" / e->file, ec)) return data_dir / "models" / e->file;
  return std::nullopt;
}

// A sparse file of `bytes` bytes at `path` (parents made).
inline void sparse_file(const fs::path& path, std::uint64_t bytes) {
  fs::create_directories(path.parent_path());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // ASSERT_ in a void helper returns from this function only, so the calling test goes on after
  // the failure is recorded.
  ASSERT_GE(fd, 0) << path;
  // ftruncate grows the new file to `bytes` with a hole, so a multi-gigabyte catalog size is
  // reached without writing its data.
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(bytes)), 0);
  ::close(fd);
}

inline void write_text(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class ModelFixture : public ::testing::Test {
 protected:
  // Only the data directory is made. The models folder appears only once a file is installed, so
  // "no models at all" is the starting case.
  void SetUp() override {
    data = root / "data";
    fs::create_directories(data);
  }

  fs::path models() const { return data / "models"; }

  // Saves `s` as the user's settings.
  void save(const Settings& s) { ASSERT_TRUE(s.save(data).has_value()); }

  Settings saved() const { return Settings::load_or_init(data).value().first; }

  // A catalog model present at full size (sparse).
  void install(std::string_view file) {
    for (const auto& e : orvane_core::models::CATALOG)
      if (e.file == file) return sparse_file(models() / file, e.bytes);
    // Reached only when no catalog row matched, because the loop returns on the first match.
    FAIL() << "no catalog file " << file;
  }

  Context context() {
    Context c;
    c.data_dir = data;
    c.starter_dir = starter;
    c.profile = [this](const Settings&) { return machine; };
    c.resolution_order = resolution_order;
    c.resolve_model_for = resolve_model_for;
    // Tries an installed model for the language need from the settings on `machine`. When
    // `starter` is set, it falls back to the starter bundle's file for that need.
    c.resolve_model = [this](const Settings& s, const fs::path& dir) -> std::optional<fs::path> {
      const auto need = s.stt_language_need();
      if (auto p = resolve_model_for(s, dir, machine, need)) return p;
      if (starter)
        if (const auto* e = orvane_core::models::starter(*starter, need)) return *starter / e->file;
      return std::nullopt;
    };
    c.loaded = [this] { return loaded; };
    c.notify_model_installed = [this] {
      std::lock_guard g(lock);
      ++wakeups;
    };
    // Every attempt is counted in `saves` before save_error is checked, so a refused save still
    // raises the count while nothing is written.
    c.persist_and_signal = [this](Settings s) -> std::expected<orvane_core::json::Dom, std::string> {
      ++saves;
      if (save_error) return std::unexpected(*save_error);
      if (auto r = s.save(data); !r) return std::unexpected(r.error().display());
      return orvane_core::json::Dom{{"saved", true}};
    };
    c.events = [this](std::string_view name, orvane_core::json::Dom payload) {
      (void)app.emit(name, payload);
    };
    return c;
  }

  std::vector<RecordingApp::Sent> events_named(std::string_view name) { return app.events(name); }

  int wakeup_count() {
    std::lock_guard g(lock);
    return wakeups;
  }

  TempDir temp{"orvane-modelcmd"};
  const fs::path& root = temp.path();
  fs::path data;
  RecordingApp app;
  std::optional<fs::path> starter;
  HardwareProfile machine{16384, 8, 2, false};
  Loaded loaded;
  std::optional<std::string> save_error;
  int saves = 0;

  std::mutex lock;
  int wakeups = 0;  // guarded by lock
};

}  // namespace orvane_test
