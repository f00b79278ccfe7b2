#pragma once
// Numbers drawn from the system's cryptographic random source, for what must not be guessed:
// a generated key of an archive.

#include <QtGlobal>

// A number from 0 to limite - 1, each as likely as any other (no bias towards the low ones,
// whatever the limit). False when the source fails or the limit is below 1; `numero` is then
// left unset.
bool NumeroAzar(quint32 limite, quint32& numero);
