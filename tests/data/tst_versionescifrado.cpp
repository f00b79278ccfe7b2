// The archive's files under more than one version of the engine's library. An office has
// workstations of several ages, and what one of them writes the others must open, whichever
// SQLCipher each one has. This program is built twice, against the system's library and, in a
// build tree of its own, against a later one (scripts/test-sqlcipher4.sh), and each build opens
// the archive kept in tests/support/archivos and the archive the other build made.
//
// KARVOLENTA_CIFRADO_VERSION  the SQLCipher major version this process must be running on.
// KARVOLENTA_ARCHIVO_NUEVO    the folder where the new archive is made and left (otherwise a
//                             temporary one, removed at the end).
// KARVOLENTA_ARCHIVO_AJENO    an archive made there by the other build, opened and written here;
//                             without it that case is skipped. Run that case in a process of
//                             its own (`tst_versionescifrado abreElArchivoDeLaOtraBiblioteca`):
//                             a process takes one archive for its own, as a workstation does.
// KARVOLENTA_SHELL_CIFRADO    the engine's shell of the same library, for the README's statements.
//
// It links the storage layers alone, so that the second tree builds no screen.

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "base/Estado.h"
#include "base/Registro.h"
#include "data/ClavesArchivo.h"
#include "data/Compactacion.h"
#include "data/Contadores.h"
#include "data/EsquemaBDD.h"
#include "data/TextosDocumentos.h"
#include "platform/Rutas.h"
#include "platform/db/ClaveCifrado.h"
#include "platform/db/Conexion.h"
#include "platform/db/ConexionesGuardadas.h"
#include "platform/db/Recifrado.h"
#include "support/Claves.h"
#include "support/Ficheros.h"
#include "volumes/VolumenesImagen.h"

namespace {

// The kept archive, as tests/data/tst_formatoarchivo.cpp made it.
const QString FraseGuardado = QStringLiteral("la clau de l'arxiu guardat per a les proves, àéï");
constexpr int DocumentosGuardado = 3;
QByteArray ImagenGuardado(qint64 id) { return Bytes(20000 + id * 1000, quint32(id * 7)); }

// The new archive: its key, and a volume copy given a second key page by page.
const QString FraseNuevo = QStringLiteral("l'arxiu nou d'una biblioteca, obert amb l'altra: ñç");
const QString FraseRecifrado = QStringLiteral("la segona clau del volum recifrat");
const QString VolumenCero = QStringLiteral("Imagen0.mdb");
const QString NombreRecifrado = QStringLiteral("Recifrado.mdb");
// Documents 1 to 3 with one page each, document 4 with two; document 5 is the one an archive
// gets from the other build.
constexpr qint64 DocumentosNuevo = 4;
constexpr qint64 DocumentoAjeno = 5;
const QString TextoDeLaPagina = QStringLiteral("Factura de l'àrea de manteniment");

QByteArray Pagina(qint64 id, int pagina) {
  return Bytes(30000 + id * 997 + pagina * 101, quint32(id * 13 + pagina));
}
int PaginasDe(qint64 id) { return id == 4 ? 2 : 1; }

int VersionEsperada() { return qEnvironmentVariableIntValue("KARVOLENTA_CIFRADO_VERSION"); }

// The major version of the library this process runs on, asked of a file opened by the program.
int VersionBiblioteca(bd::Conexion& c) {
  return c.Escalar(QStringLiteral("PRAGMA cipher_version")).toString().section(u'.', 0, 0).toInt();
}

QByteArray SalDe(const QString& ruta) { return Leer(ruta).left(bd::cifrado::LongitudSal); }

// The raw key statement of a file under the key derived from the passphrase over its salt.
QByteArray SentenciaClave(const QString& frase, const QString& ruta) {
  const QByteArray sal = SalDe(ruta);
  return "PRAGMA key = \"x'" + bd::cifrado::DerivarLlave(frase, sal).Clave.toHex() + sal.toHex() +
         "'\";";
}

// Runs statements on a file through the library's own interface, with nothing of the program:
// the first column of the last row, or the engine's error text prefixed by "error: ".
QString Motor(const QString& ruta, const QByteArray& sentencias, const QByteArray& consulta) {
  sqlite3* db = nullptr;
  QString resultado;
  if (sqlite3_open_v2(QFile::encodeName(ruta).constData(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    resultado = QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db));
  } else if (sqlite3_exec(db, sentencias.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    resultado = QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db));
  } else {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, consulta.constData(), -1, &st, nullptr);
    if (rc == SQLITE_OK) {
      while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        resultado = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    if (rc != SQLITE_DONE)
      resultado = QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(st);
  }
  sqlite3_close_v2(db);
  return resultado;
}

