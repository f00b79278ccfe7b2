// A second process for the secret store's test: it reads, writes and deletes one archive's
// entry in whatever store its environment reaches, and tells how each call ended on its
// standard output ("leer=N guardar=N borrar=N", N an EstadoAlmacen). The test starts it with a
// session bus that is not there, which no process can reach once it has reached another.

#include <QCoreApplication>
#include <cstdio>

#include "platform/AlmacenSecretos.h"
#include "platform/db/ClaveCifrado.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QByteArray sal = bd::cifrado::SalNueva();
  const bd::cifrado::Llave llave = bd::cifrado::LlaveDeClave(sal, QByteArray(32, 'k'));
  QList<bd::cifrado::Llave> leidas;
  const int espera = 20000;
  const EstadoAlmacen leer = LeerLlavesArchivo(sal, leidas, espera);
  const EstadoAlmacen guardar = GuardarLlavesArchivo(sal, {llave}, espera);
  const EstadoAlmacen borrar = BorrarLlavesArchivo(sal, espera);
  std::printf("leer=%d guardar=%d borrar=%d\n", int(leer), int(guardar), int(borrar));
  return 0;
}
