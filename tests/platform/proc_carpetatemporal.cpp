// A program running on a temporary folder, for the tests of its reservation:
//
//   proc_carpetatemporal <folder>
//     takes the folder as the program's start-up does, prints "reservada" (or "ocupada" when
//     another program holds it), waits for a line on its standard input and ends with 0.

#include <QCoreApplication>
#include <cstdio>

#include "platform/FicherosPrivados.h"

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 2) return 3;
  std::puts(ReservarCarpetaTemporal(args.at(1)) ? "reservada" : "ocupada");
  std::fflush(stdout);
  char linea[64];
  if (!std::fgets(linea, sizeof linea, stdin)) return 4;
  return 0;
}
