#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The task report notice, as the console scanner sends it and the scheduler reads it: one line
// "3025 <task>\n" on a local socket named after the scheduler's handle (its process id) in the
// user's private runtime folder (platform/RuntimeFolder).
namespace TaskNoticeLine {

inline constexpr int kMessage = 3025;

// <runtime folder>/sched.<handle>
QString SocketPath(quint64 handle);

// "3025 <task>\n"
QByteArray Line(quint64 task);

// The task number of a notice line: "3025 <decimal>" with an optional line end, the number's
// low 16 bits; nothing for anything else.
std::optional<int> Read(const QByteArray& line);

}  // namespace TaskNoticeLine
