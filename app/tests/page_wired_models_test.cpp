// The Model card in the real web view with the real model commands: no model,
// a download from a loopback server that fails and then succeeds, choosing the
// downloaded model, and removing it.

#include <orvane/core/models.hpp>

#include <string>

#include "support/loopback_models.hpp"
#include "support/wired_page.hpp"

namespace {

using orvane_app_tests::WiredPage;

constexpr std::string_view kId = "whisper-tiny-q5";

class ModelCard : public WiredPage {
 protected:
  const std::string row = "document.querySelector('.mrow[data-id=\"" + std::string(kId) + "\"]')";
  std::string row_msg() {
    const auto r = page("return " + row + ".querySelector('.row-msg').textContent;");
    return r.is_string() ? r.get<std::string>() : std::string();
  }
  // Clicks the row's button with this text.
  void click_in_row(std::string_view label) {
    page("Array.from(" + row + ".querySelectorAll('button')).find((b) => b.textContent === " +
         nlohmann::json(label).dump() + ").click();");
  }
  // Remove, then the second click that confirms it.
  void remove_row() {
    click_in_row("Remove");
    ASSERT_TRUE(until(row + ".querySelector('button.danger').textContent.startsWith('Delete ')"));
    click_in_row(page("return " + row + ".querySelector('button.danger').textContent;").get<std::string>());
  }
  // True in the page while the row has an enabled button with this text.
  std::string has_button(std::string_view label) {
    return row + " && Array.from(" + row +
           ".querySelectorAll('button')).some((b) => b.textContent === " + nlohmann::json(label).dump() +
           " && !b.disabled)";
  }
};

TEST_F(ModelCard, NoModelThenAFailedDownloadThenAGoodOneThenChosenThenRemoved) {
  const std::filesystem::path file = data_dir() / "models" / "ggml-tiny-q5_1.bin";
  orvane_app_tests::LoopbackModels hub;
  hub.broken = true;
  const auto commands = hub.commands();
  open(R"({"first_run_done": true})", commands);

  section("model");
  ASSERT_TRUE(until("document.getElementById('model-installed').textContent === 'Not installed'"))
      << text_of("model-installed");
  click("#manage");
  ASSERT_TRUE(until(has_button("Download")));

  click_in_row("Download");
  ASSERT_TRUE(until(row + ".querySelector('.row-msg').textContent !== ''"));
  EXPECT_EQ(row_msg().rfind("The download of ", 0), 0u) << row_msg();
  EXPECT_FALSE(std::filesystem::exists(file));
  ASSERT_TRUE(until(has_button("Download"))) << "no way to try again";

  // A download from the card pins what it fetched.
  hub.broken = false;
  click_in_row("Download");
  ASSERT_TRUE(until(row + ".textContent.includes('In use')")) << row_msg();
  EXPECT_EQ(std::filesystem::file_size(file), orvane_core::models::find(kId)->bytes);
  EXPECT_TRUE(until("document.getElementById('model-installed').textContent === 'Yes'"));
  EXPECT_TRUE(until("document.getElementById('model-selected').textContent === 'ggml-tiny-q5_1.bin'"))
      << text_of("model-selected");
  EXPECT_FALSE(page("return " + has_button("Remove") + ";").get<bool>()) << "the model in use offers Remove";

  // Back to Auto, then chosen by hand.
  click("#use-auto");
  ASSERT_TRUE(until(has_button("Use this model")));
  EXPECT_EQ(read_file(settings_file()).find(R"("model": "ggml-tiny-q5_1.bin")"), std::string::npos);
  click_in_row("Use this model");
  ASSERT_TRUE(until("document.getElementById('model-selected').textContent === 'ggml-tiny-q5_1.bin'"))
      << text_of("model-selected");
  EXPECT_NE(read_file(settings_file()).find(R"("model": "ggml-tiny-q5_1.bin")"), std::string::npos);

  // With another model on disk Auto keeps one, so back on Auto this one can go.
  sparse_model("ggml-base.en.bin");
  click("#use-auto");
  ASSERT_TRUE(until(has_button("Remove")));
  remove_row();
  ASSERT_TRUE(until("document.getElementById('manager-msg').textContent === 'Removed ggml-tiny-q5_1.bin'"))
      << text_of("manager-msg");
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(until(has_button("Download")));
}

}  // namespace
