#pragma once

#include <QByteArray>

class Registry;

// The "Scheduler" value of the Run key: the program's full path while it starts with the
// session, absent otherwise. A value that names the program already (ASCII case aside) is left
// as it is.
void SyncAutostart(Registry& registry, bool startWithSession, const QByteArray& programPath);
// The menu's switch: the value written with the program's path, or removed.
void WriteAutostart(Registry& registry, const QByteArray& programPath);
void DeleteAutostart(Registry& registry);
