#pragma once
// The system's secret store (the Secret Service or KWallet on Linux, the Credential Manager on
// Windows): where a workstation keeps the key of each archive it opens, so that the office's
// passphrase is typed once per workstation and never kept anywhere else.
//
// An archive's entry is named by its identity, bd::cifrado::TextoSal of the archive's salt,
// under the service ServicioAlmacen. It holds the archive's key in raw form (salt and stretched
// key, never the passphrase): the current key first and, while a change of key is under way,
// the other key of the change after it, so that the start can try both. Nothing of an entry is
// ever logged or written anywhere else by this layer.
//
// Every call is synchronous: it waits for the store in a local event loop, for at most the time
// given. Window events other than the user's input keep running meanwhile, since a store may
// show a prompt of its own (the system's unlock dialog) and wait for the user.

#include <QByteArray>
#include <QList>
#include <QString>

#include "platform/db/ClaveCifrado.h"

// How a call to the store ended.
enum class EstadoAlmacen {
  Hecho,         // read, written or deleted
  NoEncontrado,  // the store has no entry for that archive (a locked store may answer so too)
  SinAlmacen,    // this workstation has no secret store, or it cannot be reached
  Rechazado,     // the store is locked, refused, or did not answer in time
};

// How long a call waits for the store: long enough for the user to answer the system's own
// unlock prompt.
constexpr int EsperaAlmacenMs = 120000;

// The service every entry of the program is kept under.
QString ServicioAlmacen();

// The keys the store keeps for the archive of this salt, the current one first. Hecho only
// with at least one valid key of that salt; an entry that does not read as keys of this
// archive is NoEncontrado.
EstadoAlmacen LeerLlavesArchivo(const QByteArray& sal, QList<bd::cifrado::Llave>& llaves,
                                int esperaMs = EsperaAlmacenMs);

// Replaces the archive's entry with these keys, the current one first (the others: the other
// key of a change under way). Only an archive's own keys are kept; an old key, or no key at
// all, writes nothing and answers Rechazado.
EstadoAlmacen GuardarLlavesArchivo(const QByteArray& sal, const QList<bd::cifrado::Llave>& llaves,
                                   int esperaMs = EsperaAlmacenMs);

// Removes the archive's entry; Hecho also when there was none.
EstadoAlmacen BorrarLlavesArchivo(const QByteArray& sal, int esperaMs = EsperaAlmacenMs);
