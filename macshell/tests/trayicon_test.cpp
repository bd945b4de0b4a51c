#include "orvane/macshell/trayicon.hpp"

#include <gtest/gtest.h>

namespace {

using orvane_macshell::trayicon::mark_rgba;

std::uint8_t alpha(const std::vector<std::uint8_t>& px, std::uint32_t n, std::uint32_t row,
                   std::uint32_t col) {
  return px[(static_cast<std::size_t>(row) * n + col) * 4 + 3];
}

TEST(MarkTest, SizeZeroHasNoImageAndTinySizesAreBlank) {
  EXPECT_FALSE(mark_rgba(0, 0).has_value());
  for (std::uint32_t n : {1u, 2u}) {
    auto px = mark_rgba(n, 0xFFFFFF);
    ASSERT_TRUE(px.has_value());
    ASSERT_EQ(px->size(), n * n * 4);
    for (std::size_t i = 3; i < px->size(); i += 4) EXPECT_EQ((*px)[i], 0) << n;
  }
}

TEST(MarkTest, At36TheCapsuleSpansRows11To25WithBarsCutOut) {
  const auto px = mark_rgba(36, 0xFF000000).value();
  ASSERT_EQ(px.size(), 36u * 36u * 4u);
  for (std::uint32_t row : {0u, 5u, 10u, 25u, 30u, 35u})
    for (std::uint32_t col = 0; col < 36; ++col) EXPECT_EQ(alpha(px, 36, row, col), 0) << row << "," << col;
  // One pixel of margin left and right: column 0 and 35 hold at most a sliver.
  for (std::uint32_t row = 0; row < 36; ++row) {
    EXPECT_EQ(alpha(px, 36, row, 0), 0);
    EXPECT_EQ(alpha(px, 36, row, 35), 0);
  }
  EXPECT_EQ(alpha(px, 36, 17, 3), 255);   // inside the capsule, left of bar 1
  EXPECT_EQ(alpha(px, 36, 17, 11), 255);  // between bars 1 and 2
  EXPECT_EQ(alpha(px, 36, 17, 14), 0);    // the middle of bar 2
  EXPECT_EQ(alpha(px, 36, 13, 14), 0);    // bar 2 is tall
  EXPECT_EQ(alpha(px, 36, 13, 9), 255);   // bar 1 is short
  // The edge is anti-aliased: some pixel in the top row of the capsule is partly covered.
  bool partial = false;
  for (std::uint32_t col = 0; col < 36; ++col) {
    const auto a = alpha(px, 36, 11, col);
    partial |= a > 0 && a < 255;
  }
  EXPECT_TRUE(partial);
  // Black: the top byte of the colour is ignored.
  for (std::size_t i = 0; i < px.size(); i += 4) {
    EXPECT_EQ(px[i], 0);
    EXPECT_EQ(px[i + 1], 0);
    EXPECT_EQ(px[i + 2], 0);
  }
}

TEST(MarkTest, ColourBytesFillEveryPixelTransparentOnesIncluded) {
  const auto px = mark_rgba(20, 0xAB123456).value();
  for (std::size_t i = 0; i < px.size(); i += 4) {
    ASSERT_EQ(px[i], 0x12);
    ASSERT_EQ(px[i + 1], 0x34);
    ASSERT_EQ(px[i + 2], 0x56);
  }
}

TEST(MarkTest, MarkIsSymmetricAboutItsHorizontalCentre) {
  const auto px = mark_rgba(36, 0).value();
  int differing = 0;
  for (std::uint32_t row = 0; row < 36; ++row)
    for (std::uint32_t col = 0; col < 36; ++col)
      differing += std::abs(alpha(px, 36, row, col) - alpha(px, 36, 35 - row, col)) > 4;
  EXPECT_EQ(differing, 0);
}

}  // namespace
