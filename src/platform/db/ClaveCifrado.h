#pragma once
// The archive's keys: how a passphrase becomes the key of every file, and the keys this
// process knows.
//
// An archive's key is the office's own passphrase stretched with PBKDF2-HMAC-SHA512 in
// 256,000 rounds (SQLCipher 4's own default) over the archive's salt. Every file of the
// archive (main database, volumes, CD-ROM transfer files, compaction copies) carries that salt
// as its first 16 bytes and is opened with the stretched key in raw form, so one derivation
// per process opens the whole archive, and a file of another archive (another salt) is never
// taken for one of this archive. The salt is not secret; it is the archive's identity.
//
// Archives made before offices had keys of their own were keyed with one passphrase for every
// office, stretched per file with PBKDF2-HMAC-SHA1 in 64,000 rounds over each file's own salt:
// an "old" key (Antigua). They keep opening until the office sets its own key.
//
// The keys known to the process are kept in memory only, and wiped when forgotten.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace bd::cifrado {

constexpr int LongitudSal = 16;
constexpr int LongitudClave = 32;
constexpr int IteracionesKdf = 256000;          // PBKDF2-HMAC-SHA512, an archive's own key
constexpr int IteracionesKdfAntigua = 64000;    // PBKDF2-HMAC-SHA1, the files made before
constexpr int LongitudIdentificador = 16;

// One key of an archive.
struct Llave {
  QByteArray Sal;    // the archive's salt (an old key: empty, each file has its own)
  QByteArray Clave;  // the stretched key, LongitudClave bytes (an old key: empty)
  QString Frase;     // an old key's passphrase, stretched again for each file's salt

  bool Valida() const { return Antigua() || (Sal.size() == LongitudSal && Clave.size() == LongitudClave); }
  bool Antigua() const { return Clave.isEmpty() && !Frase.isEmpty(); }
  // A name of the key that gives nothing of it away (HMAC of the key): what sealed values and
  // the archive's record of its keys name it by. Empty for an old key.
  QByteArray Identificador() const;
  bool operator==(const Llave& o) const {
    return Sal == o.Sal && Clave == o.Clave && Frase == o.Frase;
  }
};

// A passphrase as every workstation must read it: Unicode NFC, so the same letters typed on
// any keyboard make the same key.
QString NormalizarFrase(const QString& frase);

// The archive's key for this passphrase and salt. The stretching costs about a tenth of a
// second; it is paid once per process and then kept. An invalid Llave when it fails.
Llave DerivarLlave(const QString& frase, const QByteArray& sal);
// A key in the form the secret store keeps it (salt and stretched key): no stretching.
Llave LlaveDeClave(const QByteArray& sal, const QByteArray& clave);
// The old, shared key of the archives made before keys of their own, or another passphrase
// stretched the old way (an archive keyed through the environment back then).
Llave LlaveAntigua(const QString& frase = QString());
// Whether this is the shared key every archive had before its office set its own.
bool EsClaveComun(const Llave& llave);

// A fresh random salt: a new archive's identity.
QByteArray SalNueva();
// A salt in the text form the secret store and the recovery sheet show ("3f9a-...").
QString TextoSal(const QByteArray& sal);

// The key statement's argument: x'<64 hex key><32 hex salt>'.
QByteArray ClaveEnBruto(const QByteArray& clave, const QByteArray& sal);
// The raw key that opens a file with this salt under this key: the archive's key itself, or
// an old key stretched for the file's own salt (paid once per salt and process).
QByteArray ClaveFichero(const Llave& llave, const QByteArray& salFichero);

// The keys of this process. The current key is what new files are keyed with and what is
// tried first; the known ones (the archive's earlier keys, the old shared key of an archive
// not yet given its own) are tried after it. None is ever written anywhere by this layer.
void PonerLlaveActual(const Llave& llave);
Llave LlaveActual();
bool HayLlaveActual();
void AnadirLlaveConocida(const Llave& llave);
// The current key first, then the known ones, each once.
QList<Llave> LlavesConocidas();
// Wipes every key this process holds (the stretched keys' cache included).
void OlvidarLlaves();

// The passphrase given to scripts and tests in KARVOLENTA_DB_PASSWORD; empty when unset.
QString FraseEntorno();

// How many stretchings this process has paid (for the benchmark and the tests).
int DerivacionesRealizadas();

// Overwrites the bytes of a buffer that held key material (detaching it first would leave the
// shared copy: call it on the last holder).
void Borrar(QByteArray& datos);
void Borrar(QString& texto);

}  // namespace bd::cifrado
