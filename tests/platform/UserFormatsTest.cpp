/*
 * Tests UserFormats, built from a QLocale, for time output and short-date input. FormatLongTime
 * must give no time zone. ParseShortDate takes text and a reference "today" and returns an
 * optional date, empty when the text is not a real date. A two-digit year is resolved against that
 * today. FormatStoredDate always writes four year digits, so stored text reads back the same
 * whatever today is. Round trips pair each writer with ParseShortDate.
 */
#include <gtest/gtest.h>

#include "platform/UserFormats.h"

TEST(UserFormats, LongTimeHasNoTimeZone) {
  struct Case {
    const char* locale;
    const char* expected;
  };
  // The en_US expectation has a narrow no-break space before PM.
  const Case cases[] = {{"de_DE", "14:03:22"}, {"en_US", "2:03:22\u202fPM"}, {"C", "14:03:22"}};
  for (const Case& c : cases) {
    const UserFormats formats{QLocale(QString::fromLatin1(c.locale))};
    const QString shown = formats.FormatLongTime(QTime(14, 3, 22));
    // Some locale data separate the day period with a plain space, some with a narrow one.
    QString normalised = shown;
    // Both sides are normalised, so either separator passes.
    normalised.replace(QChar(0x202f), QLatin1Char(' '));
    QString expected = QString::fromUtf8(c.expected);
    expected.replace(QChar(0x202f), QLatin1Char(' '));
    // The locale's own format is printed on failure, since locale data decides the output.
    EXPECT_EQ(normalised, expected) << c.locale << " format " << formats.LongTimeFormat().toStdString();
  }
}

TEST(UserFormats, StoredDatesAreReadLeniently) {
  struct Case {
    const char* locale;
    const char* text;
    QDate expected;  // null: not a date
  };
  // These cases cover other separators, surrounding spaces that are ignored, and the English slash
  // form read day first under ru_RU (11 July). They also cover impossible days or months, too few
  // or too many fields, five-digit years, and C-locale month names in any case. Each of these
  // gives an empty result.
  const Case cases[] = {
      {"ru_RU", "07.11.1997", QDate(1997, 11, 7)},
      {"ru_RU", "7-11-97", QDate(1997, 11, 7)},
      {"ru_RU", " 05.03.2001 ", QDate(2001, 3, 5)},
      {"ru_RU", "5.3.29", QDate(2029, 3, 5)},
      {"ru_RU", "5.3.30", QDate(2030, 3, 5)},
      {"ru_RU", "11/07/1997", QDate(1997, 7, 11)},  // the English form, read day first
      {"ru_RU", "29.02.2024", QDate(2024, 2, 29)},
      {"ru_RU", "29.02.2023", QDate()},
      {"ru_RU", "31.04.2021", QDate()},
      {"ru_RU", "00.01.2021", QDate()},
      {"ru_RU", "1.13.2021", QDate()},
      {"ru_RU", "05.03", QDate()},
      {"ru_RU", "05.03.2001.1", QDate()},
      {"ru_RU", "", QDate()},
      {"ru_RU", "someday", QDate()},
      {"ru_RU", "05.03.12345", QDate()},
      {"en_US", "3/5/21", QDate(2021, 3, 5)},
      {"en_US", "11/07/1997", QDate(1997, 11, 7)},
      {"C", "25 Oct 2001", QDate(2001, 10, 25)},
      {"C", "25 october 2001", QDate(2001, 10, 25)},
      {"C", "25.10.2001", QDate(2001, 10, 25)},
      {"C", "25 Foo 2001", QDate()},
      {"de_DE", "05.03.21", QDate(2021, 3, 5)},
  };
  // A fixed today makes the two-digit years deterministic: with it, "5.3.29" gives 2029 and
  // "5.3.30" gives 2030.
  const QDate today(2026, 12, 13);
  for (const Case& c : cases) {
    const UserFormats formats{QLocale(QString::fromLatin1(c.locale))};
    EXPECT_EQ(formats.ParseShortDate(QString::fromUtf8(c.text), today).value_or(QDate()), c.expected)
        << c.locale << " " << c.text;
  }
  // Whatever a locale writes, it reads back.
  for (const char* name : {"en_US", "ru_RU", "uk_UA", "C", "de_DE", "ja_JP", "en_GB"}) {
    const UserFormats formats{QLocale(QString::fromLatin1(name))};
    // Each locale's own short form, whatever its year width, must parse back to the same date.
    for (const QDate d : {QDate(2001, 3, 5), QDate(2029, 12, 31), QDate(1997, 11, 7)})
      EXPECT_EQ(formats.ParseShortDate(formats.FormatShortDate(d), today).value_or(QDate()), d)
          << name << " " << formats.FormatShortDate(d).toStdString();
  }
}

