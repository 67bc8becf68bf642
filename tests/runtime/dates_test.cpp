/*
 * Checks dates kept as day numbers, and their text under the run's date format. make_date and
 * split_date convert between calendar parts and day numbers, with an empty Date standing for a day
 * that does not exist. DTOC and CTOD take the format, and CTOD the epoch, from the shared
 * settings, so tests of text set these first and a fixture puts them back.
 */
#include <string>

#include <gtest/gtest.h>

#include "runtime/dates.h"
#include "runtime/settings.h"

namespace vx {
namespace {

TEST(Dates, DayNumbersAreJulianDayNumbers) {
  EXPECT_EQ(make_date(2000, 1, 1).day, 2451545);
  // This day's noon is 2400001, since modified Julian dates count from its midnight, 2400000.5.
  EXPECT_EQ(make_date(1858, 11, 17).day, 2400001);
  EXPECT_EQ(make_date(2008, 3, 1).day - make_date(2008, 2, 28).day, 2);  // leap year
  EXPECT_EQ(make_date(1900, 3, 1).day - make_date(1900, 2, 28).day, 1);  // not a leap year
}

TEST(Dates, MakeAndSplitAgreeOverTheWholeRange) {
  for (int year : {0, 1, 4, 99, 100, 1582, 1899, 1900, 1999, 2000, 2008, 2100, 9999}) {
    for (int month = 1; month <= 12; ++month) {
      for (int day : {1, 28, 29, 30, 31}) {
        const Date date = make_date(year, month, day);
        // Combinations such as 31 April have no day number to split.
        if (date.empty()) continue;
        const DateParts want{year, month, day};
        EXPECT_EQ(split_date(date), want) << year << "-" << month << "-" << day;
        // The following day number must be the first of a month exactly when day + 1 does not
        // exist in this one. For 28 February 1900 both sides are true; after 31 December 9999
        // split_date must still work one day past make_date's range.
        EXPECT_EQ(split_date(Date{date.day + 1}).day == 1, make_date(year, month, day + 1).empty());
      }
    }
  }
}

TEST(Dates, InvalidDaysGiveTheEmptyDate) {
  struct Case {
    int year, month, day;
  };
  const Case cases[] = {{2008, 2, 30}, {2007, 2, 29}, {1900, 2, 29}, {2008, 4, 31}, {2008, 13, 1},
                        {2008, 0, 1},  {2008, 1, 0},  {-1, 1, 1},    {10000, 1, 1}};
  for (const auto& c : cases) {
    EXPECT_TRUE(make_date(c.year, c.month, c.day).empty())
        << c.year << "-" << c.month << "-" << c.day;
  }
  // 2000 is a leap year because 400 divides it, unlike 1900; year 0 is the lowest accepted and is
  // not the empty date.
  EXPECT_FALSE(make_date(2000, 2, 29).empty());
  EXPECT_FALSE(make_date(0, 1, 1).empty());
  EXPECT_EQ(split_date(Date{}), DateParts{});
}

// The run's date format, restored afterwards.
class DateTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    // The whole settings are saved, since tests here change the epoch as well as the format.
    saved_ = settings();
    settings().date_format = "dd/mm/yy";
  }
  void TearDown() override { settings() = saved_; }

 private:
  Settings saved_;
};

TEST_F(DateTexts, Written) {
  struct Case {
    const char* format;
    Date date;
    const char* want;
  };
  // An empty date keeps the separators and writes blanks for the digits; format letters work in
  // either case, and yyyy pads year 5 to 0005.
  const Case cases[] = {
      {"dd/mm/yy", make_date(2008, 3, 3), "03/03/08"},
      {"dd/mm/yy", make_date(1999, 12, 31), "31/12/99"},
      {"dd/mm/yy", Date{}, "  /  /  "},
      {"mm/dd/yy", make_date(2008, 3, 4), "03/04/08"},
      {"dd.mm.yyyy", make_date(2008, 3, 4), "04.03.2008"},
      {"yyyy-mm-dd", make_date(5, 11, 9), "0005-11-09"},
      {"YYYY/MM/DD", Date{}, "    /  /  "},
  };
  for (const auto& c : cases) {
    settings().date_format = c.format;
    EXPECT_EQ(DTOC(c.date), c.want) << c.format;
  }
}

TEST_F(DateTexts, Read) {
  struct Case {
    const char* format;
    const char* text;
    Date want;
  };
  // Separators need not match the format, and leading or repeated ones are skipped. Blanks vanish
  // even inside a number, so "1 2" is month 12. Text after the third number is ignored, while a
  // missing or impossible part gives the empty date. Year 08 becomes 1908 under the epoch the
  // settings start with.
  const Case cases[] = {
      {"dd/mm/yy", "  /  /  ", Date{}},
      {"dd/mm/yy", "31/02/08", Date{}},
      {"dd/mm/yy", "03/03/08", make_date(1908, 3, 3)},
      {"dd/mm/yy", "31/12/99", make_date(1999, 12, 31)},
      {"dd/mm/yy", "3/3/2008", make_date(2008, 3, 3)},
      {"dd/mm/yy", " 3 / 1 2/ 0 8", make_date(1908, 12, 3)},
      {"dd/mm/yy", "03-03-08", make_date(1908, 3, 3)},
      {"dd/mm/yy", "//03/03/08", make_date(1908, 3, 3)},
      {"dd/mm/yy", "03//03/08", make_date(1908, 3, 3)},
      {"dd/mm/yy", "03/03/08/11", make_date(1908, 3, 3)},
      {"dd/mm/yy", "03/03", Date{}},
      {"dd/mm/yy", "00/03/08", Date{}},
      {"dd/mm/yy", "03/13/08", Date{}},
      {"dd/mm/yy", "99999999999999999999/1/1", Date{}},
      {"dd/mm/yy", "", Date{}},
      {"mm/dd/yy", "03/04/08", make_date(1908, 3, 4)},
      {"yyyy.mm.dd", "2008.03.04", make_date(2008, 3, 4)},
  };
  for (const auto& c : cases) {
    settings().date_format = c.format;
    EXPECT_EQ(CTOD(c.text), c.want) << c.format << " \"" << c.text << '"';
  }
}

TEST_F(DateTexts, TwoDigitYearsFollowTheEpoch) {
  // The epoch opens a hundred-year window, here 1950 to 2049, so 49 falls at its end and 50 at its
  // start.
  settings().epoch = 1950;
  EXPECT_EQ(CTOD("01/01/49"), make_date(2049, 1, 1));
  EXPECT_EQ(CTOD("01/01/50"), make_date(1950, 1, 1));
}

TEST_F(DateTexts, WrittenDatesReadBack) {
  for (const char* format : {"dd/mm/yy", "mm/dd/yyyy", "yy.mm.dd"}) {
    settings().date_format = format;
    // A yy format drops the century, so only years inside the epoch's window survive the trip:
    // 2008 would be written 08 and read back as 1908.
    for (Date date : {make_date(1900, 1, 1), make_date(1999, 12, 31), make_date(1955, 6, 15)}) {
      EXPECT_EQ(CTOD(DTOC(date)), date) << format << " " << DTOC(date);
    }
  }
}

}  // namespace
}  // namespace vx
