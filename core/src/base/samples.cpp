/*
 * Holds fixed sample texts for the Urdu and Arabic codes and returns one by its language code, or
 * nothing for any other code.
 */
#include <orvane/core/samples.hpp>

namespace orvane_core::samples {
namespace {

constexpr Sample kUrdu{
    "ur",
    "ان کے دور میں روشنی کی آلودگی اتنا بڑا مسئلہ نہیں تھا جتنا کہ آج ہے۔ ان کی رہائش ایسے شہروں یا علاقوں میں "
    "تھی جہاں جدید دور میں تعمیر کیے گئے مقامات کے مقابلے میں باآسانی پہنچا جا سکتا تھا۔"};
constexpr Sample kArabic{
    "ar",
    "نصنع بيوتنا وملابسنا من النباتات. معظم الطعام الذي نتناوله من النباتات كذلك. بدون النباتات، لا يمكن "
    "للحيوانات البقاء"};

}  // namespace

// Matching is exact, so "UR" or "en" yields nullopt.
std::optional<Sample> get(std::string_view code) {
  if (code == kUrdu.code) return kUrdu;
  if (code == kArabic.code) return kArabic;
  return std::nullopt;
}

}  // namespace orvane_core::samples
