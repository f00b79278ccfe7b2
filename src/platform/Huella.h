#pragma once
// The SHA-256 of a buffer through the system's cryptographic library, which uses the
// processor's own instructions for it where there are any: the archive's check hashes every
// page it reads, and must not cost much more than the read itself.

#include <QByteArray>

// The 32 bytes of the SHA-256 of `datos`; empty only when the library fails.
QByteArray Sha256(const QByteArray& datos);