QString Carpeta(const QString& ruta, const QString& fichero) { return QDir(ruta).filePath(fichero); }

}  // namespace

class TstVersionesCifrado : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    // The settings and the data folder of this run alone.
    QVERIFY(m_casa.isValid());
    QDir(m_casa.path()).mkpath(QStringLiteral("share"));
    QDir(m_casa.path()).mkpath(QStringLiteral("config"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_casa.filePath(QStringLiteral("share"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_casa.filePath(QStringLiteral("config"))));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       m_casa.filePath(QStringLiteral("config")));
    Traduccion.IniIdioma(0);
    Traduccion.CargarIdioma();
    // Every key of this program is given by the test itself.
    qunsetenv("KARVOLENTA_DB_PASSWORD");
  }

  void cleanup() {
    Conexion.Cerrar();
    bd::SoltarConexiones();
    bd::cifrado::OlvidarLlaves();
  }

  // The library is the one this build was meant for, built with what the program needs of it.
  void laBibliotecaEsperada() {
    QCOMPARE(sqlite3_libversion_number(), SQLITE_VERSION_NUMBER);
    QTemporaryDir dir;
    bd::cifrado::PonerLlaveActual(
        bd::cifrado::DerivarLlave(FraseNuevo, bd::cifrado::SalNueva()));
    bd::Conexion c;
    QCOMPARE(c.Crear(dir.filePath(QStringLiteral("version.mdb"))), bd::Apertura::Abierta);
    const int version = VersionBiblioteca(c);
    qInfo("SQLCipher %s on SQLite %s", qPrintable(c.Escalar(QStringLiteral("PRAGMA cipher_version")).toString()),
          sqlite3_libversion());
    QVERIFY(version >= 3);
    if (VersionEsperada() > 0) QCOMPARE(version, VersionEsperada());
    QStringList opciones;
    for (bd::Consulta q = c.Seleccionar(QStringLiteral("PRAGMA compile_options"));
         q.Valida() && !q.Fin(); q.Siguiente())
      opciones << q.Valor(0).toString();
    // FTS4 is the FTS3 module's (the text index's "USING fts4", made by archivoNuevo).
    for (const QString& opcion : {QStringLiteral("HAS_CODEC"), QStringLiteral("ENABLE_FTS3"),
                                  QStringLiteral("ENABLE_COLUMN_METADATA")})
      QVERIFY2(opciones.contains(opcion), qPrintable(opcion));
    // Temporary tables in memory: nothing deciphered goes to a temporary file.
    QVERIFY2(opciones.contains(QStringLiteral("TEMP_STORE=2")) ||
                 opciones.contains(QStringLiteral("TEMP_STORE=3")),
             qPrintable(opciones.join(u' ')));
  }

  // The archive kept from an earlier build opens under this library: its key, its record of
  // keys, its documents and their images byte for byte.
  void abreElArchivoGuardado() {
    QTemporaryDir dir;
    const QString principal = CopiarGuardado(dir);
    QVERIFY(!principal.isEmpty());
    const QString volumen = dir.filePath(VolumenCero);
    const QByteArray sal = SalDe(principal);
    QCOMPARE(SalDe(volumen), sal);
    {
      bd::Conexion c;
      QCOMPARE(c.Abrir(principal), bd::Apertura::NoEsBaseDatos);
    }
    const bd::cifrado::Llave llave = bd::cifrado::DerivarLlave(FraseGuardado, sal);
    bd::cifrado::PonerLlaveActual(llave);
    bd::Conexion c;
    QCOMPARE(c.Abrir(principal), bd::Apertura::Abierta);
    QCOMPARE(c.Escalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    QCOMPARE(c.Escalar(QStringLiteral("select count(*) from documentos")).toLongLong(),
             DocumentosGuardado);
    const EstadoClaves estado = LeerEstadoClaves(c);
    QVERIFY(EsLlaveDelArchivo(estado, llave));
    QVERIFY(!estado.CambioPendiente);
    bd::Conexion v;
    QCOMPARE(v.Abrir(volumen), bd::Apertura::Abierta);
    QCOMPARE(v.Escalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    for (qint64 id = 1; id <= DocumentosGuardado; ++id) {
      QByteArray datos;
      QCOMPARE(LeerImagen(QString::number(id), volumen, datos), LecturaImagen::Leida);
      QCOMPARE(datos, ImagenGuardado(id));
    }
  }

  // Nothing rests on the library's own settings: under SQLCipher 4 they are another format
  // (4 KB pages, HMAC-SHA512), which does not read the archive's files, and a file the library
  // makes by them is no file of an archive to the program, under any version.
  void losAjustesDeLaBibliotecaNoBastan() {
    QTemporaryDir dir;
    const QString principal = CopiarGuardado(dir);
    QVERIFY(!principal.isEmpty());
    const QByteArray clave = SentenciaClave(FraseGuardado, principal);
    const QByteArray pagina = "PRAGMA cipher_page_size = 16384;";
    const QByteArray contar = "select count(*) from documentos";
    bd::Conexion sonda;
    bd::cifrado::PonerLlaveActual(bd::cifrado::DerivarLlave(FraseGuardado, SalDe(principal)));
    QCOMPARE(sonda.Abrir(principal), bd::Apertura::Abierta);
    const int version = VersionBiblioteca(sonda);
    sonda.Cerrar();

    // The settings in full read it under every version.
    QCOMPARE(Motor(principal, clave + "PRAGMA cipher_compatibility = 3;" + pagina, contar),
             QString::number(DocumentosGuardado));
    const QString sinCompatibilidad = Motor(principal, clave + pagina, contar);
    if (version >= 4)
      QVERIFY2(sinCompatibilidad.startsWith(QStringLiteral("error: ")),
               qPrintable(sinCompatibilidad));
    else
      QCOMPARE(sinCompatibilidad, QString::number(DocumentosGuardado));

    // A file of the library's own settings, keyed with an archive's key and salt.
    const QByteArray sal = bd::cifrado::SalNueva();
    const bd::cifrado::Llave llave = bd::cifrado::DerivarLlave(FraseNuevo, sal);
    const QString propio = dir.filePath(QStringLiteral("propio.mdb"));
    QCOMPARE(Motor(propio,
                   "PRAGMA key = \"x'" + llave.Clave.toHex() + sal.toHex() +
                       "'\"; create table t (x integer); insert into t values (7);",
                   "select x from t"),
             QStringLiteral("7"));
    QCOMPARE(SalDe(propio), sal);
    bd::cifrado::PonerLlaveActual(llave);
    {
      bd::Conexion c;
      QCOMPARE(c.Abrir(propio), bd::Apertura::NoEsBaseDatos);
    }

    // A file made as archives were before offices had keys of their own (the shared
    // passphrase, stretched by the library) opens once the old shared key is known.
    const QString antiguo = dir.filePath(QStringLiteral("antiguo.mdb"));
    QByteArray frase = bd::cifrado::LlaveAntigua().Frase.toUtf8();
    frase.replace('\'', "''");
    QCOMPARE(Motor(antiguo,
                   "PRAGMA key = '" + frase + "'; PRAGMA cipher_compatibility = 3;" + pagina +
                       "create table imgpedidos (iddocumento integer, idimagen integer, datos "
                       "blob); insert into imgpedidos values (7, 1, x'ffd8ffe0');",
                   "select count(*) from imgpedidos"),
             QStringLiteral("1"));
    bd::cifrado::AnadirLlaveConocida(bd::cifrado::LlaveAntigua());
    bd::Conexion c;
    QCOMPARE(c.Abrir(antiguo), bd::Apertura::Abierta);
    QVERIFY(bd::cifrado::EsClaveComun(c.LlaveFichero()));
    QCOMPARE(c.Escalar(QStringLiteral("select hex(datos) from imgpedidos where iddocumento=7"))
                 .toString(),
             QStringLiteral("FFD8FFE0"));
  }

  // The README's statements open an archive's file in the engine's shell of this library.
  void lasSentenciasDelShell() {
    const QString shell = qEnvironmentVariable("KARVOLENTA_SHELL_CIFRADO");
    if (shell.isEmpty()) QSKIP("no shell named in KARVOLENTA_SHELL_CIFRADO");
    QTemporaryDir dir;
    const QString principal = CopiarGuardado(dir);
    QVERIFY(!principal.isEmpty());
    bd::cifrado::PonerLlaveActual(bd::cifrado::DerivarLlave(FraseGuardado, SalDe(principal)));
    QProcess p;
    p.start(shell, {principal});
    QVERIFY2(p.waitForStarted(), qPrintable(shell));
    p.write(bd::InstruccionesShell()
                .replace(QStringLiteral("<key>"), ClaveParaShell(principal))
                .toUtf8() +
            "\nselect count(*) from documentos;\n");
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(60000));
    const QByteArray salida = p.readAllStandardOutput().trimmed();
    QVERIFY2(salida.endsWith(QByteArray::number(DocumentosGuardado)),
             (salida + " / " + p.readAllStandardError()).constData());
  }

  // A new archive made under this library, through the program's own routines, reads back as
  // it was written: after a compaction of its volume, and in a copy of the volume given another
  // key page by page.
  void archivoNuevo() {
    QTemporaryDir temporal;
    QString dir = qEnvironmentVariable("KARVOLENTA_ARCHIVO_NUEVO");
    if (dir.isEmpty()) dir = temporal.path();
    QVERIFY(QDir().mkpath(dir));
    for (const QString& f : {NombreFicheroBDD, VolumenCero, NombreRecifrado})
      QFile::remove(Carpeta(dir, f));

    bd::cifrado::PonerLlaveActual(bd::cifrado::DerivarLlave(FraseNuevo, bd::cifrado::SalNueva()));
    const QString principal = Carpeta(dir, NombreFicheroBDD);
    QVERIFY(CrearBDD(principal));
    QCOMPARE(Conexion.Abrir(principal), bd::Apertura::Abierta);
    QVERIFY(PrepararBDDPrincipal(Conexion));
    QVERIFY(GrabarClaveReg(QStringLiteral("DirImagen"), PonerBarra(dir)));
    QVERIFY(CrearVolumenImagen(Carpeta(dir, VolumenCero)));
    QVERIFY(GrabarParametro(1000, QStringLiteral("1")));
    for (qint64 id = 1; id <= DocumentosNuevo; ++id) QVERIFY(GrabarDocumento(id, temporal));
    QVERIFY(Conexion.IniciarTransaccion());
    QVERIFY(EncolarTexto(Conexion, 2));
    TextoPagina texto;
    texto.Texto = TextoDeLaPagina;
    QVERIFY(EscribirTextosPropios(Conexion, 2, {texto}));
    QVERIFY(Conexion.Confirmar());
    Conexion.Cerrar();
    bd::SoltarConexiones();
    bd::cifrado::OlvidarLlaves();
    ComprobarNuevo(dir);
    if (QTest::currentTestFailed()) return;

    // The volume compacted in place, as the Utilities screen does it.
    bd::cifrado::PonerLlaveActual(
        bd::cifrado::DerivarLlave(FraseNuevo, SalDe(Carpeta(dir, VolumenCero))));
    const QString trabajo = Carpeta(temporal.path(), QStringLiteral("trabajo"));
    QVERIFY(QDir().mkpath(trabajo));
    const ResultadoCompactacion r = CompactarFichero(Carpeta(dir, VolumenCero), trabajo);
    QVERIFY2(r.Estado == EstadoCompactacion::Compactada, qPrintable(r.Texto));

    // And a copy of it under another key, page by page, as a change of key makes it.
    const bd::cifrado::Llave otra =
        bd::cifrado::DerivarLlave(FraseRecifrado, bd::cifrado::SalNueva());
    QList<bd::ErrorMotor> errores;
    QVERIFY(bd::RecifrarFichero(Carpeta(dir, VolumenCero), Carpeta(dir, NombreRecifrado), otra,
                                {}, errores));
    bd::SoltarConexiones();
    bd::cifrado::OlvidarLlaves();
    ComprobarNuevo(dir);
  }

  // The archive the other build made opens here, takes a new document and reads it back.
  void abreElArchivoDeLaOtraBiblioteca() {
    const QString dir = qEnvironmentVariable("KARVOLENTA_ARCHIVO_AJENO");
    if (dir.isEmpty()) QSKIP("no archive of another build named in KARVOLENTA_ARCHIVO_AJENO");
    QTemporaryDir temporal;
    ComprobarNuevo(dir);
    if (QTest::currentTestFailed()) return;
    const QString principal = Carpeta(dir, NombreFicheroBDD);
    bd::cifrado::PonerLlaveActual(bd::cifrado::DerivarLlave(FraseNuevo, SalDe(principal)));
    QCOMPARE(Conexion.Abrir(principal), bd::Apertura::Abierta);
    QVERIFY(GrabarClaveReg(QStringLiteral("DirImagen"), PonerBarra(dir)));
    QVERIFY(GrabarDocumento(DocumentoAjeno, temporal));
    Conexion.Cerrar();
    bd::SoltarConexiones();
    bd::cifrado::OlvidarLlaves();
    ComprobarNuevo(dir);
  }

 private:
  // A copy of the kept archive in the folder; the main database's path, "" when missing.
  QString CopiarGuardado(const QTemporaryDir& dir) {
    const QString origen = QFINDTESTDATA("../support/archivos/formato-1");
    if (origen.isEmpty()) return {};
    for (const QString& f : {NombreFicheroBDD, VolumenCero})
      if (!QFile::copy(QDir(origen).filePath(f), dir.filePath(f))) return {};
    return dir.filePath(NombreFicheroBDD);
  }

  // Stores the document's pages through the volume store and writes (or rewrites) its record,
  // on the shared connection to the archive's main database.
  bool GrabarDocumento(qint64 id, const QTemporaryDir& temporal) {
    QStringList ficheros;
    for (int p = 1; p <= PaginasDe(id); ++p) {
      ficheros << temporal.filePath(QStringLiteral("pagina-%1-%2.jpg").arg(id).arg(p));
      if (!Escribir(ficheros.last(), Pagina(id, p))) return false;
    }
    QString volumen;
    if (!GrabarPaginas(QString::number(id), volumen, true, ficheros)) return false;
    return Conexion.Ejecutar(QStringLiteral("delete from documentos where iddocumento=?"), {id}) &&
           Conexion.Ejecutar(QStringLiteral("insert into documentos(iddocumento, descripcion, "
                                            "idcategoria, basedocumento) values (?, ?, 0, ?)"),
                             {id, QStringLiteral("DOCUMENT %1").arg(id), volumen});
  }

  // The new archive in the folder is whole: its key and record of keys, its documents, their
  // pages byte for byte (document 5 too when it has one), the text index, and the volume's copy
  // under the second key when there is one.
  void ComprobarNuevo(const QString& dir) {
    const QString principal = Carpeta(dir, NombreFicheroBDD);
    const QString volumen = Carpeta(dir, VolumenCero);
    const QByteArray sal = SalDe(principal);
    QCOMPARE(SalDe(volumen), sal);
    const bd::cifrado::Llave llave = bd::cifrado::DerivarLlave(FraseNuevo, sal);
    bd::cifrado::PonerLlaveActual(llave);
    bd::Conexion c;
    QCOMPARE(c.Abrir(principal), bd::Apertura::Abierta);
    QCOMPARE(c.Escalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    QVERIFY(EsLlaveDelArchivo(LeerEstadoClaves(c), llave));
    QList<qint64> ids;
    for (bd::Consulta q = c.Seleccionar(
             QStringLiteral("select iddocumento, basedocumento from documentos order by 1"));
         q.Valida() && !q.Fin(); q.Siguiente()) {
      ids << q.Valor(0).toLongLong();
      QCOMPARE(q.Valor(1).toString(), VolumenCero);
    }
    QList<qint64> esperados{1, 2, 3, 4};
    if (ids.contains(DocumentoAjeno)) esperados << DocumentoAjeno;
    QCOMPARE(ids, esperados);
    QCOMPARE(c.Escalar(QStringLiteral("select docid from TextosBusqueda where TextosBusqueda "
                                      "match ?"),
                       {QStringLiteral("AREA manteniment")})
                 .toLongLong() >> 10,
             2);

    bd::Conexion v;
    QCOMPARE(v.Abrir(volumen), bd::Apertura::Abierta);
    QCOMPARE(v.Escalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    QMap<qint64, QByteArray> esperadas;
    for (qint64 id : std::as_const(esperados)) {
      QCOMPARE(ContarPaginas(QString::number(id), volumen), PaginasDe(id));
      for (int p = 1; p <= PaginasDe(id); ++p) {
        QByteArray datos;
        QCOMPARE(LeerImagen(QString::number(id), volumen, datos, nullptr, p),
                 LecturaImagen::Leida);
        QVERIFY2(datos == Pagina(id, p), qPrintable(QStringLiteral("%1/%2").arg(id).arg(p)));
      }
    }
    v.Cerrar();
    bd::SoltarConexiones();

    const QString recifrado = Carpeta(dir, NombreRecifrado);
    if (!QFile::exists(recifrado)) return;
    const bd::cifrado::Llave otra = bd::cifrado::DerivarLlave(FraseRecifrado, SalDe(recifrado));
    QVERIFY(AbreSoloCon(recifrado, otra));
    bd::cifrado::PonerLlaveActual(otra);
    bd::Conexion r;
    QCOMPARE(r.Abrir(recifrado), bd::Apertura::Abierta);
    QCOMPARE(r.Escalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    QByteArray datos;
    QVERIFY(r.LeerValorBinario(
        QStringLiteral("select datos from imgpedidos where iddocumento=4 and idimagen=2"), {},
        datos));
    QCOMPARE(datos, Pagina(4, 2));
    QCOMPARE(r.Escalar(QStringLiteral("select count(*) from imgpedidos where iddocumento<=4"))
                 .toLongLong(),
             5);
  }

  QTemporaryDir m_casa;
};

QTEST_GUILESS_MAIN(TstVersionesCifrado)
#include "tst_versionescifrado.moc"
