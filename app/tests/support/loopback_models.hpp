#pragma once
// Model downloads for the wired pages from a loopback server the test starts:
// the real download command, pointed at the server, which serves each catalog
// file as a made-up file of the row's size; the download checks it against
// that file's checksum in place of the real model's.

#include <orvane/app/dispatch.hpp>
#include <orvane/core/download.hpp>
#include <orvane/core/models.hpp>

#include <fmt/format.h>
#include <openssl/sha.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "local_server.hpp"

namespace orvane_app_tests {

class LoopbackModels {
 public:
  LoopbackModels()
      : server_([this](httplib::Server& s) {
          s.Get("/(.*)", [this](const httplib::Request& req, httplib::Response& res) {
            if (broken) {
              res.status = 404;
              res.set_content("no such file", "text/plain");
              return;
            }
            res.set_content(file(req.matches[1].str()).body, "application/octet-stream");
          });
        }) {
    current() = this;
  }
  ~LoopbackModels() { current() = nullptr; }

  // The dispatcher's table with download_model fetching from this server.
  std::vector<orvane_app_lib::dispatch::Command> commands() const {
    std::vector<orvane_app_lib::dispatch::Command> out(orvane_app_lib::dispatch::table().begin(),
                                                       orvane_app_lib::dispatch::table().end());
    for (auto& c : out)
      if (c.name == "download_model") c.body = download;
    return out;
  }

  // While set, every request is answered 404.
  std::atomic<bool> broken{false};

 private:
  struct Served {
    std::string body;
    std::string sha256;
  };

  static LoopbackModels*& current() {
    static LoopbackModels* it = nullptr;
    return it;
  }

  // The made-up file for a catalog file name (empty for any other name).
  const Served& file(const std::string& name) {
    std::lock_guard lock(mutex_);
    auto [it, fresh] = files_.try_emplace(name);
    if (fresh)
      for (const auto& row : orvane_core::models::CATALOG)
        if (row.file == name) {
          it->second.body.assign(row.bytes, '\0');
          for (std::size_t i = 0; i < row.bytes; ++i)
            it->second.body[i] = static_cast<char>((i * 131) ^ (i >> 11));
          it->second.sha256 = sha256_hex(it->second.body);
        }
    return it->second;
  }

  static std::string sha256_hex(std::string_view data) {
    unsigned char md[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), md);
    std::string hex;
    for (unsigned char c : md) hex += fmt::format("{:02x}", c);
    return hex;
  }

  // download_model, unchanged but for where the file comes from.
  static orvane_app_lib::dispatch::Answer download(const orvane_app_lib::dispatch::Input& in) {
    namespace download = orvane_core::download;
    auto ctx = orvane_app_lib::dispatch::models_context(in);
    ctx.fetch = [](const std::filesystem::path& folder, const orvane_core::models::ModelEntry& row,
                   const download::ProgressFn& progress) {
      LoopbackModels* self = current();
      orvane_core::models::ModelEntry served = row;
      const std::string sha = self->file(std::string(row.file)).sha256;
      served.sha256 = sha;
      const std::vector<std::string> urls = {self->server_.url("/" + std::string(row.file))};
      return download::fetch_from(
          urls, folder, served, [] { return false; }, progress, [](std::chrono::milliseconds) {});
    };
    auto started = orvane_app_lib::models_cmd::download_model(ctx, in.text(0), in.opt_flag(1));
    if (!started) return std::unexpected(started.error());
    return orvane_core::json::Dom(nullptr);
  }

  std::mutex mutex_;
  std::map<std::string, Served> files_;  // guarded by mutex_
  orvane_test::LocalServer server_;
};

}  // namespace orvane_app_tests
