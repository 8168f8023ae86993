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