TEST(UserFormats, AShortYearIsTheYearNearestToday) {
  struct Case {
    const char* locale;
    QDate today;
    const char* text;
    QDate expected;
  };
  const QDate dec2026(2026, 12, 13);
  // The cases pin the window: a two-digit year lands between 50 years before today's year and 49
  // after. With today in 2026, 76 gives 1976 and 75 gives 2075. In 2049, 99 gives 1999 and 98
  // gives 2098. In 2050, 99 gives 2099 and 00 gives 2000. A single digit such as 7 gives 2007.
  const Case cases[] = {
      {"en_US", dec2026, "1/1/31", QDate(2031, 1, 1)},
      {"en_US", dec2026, "3/12/26", QDate(2026, 3, 12)},
      {"en_US", dec2026, "11/07/97", QDate(1997, 11, 7)},
      {"en_US", dec2026, "12/31/76", QDate(1976, 12, 31)},  // 50 years back
      {"en_US", dec2026, "1/1/75", QDate(2075, 1, 1)},      // 49 years ahead
      {"en_US", dec2026, "1/1/00", QDate(2000, 1, 1)},
      {"en_US", dec2026, "1/1/2031", QDate(2031, 1, 1)},
      {"en_US", dec2026, "1/1/1931", QDate(1931, 1, 1)},   // four digits are taken as written
      {"de_DE", dec2026, "01.01.31", QDate(2031, 1, 1)},
      {"de_DE", dec2026, "13.12.26", QDate(2026, 12, 13)},
      {"de_DE", dec2026, "01.01.76", QDate(1976, 1, 1)},
      {"ru_RU", dec2026, "01.01.31", QDate(2031, 1, 1)},
      {"ru_RU", dec2026, "5.3.7", QDate(2007, 3, 5)},
      {"en_US", QDate(2049, 12, 31), "1/1/99", QDate(1999, 1, 1)},
      {"en_US", QDate(2049, 12, 31), "1/1/98", QDate(2098, 1, 1)},
      {"en_US", QDate(2049, 12, 31), "1/1/49", QDate(2049, 1, 1)},
      {"en_US", QDate(2050, 1, 1), "1/1/99", QDate(2099, 1, 1)},
      {"en_US", QDate(2050, 1, 1), "1/1/00", QDate(2000, 1, 1)},
      {"de_DE", QDate(2050, 1, 1), "31.12.49", QDate(2049, 12, 31)},
      {"ru_RU", QDate(2050, 1, 1), "01.01.30", QDate(2030, 1, 1)},
  };
  // Each case carries its own today, unlike the previous test.
  for (const Case& c : cases) {
    const UserFormats formats{QLocale(QString::fromLatin1(c.locale))};
    EXPECT_EQ(formats.ParseShortDate(QString::fromUtf8(c.text), c.today).value_or(QDate()), c.expected)
        << c.locale << " " << c.text << " on " << c.today.toString(Qt::ISODate).toStdString();
  }
}

TEST(UserFormats, StoredDatesHaveTheYearInFullInEveryLocale) {
  struct Case {
    const char* locale;
    const char* expected;  // 1 January 2031
  };
  const Case cases[] = {{"en_US", "1/1/2031"}, {"de_DE", "01.01.2031"}, {"ru_RU", "01.01.2031"},
                        {"C", "1 Jan 2031"},   {"en_GB", "01/01/2031"}, {"ja_JP", "2031/01/01"}};
  for (const Case& c : cases) {
    const UserFormats formats{QLocale(QString::fromLatin1(c.locale))};
    EXPECT_EQ(formats.FormatStoredDate(QDate(2031, 1, 1)), QString::fromUtf8(c.expected))
        << c.locale << " " << formats.StoredDateFormat().toStdString();
    // Exactly four 'y' in the format means the year is never shortened.
    EXPECT_EQ(formats.StoredDateFormat().count(QLatin1Char('y')), 4) << c.locale;
    // Read back the same whenever it is read.
    for (const QDate today : {QDate(1990, 1, 1), QDate(2026, 12, 13), QDate(2090, 6, 1)}) {
      // Dates from 1997 to 2125 read back exactly under todays 1990 and 2090, because four written
      // digits bypass the nearest-year rule.
      for (const QDate d : {QDate(2031, 1, 1), QDate(1997, 11, 7), QDate(2125, 2, 28)})
        EXPECT_EQ(formats.ParseShortDate(formats.FormatStoredDate(d), today).value_or(QDate()), d)
            << c.locale << " " << formats.FormatStoredDate(d).toStdString();
    }
  }
}
