/*
 * Exercises the shared runtime state and the machine profile: the language getters and their
 * English fallback, the write-once holder, the reset used between tests, the model-installed mark
 * that a wait consumes, and how profile derives RAM, cores, CPU class and GPU from the platform's
 * system info, the cached settings and the recogniser's reported GPU status. Every test runs on
 * RuntimeFixture, which installs a fresh simulated platform and clears languages, test flags and
 * the installed mark before and after. The test class also clears the GPU status, so one test's
 * report cannot reach the next profile.
 */
#include <orvane/app/machine.hpp>
#include <orvane/app/runtime_state.hpp>
#include <orvane/core/stt.hpp>

#include "support/runtime_support.hpp"
#include "thread_wait.hpp"

#include <atomic>
#include <future>
#include <thread>

namespace rs = orvane_app_lib::runtime_state;
using orvane_core::settings::Settings;
using runtime_test::RuntimeFixture;

namespace {

class RuntimeStateTest : public RuntimeFixture {
 protected:
  // The GPU status is process-wide and the GPU test sets it, so it is cleared here before the base
  // tear-down; otherwise later profiles would skip the cached-setting path.
  void TearDown() override {
    orvane_core::stt::set_gpu_status({});
    RuntimeFixture::TearDown();
  }
};

TEST_F(RuntimeStateTest, LanguagesFallBackToEnglishAndReplaceEachOther) {
  EXPECT_EQ(rs::primary_language(), "en");
  EXPECT_EQ(rs::secondary_language(), std::nullopt);
  rs::set_languages("ur", "ar");
  EXPECT_EQ(rs::primary_language(), "ur");
  EXPECT_EQ(rs::secondary_language(), "ar");
  // An empty primary reads back as "en" and nullopt clears the secondary, so this call restores
  // the defaults the first two checks saw.
  rs::set_languages("", std::nullopt);
  EXPECT_EQ(rs::primary_language(), "en");
  EXPECT_EQ(rs::secondary_language(), std::nullopt);
}

TEST_F(RuntimeStateTest, SetOnceKeepsTheFirstValue) {
  orvane_app_lib::SetOnce<std::string> once;
  EXPECT_EQ(once.get(), nullptr);
  EXPECT_TRUE(once.set("ggml-base.bin"));
  // A second set returns false and keeps the first value; only reset() lets a new value in, as the
  // steps below show.
  EXPECT_FALSE(once.set("ggml-small.bin"));
  ASSERT_NE(once.get(), nullptr);
  EXPECT_EQ(*once.get(), "ggml-base.bin");
  once.reset();
  EXPECT_EQ(once.get(), nullptr);
  EXPECT_TRUE(once.set("ggml-small.bin"));
  EXPECT_EQ(*once.get(), "ggml-small.bin");
}

TEST_F(RuntimeStateTest, TheFixturesResetLeavesNothingOfAPublishedModelOrAnArmedFlag) {
  rs::set_languages("ur", "ar");
  rs::MODEL_NAME.set("ggml-base.bin");
  rs::LOADED.write(Settings::defaults());
  rs::notify_model_installed();
  for (std::atomic<bool>* flag :
       {&rs::TRY_IT, &rs::SELF_TEST, &rs::HOTKEY_TEST, &rs::HOTKEY_LIVE, &rs::STT_MULTILINGUAL})
    *flag = true;

  // reset_for_tests clears more than the fixture's reset_state: the model name, the loaded
  // settings, HOTKEY_LIVE and STT_MULTILINGUAL as well, which the checks below require.
  rs::reset_for_tests();
  // The stored primary is the raw empty string; only primary_language() turns it into "en".
  EXPECT_EQ(rs::PRIMARY_LANGUAGE.read(), "");
  EXPECT_EQ(rs::secondary_language(), std::nullopt);
  EXPECT_EQ(rs::MODEL_NAME.get(), nullptr);
  EXPECT_FALSE(rs::LOADED.read().has_value());
  {
    std::lock_guard lock(rs::MODEL_INSTALLED.mutex);
    EXPECT_FALSE(rs::MODEL_INSTALLED.installed);
  }
  for (const std::atomic<bool>* flag :
       {&rs::TRY_IT, &rs::SELF_TEST, &rs::HOTKEY_TEST, &rs::HOTKEY_LIVE, &rs::STT_MULTILINGUAL})
    EXPECT_FALSE(*flag);
  EXPECT_TRUE(rs::MODEL_NAME.set("ggml-small.bin")) << "a model can be published again";
}

TEST_F(RuntimeStateTest, ANotificationBeforeTheWaitIsKeptAndConsumed) {
  rs::notify_model_installed();
  rs::notify_model_installed();
  rs::wait_for_model();  // returns at once: the two marks count as one
  std::lock_guard lock(rs::MODEL_INSTALLED.mutex);
  // The wait consumed the mark, so installed is false again and a later wait would block.
  EXPECT_FALSE(rs::MODEL_INSTALLED.installed);
}

TEST_F(RuntimeStateTest, TheSecondWaitBlocksUntilTheNextNotification) {
  rs::notify_model_installed();
  rs::notify_model_installed();
  rs::wait_for_model();
  std::atomic<bool> woke{false};
  std::atomic<pid_t> waiter_id{0};
  auto waiter = std::async(std::launch::async, [&] {
    waiter_id = orvane_test::thread_id();
    rs::wait_for_model();
    woke = true;
  });
  // The waiter cannot have passed: nothing was marked since the first wait.
  EXPECT_TRUE(orvane_test::until_waiting(waiter_id)) << "the second wait did not block";
  EXPECT_FALSE(woke);
  rs::notify_model_installed();
  // get() returns only after the notify above woke the wait and the task finished.
  waiter.get();
  EXPECT_TRUE(woke);
}

TEST_F(RuntimeStateTest, ProfileReadsTheMachineWithFallbacks) {
  Settings s = Settings::defaults();
  // 8 << 30 bytes is 8 GiB, which profile reports as 8192 MB.
  system->memory = std::uint64_t{8} << 30;
  system->cores = 10;
  auto p = orvane_app_lib::machine::profile(*platform, s);
  EXPECT_EQ(p.ram_mb, 8192u);
  EXPECT_EQ(p.logical_cores, 10u);
  EXPECT_EQ(p.cpu_class, 0);
  // With no memory figure and zero cores, profile falls back to 4096 MB and 4 cores.
  system->memory.reset();
  system->cores = 0;
  p = orvane_app_lib::machine::profile(*platform, s);
  EXPECT_EQ(p.ram_mb, 4096u);
  EXPECT_EQ(p.logical_cores, 4u);
}

TEST_F(RuntimeStateTest, ProfileClassFollowsTheCachedBenchmark) {
  // Each row pairs a cached benchmark time with the class expected: none gives 0, 0 to 900 ms
  // gives 3, 901 to 2200 ms gives 2, and above 2200 ms gives 1; the pairs 900/901 and 2200/2201
  // pin both edges.
  const std::pair<std::optional<std::uint64_t>, int> rows[] = {{std::nullopt, 0}, {0, 3},    {900, 3},
                                                               {901, 2},          {2200, 2}, {2201, 1}};
  for (const auto& [ms, cls] : rows) {
    Settings s = Settings::defaults();
    s.cpu_benchmark_ms = ms;
    EXPECT_EQ(orvane_app_lib::machine::profile(*platform, s).cpu_class, cls)
        << (ms ? std::to_string(*ms) : "none");
  }
}

TEST_F(RuntimeStateTest, ProfileGpuTrustsTheCacheOnlyUntilTheLibrarySpoke) {
  using orvane_core::stt::GpuStatus;
  Settings cached = Settings::defaults();
  cached.gpu_backend = "Metal";
  Settings none = Settings::defaults();
  // With no status reported, the cached gpu_backend decides; once the library reported NoGpu or a
  // backend, its report wins over the cache either way.
  orvane_core::stt::set_gpu_status({});
  EXPECT_TRUE(orvane_app_lib::machine::profile(*platform, cached).gpu);
  EXPECT_FALSE(orvane_app_lib::machine::profile(*platform, none).gpu);
  orvane_core::stt::set_gpu_status({GpuStatus::Kind::NoGpu, ""});
  EXPECT_FALSE(orvane_app_lib::machine::profile(*platform, cached).gpu);
  orvane_core::stt::set_gpu_status({GpuStatus::Kind::Backend, "Metal"});
  EXPECT_TRUE(orvane_app_lib::machine::profile(*platform, none).gpu);
}

}  // namespace
