// Opening an archive file and reading one row, against the same through the engine's own C
// interface with the key already derived: every open after the first of a file in the process
// must not derive the key again. The first open, which does, is measured beside the same floor
// to show what the derivation costs.

#include "Medicion.h"

#include <sqlcipher/sqlite3.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "platform/db/ClaveCifrado.h"
#include "platform/db/Conexion.h"

namespace {

QString CrearFichero(const QTemporaryDir& dir) {
  const QString ruta = dir.filePath(QStringLiteral("bench.mdb"));
  bd::Conexion c;
  c.Crear(ruta);
  c.Ejecutar(QStringLiteral("CREATE TABLE t (id INTEGER NOT NULL, v VARCHAR(50), "
                            "CONSTRAINT Unica PRIMARY KEY (id))"));
  c.Ejecutar(QStringLiteral("INSERT INTO t VALUES (1, 'uno')"));
  return ruta;
}

bool AbrirYLeer(const QString& ruta) {
  bd::Conexion c;
  if (c.Abrir(ruta) != bd::Apertura::Abierta) return false;
  return c.Escalar(QStringLiteral("select v from t where id=1")).toString() ==
         QLatin1String("uno");
}

// The floor: the engine opened, keyed with the raw key, the row read.
bool AbrirYLeerMotor(const QByteArray& ruta, const QByteArray& clave) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open_v2(ruta.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
            sqlite3_exec(db, clave.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* st = nullptr;
  ok = ok && sqlite3_prepare_v2(db, "select v from t where id=1", -1, &st, nullptr) == SQLITE_OK &&
       sqlite3_step(st) == SQLITE_ROW;
  sqlite3_finalize(st);
  sqlite3_close_v2(db);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  const QString frase = QStringLiteral("una frase de la oficina per al banc");
  bd::cifrado::PonerLlaveActual(bd::cifrado::DerivarLlave(frase, bd::cifrado::SalNueva()));
  const QString ruta = CrearFichero(dir);
  QFile f(ruta);
  if (!f.open(QIODevice::ReadOnly)) return 1;
  const QByteArray sal = f.read(bd::cifrado::LongitudSal);
  const QByteArray clave = "PRAGMA key = \"" +
                           bd::cifrado::ClaveEnBruto(bd::cifrado::LlaveActual().Clave, sal) +
                           "\"; " + bd::InstruccionesShell().section(u'\n', 1).remove(u'\n').toUtf8();
  const QByteArray rutaMotor = QFile::encodeName(ruta);

  medicion::Cabecera();
  medicion::Caso conocida;
  conocida.nombre = "open a file and read a row";
  conocida.piso = "C interface, key derived";
  conocida.sujeto = [&] { return AbrirYLeer(ruta); };
  conocida.ancla = [&] { return AbrirYLeerMotor(rutaMotor, clave); };
  conocida.pasos = 50;
  conocida.objetivo = 1.5;
  bool ok = medicion::Medir(conocida);

  medicion::Caso primera;
  primera.nombre = "first open of a file (key derived)";
  primera.piso = "C interface, key derived";
  primera.sujeto = [&] {
    // A salt the process has not seen costs what the first open of a file costs.
    return bd::cifrado::DerivarLlave(frase, bd::cifrado::SalNueva()).Valida() && AbrirYLeer(ruta);
  };
  primera.ancla = conocida.ancla;
  ok = medicion::Medir(primera) && ok;
  return ok ? 0 : 1;
}
