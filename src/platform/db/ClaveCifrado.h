#pragma once
// Key derivation for the cipher, paid once per file salt and process.
//
// The cipher derives a file's key from the passphrase with PBKDF2-HMAC-SHA1 over the file's
// 16-byte salt (the first 16 bytes of the file) in 64,000 rounds: about 45 ms, which the
// program would otherwise pay for every image it shows. We derive the same key ourselves,
// keep it in memory for the life of the process, and open files with the raw key and salt.
// The files stay readable with the passphrase alone.

#include <QByteArray>
#include <QString>

namespace bd::cifrado {

constexpr int LongitudSal = 16;
constexpr int LongitudClave = 32;
constexpr int IteracionesKdf = 64000;

// The 32-byte key for this passphrase and salt; derived on first use, then from memory.
QByteArray ClaveDerivada(const QString& frase, const QByteArray& sal);

// A fresh random salt for a new file.
QByteArray SalNueva();

// The key statement's argument: x'<64 hex key><32 hex salt>'.
QByteArray ClaveEnBruto(const QByteArray& clave, const QByteArray& sal);

// How many derivations this process has paid (for the benchmark and the tests).
int DerivacionesRealizadas();

}  // namespace bd::cifrado
