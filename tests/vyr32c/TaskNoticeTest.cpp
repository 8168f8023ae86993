// The console scanner's notice to the scheduler, against a listening socket of the test's own.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/TaskNoticeLine.h"
#include "support/TestFolders.h"
#include "vyr32c/TaskNotice.h"

namespace {

// A listening Unix socket at `path`.
class Listener {
 public:
  explicit Listener(const std::string& path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
          ::listen(fd_, 4) == 0;
  }
  ~Listener() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Ok() const { return ok_; }
  // What the next peer sent; nothing when no peer is waiting.
  std::optional<std::string> Received() const {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) != 1) return std::nullopt;
    const int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) return std::nullopt;
    char buffer[64];
    const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
    ::close(peer);
    return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
  }

 private:
  int fd_ = -1;
  bool ok_ = false;
};

std::string Folder() { return std::string(std::getenv("XDG_RUNTIME_DIR")) + "/vyr"; }

// A runtime folder of its own for each test, also when the cases share one process.
class TaskNoticeClient : public testing::Test {
 protected:
  void SetUp() override {
    old_ = std::getenv("XDG_RUNTIME_DIR");
    setenv("XDG_RUNTIME_DIR", vyrtest::MakeTempDir().c_str(), 1);
  }
  void TearDown() override { setenv("XDG_RUNTIME_DIR", old_.c_str(), 1); }

 private:
  std::string old_;
};

}  // namespace

TEST_F(TaskNoticeClient, ReachesTheSchedulerInTheUsersPrivateFolder) {
  ASSERT_EQ(::mkdir(Folder().c_str(), 0700), 0);
  const Listener scheduler(Folder() + "/sched.77");
  ASSERT_TRUE(scheduler.Ok());
  EXPECT_EQ(TaskNoticeLine::SocketPath(77).toStdString(), Folder() + "/sched.77");
  EXPECT_TRUE(TaskNotice::Send(NoticeTarget{77, 5}));
  EXPECT_EQ(scheduler.Received(), "3025 5\n");
}

// Another user made the folder first, open to all, and listens there as the scheduler would:
// the notice is not sent, and stderr says why.
TEST_F(TaskNoticeClient, IsNotSentIntoAFolderThatAnotherUserCanWriteIn) {
  ASSERT_EQ(::mkdir(Folder().c_str(), 0700), 0);
  ASSERT_EQ(::chmod(Folder().c_str(), 0777), 0);
  ASSERT_EQ(::chown(Folder().c_str(), 65534, 65534), 0);
  const Listener impostor(Folder() + "/sched.77");
  ASSERT_TRUE(impostor.Ok());
  testing::internal::CaptureStderr();
  EXPECT_FALSE(TaskNotice::Send(NoticeTarget{77, 5}));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("vyr32c: the runtime folder " + Folder() + " cannot be used: it belongs to user 65534"),
            std::string::npos)
      << err;
  EXPECT_EQ(impostor.Received(), std::nullopt);
}
