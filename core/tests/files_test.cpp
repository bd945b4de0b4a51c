#include <orvane/core/files.hpp>

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.hpp"

using namespace orvane_core;

TEST(Files, WholeWriteReplacesAndReadChecksUtf8) {
  const orvane_test::TempDir temp("orvane-files");
  const auto& dir = temp.path();
  const auto p = dir / "state.json";
  ASSERT_TRUE(files::write_whole(p, "first, longer content").has_value());
  ASSERT_TRUE(files::write_whole(p, "second").has_value());
  EXPECT_EQ(files::read_text(p).value(), "second");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);  // no temporary left behind
  ASSERT_TRUE(files::write_whole(p, "bad \xFF").has_value());
  EXPECT_EQ(files::read_text(p).error(), "stream did not contain valid UTF-8");
  EXPECT_FALSE(files::read_text(dir / "missing").has_value());
  EXPECT_FALSE(files::write_whole(dir / "no" / "such", "x").has_value());
}
