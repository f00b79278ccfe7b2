// Another workstation for the transfer and compaction tests.
//
//   proc_traspaso cambiar <main database> <document code> <BaseDocumento>
//     gives the document another BaseDocumento, as a workstation saving a new image does, and
//     prints "cambiado".
//   proc_traspaso grabar-despues <image database file>
//     opens the file, prints "abierto", and once a line arrives stores an image (code 999) into
//     it on that same connection, as a workstation that opened a volume a moment earlier does.
//   proc_traspaso retener <database file>
//     takes the file's write lock, prints "bloqueado" and holds it until a line (or the end)
//     arrives on its standard input.
//   proc_traspaso retener-todo <database file>
//     the same with the exclusive lock, which keeps even readers out, as a commit does.
//
// Exit codes: 0 done, 2 bad arguments, 3 the file did not open, 4 the statement or the lock
// failed.

#include <QCoreApplication>
#include <cstdio>

#include "platform/db/Conexion.h"

namespace {

void Decir(const char* linea) {
  std::fputs(linea, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 3) return 2;
  bd::Conexion c;
  if (c.Abrir(args.at(2)) != bd::Apertura::Abierta) return 3;

  if (args.at(1) == QLatin1String("cambiar") && args.size() >= 5) {
    qint64 filas = 0;
    if (!c.Ejecutar(QStringLiteral("update documentos set basedocumento=? where iddocumento=?"),
                    {args.at(4), args.at(3).toLongLong()}, &filas) ||
        filas != 1)
      return 4;
    Decir("cambiado");
    return 0;
  }
  if (args.at(1) == QLatin1String("grabar-despues")) {
    Decir("abierto");
    char linea[64];
    if (!std::fgets(linea, sizeof linea, stdin)) std::clearerr(stdin);
    const bool grabado =
        c.IniciarTransaccion() &&
        c.Ejecutar(QStringLiteral("insert into imgpedidos values (999, 1, x'ffd8ffd9')")) &&
        c.Confirmar();
    return grabado ? 0 : 4;
  }
  if (args.at(1) == QLatin1String("retener") || args.at(1) == QLatin1String("retener-todo")) {
    const bool todo = args.at(1) == QLatin1String("retener-todo");
    if (!(todo ? c.Ejecutar(QStringLiteral("BEGIN EXCLUSIVE")) : c.Bloquear())) return 4;
    Decir("bloqueado");
    // A line or the end of the input both mean "let go".
    char linea[64];
    if (!std::fgets(linea, sizeof linea, stdin)) std::clearerr(stdin);
    c.Deshacer();
    return 0;
  }
  return 2;
}
