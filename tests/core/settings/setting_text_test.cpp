/*
 * Table-driven checks of the text forms that settings use: booleans, 32-bit decimal integers, and
 * a 54-character hexadecimal record of a window's bounds, restored bounds and show state. Further
 * checks cover how a stored frame is placed back on the screens. Each table pairs an input with
 * the value expected, or with nullopt where the text must be refused. A failing text is printed in
 * quotes so that leading or trailing spaces show.
 */
#include "settings/setting_text.h"

#include <gtest/gtest.h>

namespace {

TEST(SettingText, BooleansReadInAnyCaseAndNothingElse) {
  const struct {
    const char* text;
    std::optional<bool> expected;
  } cases[] = {
      {"true", true},          {"True", true},          {"TRUE", true},         {"tRuE", true},
      {"false", false},        {"False", false},        {"FALSE", false},       {"yes", std::nullopt},
      {"1", std::nullopt},     {"0", std::nullopt},     {"", std::nullopt},     {" true", std::nullopt},
      {"true ", std::nullopt}, {"truex", std::nullopt}, {"fals", std::nullopt},
  };
  // Only the exact spellings true and false parse, in any letter case; digits, "yes", surrounding
  // spaces and partial words are refused. Formatting gives the capitalised forms.
  for (const auto& c : cases) EXPECT_EQ(ParseBoolean(c.text), c.expected) << '"' << c.text << '"';
  EXPECT_STREQ(FormatBoolean(true), "True");
  EXPECT_STREQ(FormatBoolean(false), "False");
}

TEST(SettingText, IntegersAreWholeDecimalTextsThatFit32Bits) {
  const struct {
    const char* text;
    std::optional<int32_t> expected;
  } cases[] = {
      {"0", 0},
      {"7", 7},
      {"512", 512},
      {"-5", -5},
      {"+12", 12},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"+-3", std::nullopt},
      {"--3", std::nullopt},
      {"abc", std::nullopt},
      {"12a", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"3.0", std::nullopt},
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  // Both ends of the 32-bit range parse, while one past either end fails. An optional sign and
  // leading zeros are accepted; spaces, decimal points, exponents and hex prefixes are not.
  for (const auto& c : cases) EXPECT_EQ(ParseInteger(c.text), c.expected) << '"' << c.text << '"';
}

TEST(WindowStateRecord, FormatsNineSixDigitUpperCaseHexFields) {
  TWindowState state;
  state.Bounds = {100, 50, 640, 480};
  state.RestoredBounds = {10, 20, 0xABCDEF, 0x123};
  // The fields in order are left, top, width and height of Bounds, the same four of
  // RestoredBounds, then the show state. So 100 becomes 000064, 640 becomes 000280, 480 becomes
  // 0001E0, and Normal is 000000.
  EXPECT_EQ(FormatWindowState(state),
            "000064000032000280"
            "0001E0"
            "00000A000014ABCDEF000123"
            "000000");

  state.ShowState = TWindowShowState::Minimized;
  // The show state is the ninth field, starting at offset 8 × 6 = 48; Minimized writes 1 and
  // Maximized writes 2.
  EXPECT_EQ(FormatWindowState(state).substr(48), "000001");
  state.ShowState = TWindowShowState::Maximized;
  EXPECT_EQ(FormatWindowState(state).substr(48), "000002");
  EXPECT_EQ(FormatWindowState(TWindowState{}), std::string(54, '0'));
}

TEST(WindowStateRecord, ClampsValuesThatDoNotFitAField) {
  TWindowState state;
  state.Bounds = {-8, -1, 0x1000000, INT32_MAX};
  state.RestoredBounds = {INT32_MIN, 0xFFFFFF, 5, 6};
  // Values below zero become 000000 and values above 0xFFFFFF become FFFFFF. Here -8, -1 and
  // INT32_MIN clamp low, 0x1000000 and INT32_MAX clamp high, and 0xFFFFFF itself fits.
  EXPECT_EQ(FormatWindowState(state),
            "000000000000FFFFFFFFFFFF"
            "000000FFFFFF000005000006"
            "000000");
}

TEST(WindowStateRecord, ParsesWhatItFormats) {
  TWindowState state;
  state.Bounds = {100, 50, 640, 480};
  state.RestoredBounds = {0, 0, 1920, 1080};
  for (auto show : {TWindowShowState::Normal, TWindowShowState::Minimized, TWindowShowState::Maximized}) {
    state.ShowState = show;
    EXPECT_EQ(ParseWindowState(FormatWindowState(state)), state);
  }
  // Lower-case digits are read too; a show state other than 1 or 2 is normal.
  const auto parsed = ParseWindowState("0000ff000000000000000000000000000000000000000000000005");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->Bounds.Left, 255);
  EXPECT_EQ(parsed->ShowState, TWindowShowState::Normal);
}

