// Counts in German texts, grouped by points under any locale.
#include "german_number.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <clocale>
#include <string>

#include "debug/symbol_table.h"
#include "terminal/terminal_paste.h"
#include "windows/debugger_format.h"

namespace {

// Each case expects a point before every three digits counted from the right: 1234567 gives
// 1.234.567, values below 1000 get none, and UINT64_MAX checks the twenty-digit case.
TEST(GermanNumber, GroupsThousandsByPoints) {
  const struct {
    uint64_t Value;
    const char* Text;
  } cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1.000"},
      {72000, "72.000"},
      {100000, "100.000"},
      {1234567, "1.234.567"},
      {UINT64_MAX, "18.446.744.073.709.551.615"},
  };
  for (const auto& c : cases) EXPECT_EQ(GermanNumber(c.Value), c.Text) << c.Value;
}

// The texts that count things say so the German way whatever the locale.
TEST(GermanNumber, TextsUnderAnEnglishLocale) {
  // The Qt default locale and the C locale are saved here and restored at the end, so the switch
  // to US English, whose grouping uses commas, stays inside this test.
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  const std::string cLocale = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, "en_US.UTF-8");

  EXPECT_NE(PasteQuestionText(72000).find("hat 72.000 Zeichen."), std::string::npos);
  const std::vector<TSymbolFileProblem> problems(1500,
                                                 TSymbolFileProblem{"x.map", 7, "unreadable symbol line"});
  // With 1500 problems and 2 passed as the last argument, the remainder counted is 1500 minus 2,
  // which is 1.498.
  const std::string message = SymbolProblemsMessage("x.map", problems, 2);
  EXPECT_NE(message.find("1.500 Zeilen sind nicht lesbar"), std::string::npos) << message;
  EXPECT_NE(message.find("… und 1.498 weitere."), std::string::npos) << message;

  std::setlocale(LC_ALL, cLocale.c_str());
  QLocale::setDefault(before);
}

}  // namespace
