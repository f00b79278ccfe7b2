#include "platform/Azar.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

bool NumeroAzar(quint32 limite, quint32& numero) {
  if (limite < 1) return false;
  // Draws above the largest multiple of the limit are thrown away: taking them modulo the
  // limit would make the first numbers likelier.
  const quint64 rango = quint64(1) << 32;
  const quint64 tope = rango - rango % limite;
  for (;;) {
    quint32 muestra = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&muestra), sizeof muestra) != 1) return false;
    if (quint64(muestra) < tope) {
      numero = muestra % limite;
      OPENSSL_cleanse(&muestra, sizeof muestra);
      return true;
    }
  }
}
