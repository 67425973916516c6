// Text: Chinese, Thai and Latin glyphs from the right fonts, boxes when fonts are missing or
// broken, and bad input that must neither crash nor vanish.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/render/text_renderer.h"
#include "render_test_util.h"

namespace rf::render {
namespace {

using test::ink;

constexpr Rgba8 kBack{0, 0, 0, 255};
constexpr Rgba8 kWhite{255, 255, 255, 255};

SoftwareCanvas draw_text(TextRenderer& t, const std::string& text, float px = 32) {
  SoftwareCanvas c(400, 100, kBack);
  t.draw(c, TextCommand{{0, 0, 400, 100}, text, px, kWhite});
  return c;
}

TEST(Text, EachScriptDrawsFromARealFont) {
  RenderSettings s;
  ProblemList problems;
  TextRenderer fonts(s, problems);
  RenderSettings none;
  none.cjk_font = none.thai_font = "/nonexistent/font.ttf";
  ProblemList none_problems;
  TextRenderer boxes(none, none_problems);
  for (const std::string text : {"敌人", "เริ่ม", "Score"}) {
    const SoftwareCanvas real = draw_text(fonts, text);
    const SoftwareCanvas box = draw_text(boxes, text);
    EXPECT_GT(ink(real, 0, 0, 400, 100, kBack), 50) << text;
    EXPECT_GT(ink(box, 0, 0, 400, 100, kBack), 20) << text;
    EXPECT_NE(real.pixels(), box.pixels()) << text << " came out as boxes";
  }
  EXPECT_TRUE(problems.all().empty()) << problems.all().front();
  // Each missing font is reported once, however much text is drawn.
  EXPECT_EQ(none_problems.all().size(), 2u);
}

TEST(Text, ThaiMarksStackOnTheirBaseLetter) {
  RenderSettings s;
  ProblemList problems;
  TextRenderer t(s, problems);
  // The upper vowel and the tone mark of "ริ่" take no room of their own.
  EXPECT_NEAR(t.measure("เริ่ม", 40).width, t.measure("เรม", 40).width, 1.0f);
  EXPECT_GT(t.measure("เริ่ม", 40).width, 0);
  // A tone mark goes above an upper vowel (or the ring of sara am), and sits low without one.
  auto top = [&](const char* text) {
    const SoftwareCanvas c = draw_text(t, text, 60);
    for (int y = 0; y < c.height(); ++y)
      if (ink(c, 0, y, c.width(), y + 1, kBack) > 0) return y;
    return c.height();
  };
  EXPECT_LT(top("ริ่"), top("ริ") - 5);
  EXPECT_GT(top("ร่"), top("ริ่") + 5);
  EXPECT_GT(top("ต๋"), top("ติ๋") + 5);
  EXPECT_LT(top("น้ำ"), top("น้") - 5);
  EXPECT_TRUE(problems.all().empty());
}

TEST(Text, LinesAlignmentAndClipping) {
  RenderSettings s;
  ProblemList problems;
  TextRenderer t(s, problems);
  const TextRenderer::Extent one = t.measure("Score", 20), two = t.measure("Score\nScore", 20);
  EXPECT_FLOAT_EQ(two.width, one.width);
  EXPECT_NEAR(two.height, 2 * one.height, 0.01);

  SoftwareCanvas c(400, 100, kBack);
  t.draw(c, TextCommand{{0, 0, 400, 100}, "Score", 20, kWhite, TextAlign::left});
  EXPECT_GT(ink(c, 0, 0, 60, 100, kBack), 0);
  EXPECT_EQ(ink(c, 200, 0, 400, 100, kBack), 0);

  c.clear(kBack);
  t.draw(c, TextCommand{{100, 40, 130, 60}, "Score Score Score", 20, kWhite, TextAlign::left, true});
  EXPECT_GT(ink(c, 100, 40, 130, 60, kBack), 0);
  EXPECT_EQ(ink(c, 0, 0, 400, 100, kBack), ink(c, 100, 40, 130, 60, kBack));
  // The clip is given back after the text.
  c.fill_box({0, 0, 10, 10}, kWhite);
  EXPECT_EQ(c.pixel(5, 5), kWhite);
}

TEST(Text, BadInputDrawsSomethingAndNeverCrashes) {
  RenderSettings s;
  s.max_text_bytes = 64;
  ProblemList problems;
  TextRenderer t(s, problems);
  // Invalid UTF-8 shows as replacement characters rather than vanishing.
  EXPECT_GT(ink(draw_text(t, "\xFF\xFE\xE6\x95"), 0, 0, 400, 100, kBack), 0);
  // A glyph no font has (a private-use code point) is a box.
  EXPECT_GT(ink(draw_text(t, "\xEE\x80\x80"), 0, 0, 400, 100, kBack), 0);
  // Text over the byte limit is cut, sizes are capped, nonsense sizes draw nothing.
  EXPECT_FLOAT_EQ(t.measure(std::string(10000, 'W'), 20).width, t.measure(std::string(64, 'W'), 20).width);
  EXPECT_LT(t.measure(std::string(63, 'W'), 20).width, t.measure(std::string(64, 'W'), 20).width);
  EXPECT_LE(t.measure("W", 1e9f).height, t.measure("W", static_cast<float>(s.max_font_px)).height);
  for (float px : {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    EXPECT_EQ(ink(draw_text(t, "Score", px), 0, 0, 400, 100, kBack), 0) << px;
  SoftwareCanvas c(100, 100, kBack);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  t.draw(c, TextCommand{{nan, nan, nan, nan}, "Score", 20, kWhite});
  t.draw(c, TextCommand{{-1e30f, 0, -1e30f, 10}, "Score", 20, kWhite});
  // The private-use box above is the one problem: a shown text lacks a glyph.
  ASSERT_EQ(problems.all().size(), 1u);
  EXPECT_NE(problems.all()[0].find("U+E000"), std::string::npos) << problems.all()[0];
}

TEST(Text, EachCodePointNoFontHasIsReportedOnce) {
  RenderSettings s;
  ProblemList problems;
  TextRenderer t(s, problems);
  for (int i = 0; i < 3; ++i) {
    draw_text(t, "敌人 \xEE\x80\x81 Score \xEE\x80\x81");
    t.measure("\xEE\x80\x82", 20);
  }
  ASSERT_EQ(problems.all().size(), 2u);
  EXPECT_NE(problems.all()[0].find("U+E001"), std::string::npos) << problems.all()[0];
  EXPECT_NE(problems.all()[1].find("U+E002"), std::string::npos) << problems.all()[1];
  // Text in a script no font has stops being reported at a bound instead of filling the list.
  std::string many;
  for (char32_t cp = 0xE100; cp < 0xE400; ++cp) {
    many += static_cast<char>(0xE0 | (cp >> 12));
    many += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    many += static_cast<char>(0x80 | (cp & 0x3F));
    if (cp % 32 == 31) {
      t.measure(many, 10);
      many.clear();
    }
  }
  EXPECT_LT(problems.all().size(), 100u);
}

TEST(Text, AFileThatIsNotAFontGivesBoxes) {
  test::TempFolder dir;
  const std::string junk = dir.file("junk.ttf");
  std::ofstream(junk) << "this is not a font at all, just some text";
  RenderSettings s;
  s.cjk_font = junk;
  ProblemList problems;
  TextRenderer t(s, problems);
  // Latin falls back to the Thai font, which has it; Chinese has no font left and is boxed.
  EXPECT_GT(ink(draw_text(t, "Score 敌人"), 0, 0, 400, 100, kBack), 50);
  ASSERT_EQ(problems.all().size(), 1u);
  EXPECT_NE(problems.all()[0].find("junk.ttf"), std::string::npos);
}

}  // namespace
}  // namespace rf::render
