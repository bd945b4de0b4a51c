#pragma once
// A loopback speech endpoint: "/v1/audio/transcriptions" answers from a script
// (a JSON transcription of "hello from the endpoint" when it runs dry), every
// request's form fields and key are recorded, and "/v1/models" lists one model.

#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "local_server.hpp"

namespace orvane_test {

class TranscriptionServer {
 public:
  struct Answer {
    using Headers = std::vector<std::pair<std::string, std::string>>;
    Answer(int s = 200, std::string b = R"({"text":"hello from the endpoint"})", Headers h = {},
           std::chrono::milliseconds d = std::chrono::milliseconds(0))
        : status(s), body(std::move(b)), headers(std::move(h)), delay(d) {}
    int status;
    std::string body;
    Headers headers;
    std::chrono::milliseconds delay;  // held this long before the answer
  };
  // What one transcription request carried.
  struct Heard {
    std::string authorization;
    std::string content_type;
    std::string file;      // the "file" part's bytes
    std::string filename;  // and its file name
    std::string model, language, prompt, response_format, temperature;
    bool has_prompt = false;
  };

  TranscriptionServer()
      : server_([this](httplib::Server& s) {
          s.Post("/v1/audio/transcriptions",
                 [this](const httplib::Request& q, httplib::Response& r) { transcribe(q, r); });
          s.Get("/v1/models", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(R"({"data":[{"id":"whisper-1"}]})", "application/json");
          });
        }) {}
  ~TranscriptionServer() { release(); }

  // Queues the answer of a later transcription request.
  void script(Answer answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(answer));
  }
  // Lets every held answer go at once (a test ending before its delay ran out).
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
  }
  std::vector<Heard> heard() const {
    std::lock_guard lock(mutex_);
    return heard_;
  }
  std::string base() const { return server_.url(""); }

 private:
  static std::string field(const httplib::Request& q, const char* name) {
    return q.has_file(name) ? q.get_file_value(name).content : std::string();
  }

  void transcribe(const httplib::Request& q, httplib::Response& r) {
    Heard h;
    h.authorization = q.get_header_value("Authorization");
    h.content_type = q.get_header_value("Content-Type");
    if (q.has_file("file")) {
      h.file = q.get_file_value("file").content;
      h.filename = q.get_file_value("file").filename;
    }
    h.model = field(q, "model");
    h.language = field(q, "language");
    h.has_prompt = q.has_file("prompt");
    h.prompt = field(q, "prompt");
    h.response_format = field(q, "response_format");
    h.temperature = field(q, "temperature");
    Answer a;
    {
      std::lock_guard lock(mutex_);
      heard_.push_back(std::move(h));
      if (!answers_.empty()) {
        a = std::move(answers_.front());
        answers_.pop_front();
      }
    }
    const auto until = std::chrono::steady_clock::now() + a.delay;
    while (std::chrono::steady_clock::now() < until) {
      {
        std::lock_guard lock(mutex_);
        if (released_) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    r.status = a.status;
    for (const auto& [k, v] : a.headers) r.set_header(k, v);
    r.set_content(a.body, "application/json");
  }

  mutable std::mutex mutex_;
  std::deque<Answer> answers_;
  std::vector<Heard> heard_;
  bool released_ = false;
  LocalServer server_;  // last: stops before the state it uses goes
};

}  // namespace orvane_test
