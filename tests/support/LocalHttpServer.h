#pragma once

#include <QStringList>
#include <memory>
#include <string>

// An HTTP server on 127.0.0.1 that serves the files of a folder from a thread of its own, so
// that a test may wait for a client in its own thread. It answers an origin-form request
// ("GET /a/b HTTP/1.1") as a web server does and an absolute-form one
// ("GET http://host/a/b HTTP/1.1") as a proxy would, serving the path from the same folder;
// either way it records the request target as it came.
class LocalHttpServer {
 public:
  enum class Answer {
    Files,    // 200 with the file, 404 when there is none
    Nothing,  // reads the request and never answers, as a peer that hangs
  };

  explicit LocalHttpServer(std::string folder, Answer answer = Answer::Files);
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  unsigned short Port() const;
  // "http://127.0.0.1:<port>"
  std::string Address() const;
  QStringList Targets() const;

 private:
  class Worker;
  std::unique_ptr<Worker> worker_;
};
