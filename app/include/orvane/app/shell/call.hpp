#pragma once
// A page command as the shell hands it to the application, and its reply.

#include <orvane/core/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace orvane_app_lib::shell {

// The answer to one page call. Settled at most once: the first resolve or
// reject wins and later ones are ignored. Copies share the same answer. Any
// thread may settle it; the page gets the answer on the main thread. When the
// last copy goes unsettled, the page is refused with
// "Command {} gave no answer".
class Reply {
 public:
  // `deliver` receives the settled answer as the JSON text of
  // {"ok": value} or {"error": text}, exactly once.
  static Reply create(std::string command, std::function<void(std::string)> deliver);

  // Answers with a JSON value. Returns false when already settled.
  bool resolve(const orvane_core::json::Dom& value) const;
  // Answers with JSON text that is already valid (as record writers produce).
  bool resolve_json(std::string json_text) const;
  // Refuses the call with an error text. Returns false when already settled.
  bool reject(std::string_view error) const;
  bool settled() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

struct Call {
  std::string name;               // as the page sent it, byte for byte
  orvane_core::json::Value args;  // always an object
  std::string window;             // label of the calling window, from the shell
  Reply reply;
};

}  // namespace orvane_app_lib::shell
