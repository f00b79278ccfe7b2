// A test process with a PostgreSQL server of its own, for the test that kills it.
//   proc_servidorprueba    starts the server, prints its folder on a line, then waits for its
//                          standard input to close (exit 4: PostgreSQL is not installed,
//                          exit 3: the server did not start; the reason on stderr)

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

#include "support/ServidorPrueba.h"

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  ServidorPrueba servidor;
  if (!servidor.Valido()) {
    std::fprintf(stderr, "%s\n", servidor.Error().toUtf8().constData());
    return servidor.FaltanProgramas() ? 4 : 3;
  }
  std::printf("%s\n", QFile::encodeName(servidor.CarpetaSocket()).constData());
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  return 0;
}
