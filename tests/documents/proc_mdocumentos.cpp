// A second workstation saving a document while the document screen's test saves the same one.
//
//   proc_mdocumentos <main database> <document code> <description>
//
// It opens the main database, takes the pessimistic lock a document's save takes (the write
// lock), prints "bloqueado" and, once the test says "go" on its standard input, writes the
// description into the document, commits and prints "grabado". A failure prints "fallo" and
// the engine's error on the standard error output, with exit code 2.

#include <QCoreApplication>
#include <cstdio>

#include "platform/db/Conexion.h"

namespace {

void Decir(const char* linea) {
  std::fputs(linea, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

int Fallar(const bd::Conexion& c) {
  Decir("fallo");
  for (const auto& e : c.Errores())
    std::fprintf(stderr, "%d: %s\n", e.Numero, e.Descripcion.toUtf8().constData());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() != 4) return 1;
  bd::Conexion c;
  if (c.Abrir(args.at(1)) != bd::Apertura::Abierta) return Fallar(c);
  if (!c.Bloquear()) return Fallar(c);
  Decir("bloqueado");
  char linea[64];
  if (!std::fgets(linea, sizeof linea, stdin)) return 1;
  if (!c.Ejecutar(QStringLiteral("update Documentos set Descripcion = ? where IdDocumento = ?"),
                  {args.at(3), args.at(2).toLongLong()}))
    return Fallar(c);
  if (!c.Confirmar()) return Fallar(c);
  Decir("grabado");
  c.Cerrar();
  return 0;
}
