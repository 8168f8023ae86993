#pragma once

#include <QByteArray>
#include <QString>

// What a publisher runs over a folder of base files before putting it on the update source:
// writes bases.manifest (every *.yar / *.yara file with its size and SHA-256) and
// bases.manifest.sig (its Ed25519 signature by `privatePem`) into the folder. Refuses a set the
// updater would refuse: no base file, a name that is not a plain base-file name, a file too
// large, a file that does not compile. Returns an empty text on success, otherwise why not.
QString PublishBaseSet(const QByteArray& folder, const QByteArray& privatePem, quint64 serial);