TEST(WindowStateRecord, RejectsMalformedRecords) {
  const std::string good =
      FormatWindowState(TWindowState{{1, 2, 3, 4}, {5, 6, 7, 8}, TWindowShowState::Normal});
  ASSERT_TRUE(ParseWindowState(good).has_value());
  // Each case breaks one rule: a length other than 54, non-hex digits, a sign or space inside a
  // field, or an embedded NUL. The NUL case is built with an explicit length so the string is not
  // cut at it.
  const std::string cases[] = {
      "",
      good.substr(0, 53),
      good + "0",
      std::string(54, 'G'),
      "-00001" + good.substr(6),
      " 00001" + good.substr(6),
      good.substr(0, 30) + "00 0AB" + good.substr(36),
      good.substr(0, 53) + "x",
      std::string("0000010000020000030000040000050000060000070000\0008000000", 54),
  };
  for (const auto& record : cases) EXPECT_FALSE(ParseWindowState(record).has_value()) << '"' << record << '"';
}

TEST(WindowStateRecord, MaximizedWindowsComeBackAtTheirRestoredBounds) {
  TWindowState state;
  state.Bounds = {0, 0, 1920, 1080};
  state.RestoredBounds = {100, 50, 640, 480};
  state.ShowState = TWindowShowState::Maximized;
  // A maximized window is placed at its restored bounds with the maximize flag set; every other
  // state uses Bounds unchanged.
  EXPECT_EQ(WindowPlacementFor(state), (TWindowPlacement{{100, 50, 640, 480}, true}));

  state.ShowState = TWindowShowState::Minimized;
  EXPECT_EQ(WindowPlacementFor(state), (TWindowPlacement{{0, 0, 1920, 1080}, false}));
  state.ShowState = TWindowShowState::Normal;
  EXPECT_EQ(WindowPlacementFor(state), (TWindowPlacement{{0, 0, 1920, 1080}, false}));
}

// Two screens side by side, the second one lower; home is the first one's
// top-left corner below a panel.
TEST(WindowStateRecord, FramesOnNoScreenGoHome) {
  // The second screen spans x 1920 to 3199 and y 200 to 1223. A frame at y 0 therefore needs a
  // height over 200 to reach the screen's first row: 190 misses and 201 hits.
  const std::vector<TWindowBounds> screens = {{0, 0, 1920, 1080}, {1920, 200, 1280, 1024}};
  const TWindowPoint home{0, 30};
  const TWindowSize size{890, 623};
  const struct {
    TWindowBounds Frame;
    bool Kept;
  } cases[] = {
      {{699, 370, 890, 623}, true},
      {{2500, 900, 890, 623}, true},            // on the second screen only
      {{0xF00000, 0xF00000, 890, 623}, false},  // far off
      {{0xFFFFFF, 0, 0xFFFFFF, 623}, false},    // a huge size cannot reach back
      {{1920, 0, 890, 190}, false},             // in the gap above the second screen
      {{1920, 0, 890, 201}, true},              // one row reaches it
      {{-889, 100, 890, 623}, true},            // one column still on the left screen
      {{-890, 100, 890, 623}, false},
      {{3200, 500, 0, 0}, false},  // no size: taken at the window's size
      {{3199, 500, 0, 0}, true},
      {{0, 1080, 0, 0}, false},  // below the first, left of the second
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Frame.Left << "," << c.Frame.Top << " " << c.Frame.Width << "x"
                                    << c.Frame.Height);
    // A kept frame must come back untouched, and a moved one keeps its own width and height and
    // only goes to home. A zero-sized frame is tested at 890×623: from 3200 it lies past the
    // second screen's last column, while from 3199 it overlaps it.
    const TWindowBounds placed = KeptOnScreen(c.Frame, screens, size, home);
    const TWindowBounds moved{home.Left, home.Top, c.Frame.Width, c.Frame.Height};
    EXPECT_EQ(placed, c.Kept ? c.Frame : moved);
  }
  // With an empty screen list the frame goes home.
  EXPECT_EQ(KeptOnScreen({5, 5, 10, 10}, {}, size, home), (TWindowBounds{0, 30, 10, 10}))
      << "no screen at all";
}

}  // namespace
