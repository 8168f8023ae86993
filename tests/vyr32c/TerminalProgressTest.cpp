// What a console scan shows on a terminal, read back through a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QByteArray>
#include <algorithm>

#include "vyr32c/TerminalProgress.h"

// A name that holds line breaks and terminal commands shows neither: the progress line stays
// one line, and the finding is one line above it.
TEST(TerminalProgress, ANameNeitherBreaksTheLinesNorReachesTheTerminalAsCommands) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
  const QByteArray name = "/d/a\nB\t\x1B[2J\x1B]0;t\x07\xC2\x9B" "1m.com";
  {
    TerminalProgress screen(ends[1]);
    screen.Progress(ScanCounters{}, name);
    screen.Finding(name, "infected: Evil\r\x1B[1A", {});
  }
  QByteArray shown(4096, '\0');
  const ssize_t n = read(ends[0], shown.data(), static_cast<size_t>(shown.size()));
  close(ends[0]);
  close(ends[1]);
  ASSERT_GT(n, 0);
  shown.truncate(n);
  // The screen's own sequence takes the progress line away and writes it again.
  shown.replace("\r\x1B[K", "|");
  const QByteArray escaped = "/d/a\\nB\\t\\x1B[2J\\x1B]0;t\\x07\\xC2\\x9B1m.com";
  EXPECT_EQ(shown, "|Files: 0  Infected: 0  " + escaped + "|" + escaped +
                       "\t - infected: Evil\\r\\x1B[1A\n");
}
