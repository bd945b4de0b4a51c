// A page's confirm() is asked by the window, which answers now or later; any
// other script dialog is WebKit's own.

#include "module.hpp"

#include <memory>

namespace orvane_app_lib::shell::web {

namespace {

// One question, with the dialog and its view kept until it is answered.
class Question {
 public:
  Question(WebKitScriptDialog* dialog, WebKitWebView* view) : dialog_(dialog), view_(view) {
    webkit_script_dialog_ref(dialog_);
    g_object_ref(view_);
  }
  // Never answered: the cancelling answer.
  ~Question() {
    answer(false);
    webkit_script_dialog_unref(dialog_);
    g_object_unref(view_);
  }
  Question(const Question&) = delete;
  Question& operator=(const Question&) = delete;

  void answer(bool yes) {
    if (answered_) return;
    answered_ = true;
    webkit_script_dialog_confirm_set_confirmed(dialog_, yes ? TRUE : FALSE);
    // Answered inside the signal, the dialog ends as the handler returns.
    if (!in_signal_) webkit_script_dialog_close(dialog_);
  }
  void signal_returned() { in_signal_ = false; }

 private:
  WebKitScriptDialog* dialog_;
  WebKitWebView* view_;
  bool in_signal_ = true;
  bool answered_ = false;
};

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data) {
  if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
  auto* v = static_cast<WebView*>(data);
  const gchar* text = webkit_script_dialog_get_message(dialog);
  auto question = std::make_shared<Question>(dialog, view);
  v->events.confirm(std::string(text ? text : ""), [question](bool yes) { question->answer(yes); });
  question->signal_returned();
  return TRUE;
}

}  // namespace

void attach_dialogs(WebView& v) {
  g_signal_connect(v.view, "script-dialog", G_CALLBACK(on_script_dialog), &v);
}

}  // namespace orvane_app_lib::shell::web
