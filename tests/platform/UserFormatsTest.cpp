#include <gtest/gtest.h>

#include "platform/UserFormats.h"

TEST(UserFormats, LongTimeHasNoTimeZone) {
  struct Case {
    const char* locale;
    const char* expected;
  };
  const Case cases[] = {{"de_DE", "14:03:22"}, {"en_US", "2:03:22\u202fPM"}, {"C", "14:03:22"}};
  for (const Case& c : cases) {
    const UserFormats formats{QLocale(QString::fromLatin1(c.locale))};
    const QString shown = formats.FormatLongTime(QTime(14, 3, 22));
    // Some locale data separate the day period with a plain space, some with a narrow one.
    QString normalised = shown;
    normalised.replace(QChar(0x202f), QLatin1Char(' '));
    QString expected = QString::fromUtf8(c.expected);
    expected.replace(QChar(0x202f), QLatin1Char(' '));
    EXPECT_EQ(normalised, expected) << c.locale << " format " << formats.LongTimeFormat().toStdString();
  }
}

TEST(UserFormats, StoredDatesAreReadLeniently) {
  struct Case {
    const char* locale;
    const char* text;
    QDate expected;  // null: not a date
  };
  const Case cases[] = {
      {"ru_RU", "07.11.1997", QDate(1997, 11, 7)},
      {"ru_RU", "7-11-97", QDate(1997, 11, 7)},
      {"ru_RU", " 05.03.2001 ", QDate(2001, 3, 5)},
      {"ru_RU", "5.3.29", QDate(2029, 3, 5)},
      {"ru_RU", "5.3.30", QDate(1930, 3, 5)},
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
  for (const Case& c : cases) {
    const UserFormats formats{QLocale(QString::fromLatin1(c.locale))};
    EXPECT_EQ(formats.ParseShortDate(QString::fromUtf8(c.text)).value_or(QDate()), c.expected)
        << c.locale << " " << c.text;
  }
  // Whatever a locale writes, it reads back.
  for (const char* name : {"en_US", "ru_RU", "uk_UA", "C", "de_DE", "ja_JP", "en_GB"}) {
    const UserFormats formats{QLocale(QString::fromLatin1(name))};
    for (const QDate d : {QDate(2001, 3, 5), QDate(2029, 12, 31), QDate(1997, 11, 7)})
      EXPECT_EQ(formats.ParseShortDate(formats.FormatShortDate(d)).value_or(QDate()), d)
          << name << " " << formats.FormatShortDate(d).toStdString();
  }
}
