// The script interface every page of our origin gets at document start.

#include <orvane/app/shell/scripts.hpp>
#include <orvane/app/version.hpp>

#include <string>

namespace orvane_app_lib::shell {

namespace {

// Captures what it needs before any page script runs, so a page that later
// replaces window.webkit or JSON cannot reroute its own calls.
constexpr std::string_view kInterfaceHead = R"JS((function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, 'appShell')) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.shell;
  if (!channel) return;
  var post = channel.postMessage.bind(channel);
  var stringify = JSON.stringify;
  var hasOwn = Object.prototype.hasOwnProperty;
  var P = Promise;
  var listeners = new Map();
  var nextId = 1;
  function text(e) {
    return (e && typeof e === 'object' && 'message' in e) ? String(e.message) : String(e);
  }
  function invoke(cmd, args) {
    var body;
    try {
      if (typeof cmd !== 'string') throw new TypeError('the command name must be a string');
      if (args === undefined || args === null) args = {};
      if (typeof args !== 'object' || Array.isArray(args))
        throw new TypeError('the arguments of ' + cmd + ' must be an object');
      body = stringify({cmd: cmd, args: args});
    } catch (e) {
      return P.reject(text(e));
    }
    return post(body).then(function (r) {
      if (r && hasOwn.call(r, 'error')) throw r.error;
      return r ? r.ok : null;
    }, function (e) {
      throw text(e);
    });
  }
  function listen(event, handler) {
    if (typeof event !== 'string') return P.reject('the event name must be a string');
    if (typeof handler !== 'function') return P.reject('listen needs a handler function');
    var id = nextId++;
    listeners.set(id, {event: event, handler: handler});
    return invoke('shell:event|listen', {event: event}).then(function () {
      return function unlisten() {
        if (listeners.delete(id))
          invoke('shell:event|unlisten', {event: event}).catch(function () {});
      };
    }, function (e) {
      listeners.delete(id);
      throw e;
    });
  }
  function deliver(event, payload) {
    listeners.forEach(function (l) {
      if (l.event !== event) return;
      try {
        l.handler({event: event, payload: payload});
      } catch (e) {
        setTimeout(function () { throw e; }, 0);
      }
    });
  }
  // This shell is the GTK one, so its pages always run on a Linux desktop; they
  // word things for it from this value, never from the user agent.
  var api = {invoke: invoke, listen: listen, platform: 'linux', version: ')JS";
// The version goes between the two halves; its text is digits and dots only.
constexpr std::string_view kInterfaceTail = R"JS('};
  Object.defineProperty(api, '__deliver', {value: deliver});
  Object.defineProperty(window, 'appShell', {value: Object.freeze(api), enumerable: true});
})();
)JS";

}  // namespace

// Gives the one script, which defines a frozen window.appShell once per document. Its invoke posts
// {"cmd","args"} text and turns a reply with its own "error" field into a rejection; listen adds
// the handler locally before asking the shell to listen and removes it if that call fails; the
// returned unlisten sends the shell's unlisten only the first time; __deliver calls each handler
// for the event and rethrows a handler's error from a timer, so one failing handler does not stop
// the rest.
std::span<const std::string_view> injected_scripts() {
  // Built once, on the first call; the version text lands inside the api object's quoted version
  // string.
  static const std::string kInterfaceScript =
      std::string(kInterfaceHead) + std::string(kVersion) + std::string(kInterfaceTail);
  // The array and the string it views are both static, so the returned span stays valid for the
  // whole program.
  static const std::string_view kScripts[] = {kInterfaceScript};
  return kScripts;
}

}  // namespace orvane_app_lib::shell
