#pragma once
// The keys as the tests hold them: every test program and helper process of a run gets the
// run's passphrase in KARVOLENTA_DB_PASSWORD, as a script would.

#include <QByteArray>
#include <QString>

#include "platform/db/ClaveCifrado.h"

// The key statement's argument for the engine's shell (hex key and salt) that opens this file
// under the process's current key.
QString ClaveParaShell(const QString& ruta);

// Another passphrase in the environment, and the keys the process held forgotten: what a
// workstation with another key would be.
void PonerFrasePrueba(const QByteArray& frase);
// The run's own passphrase back, and the keys held forgotten.
void RestaurarFrasePrueba();

// Whether the file opens with this key alone: nothing else the process knows, and no passphrase
// in the environment. The keys the process held, and the environment, are put back after.
bool AbreSoloCon(const QString& ruta, const bd::cifrado::Llave& llave);
