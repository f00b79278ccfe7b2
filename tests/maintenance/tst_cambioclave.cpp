// The change of an archive's key on real encrypted files: every file under the new key and
// none left openable with the old one, the documents' images as they were, the old key kept for
// the CD-ROM transfer files and backups that still have it, the first key of an archive made
// under the old shared key, a change stopped half way and finished by a second run, and a
// change refused while another workstation holds the archive's lock.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>
#include <memory>

#include "base/Errores.h"
#include "base/Estado.h"
#include "base/Registro.h"
#include "data/ClavesArchivo.h"
#include "data/Contadores.h"
#include "maintenance/CambioClave.h"
#include "maintenance/CopiaSeguridad.h"
#include "platform/db/ClaveCifrado.h"
#include "platform/db/Conexion.h"
#include "platform/db/ConexionesGuardadas.h"
#include "support/Claves.h"
#include "support/Entorno.h"
#include "support/Ficheros.h"
#include "volumes/VolumenesImagen.h"

using bd::cifrado::Llave;

namespace {

QString Volumen(int n) { return RutaVolumenes() + NombreVolumen(n); }

QByteArray Imagen(qint64 id) { return Bytes(30000 + int(id) * 7, quint32(id)); }

// Which of the keys opens the file, each alone: 0 none, 1 the first, 2 the second.
int QueLlaveAbre(const QString& ruta, const Llave& una, const Llave& otra) {
  if (AbreSoloCon(ruta, una)) return 1;
  return AbreSoloCon(ruta, otra) ? 2 : 0;
}

QByteArray ImagenGuardada(const QString& volumen, qint64 id) {
  bd::Conexion v;
  if (v.Abrir(volumen) != bd::Apertura::Abierta) return {};
  QByteArray datos;
  v.LeerValorBinario(QStringLiteral("select datos from imgpedidos where iddocumento=? and idimagen=1"),
                     {id}, datos);
  return datos;
}

}  // namespace

class TstCambioClave : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void todosLosFicherosConLaClaveNueva();
  void losTransferidosYLasCopiasSeAbrenDespues();
  void primeraClavePropiaDeUnArchivoAntiguo();
  void paradoYTerminadoEnOtraVuelta_data();
  void paradoYTerminadoEnOtraVuelta();
  void otroPuestoConElCerrojo();
  void unaPaginaDanadaNoSeCopia();
  void desdeLaLineaDeOrdenes_data();
  void desdeLaLineaDeOrdenes();

 private:
  void CrearArchivo(const Llave& llave);
  std::unique_ptr<EntornoPrueba> m_entorno;
  QString m_imagenes, m_principal;
  Llave m_vieja, m_nueva;
};

void TstCambioClave::init() {
  m_entorno = std::make_unique<EntornoPrueba>(1);
  // The archive's keys are given, not the environment's: a workstation with the archive's key.
  qunsetenv("KARVOLENTA_DB_PASSWORD");
  bd::cifrado::OlvidarLlaves();
  m_vieja = bd::cifrado::DerivarLlave(QStringLiteral("la clau d'abans de l'oficina"),
                                      bd::cifrado::SalNueva());
  QVERIFY(m_vieja.Valida());
}

void TstCambioClave::CrearArchivo(const Llave& llave) {
  bd::cifrado::PonerLlaveActual(llave);
  QVERIFY(m_entorno->CrearBaseDatos());
  m_principal = Conexion.Ruta();
  m_imagenes = m_entorno->Carpeta() + QStringLiteral("/imagenes");
  QVERIFY(QDir().mkpath(m_imagenes));
  QVERIFY(GrabarClaveReg(QStringLiteral("DirImagen"), PonerBarra(m_imagenes)));
  for (int n = 0; n < 3; ++n) QVERIFY(CrearVolumenImagen(Volumen(n)));
  QVERIFY(GrabarParametro(1000, QStringLiteral("1")));
  QVERIFY(GrabarParametro(1001, QStringLiteral("2")));
  for (qint64 id = 1; id <= 9; ++id) {
    const int n = int((id - 1) / 3);
    QVERIFY(Conexion.Ejecutar(
        QStringLiteral("insert into documentos(iddocumento, descripcion, idcategoria, "
                       "basedocumento) values (?, 'doc', 1, ?)"),
        {id, NombreVolumen(n)}));
    bd::Conexion v;
    QCOMPARE(v.Abrir(Volumen(n)), bd::Apertura::Abierta);
    QVERIFY(v.Ejecutar(QStringLiteral("insert into imgpedidos values (?, 1, ?)"), {id, Imagen(id)}));
  }
  // The screen that changes the key lets the shared connection go first.
  Conexion.Cerrar();
  m_nueva = bd::cifrado::DerivarLlave(QStringLiteral("la clau nova de l'oficina, més llarga"),
                                      llave.Antigua() ? Leer(m_principal).left(16) : llave.Sal);
  QVERIFY(m_nueva.Valida());
}

void TstCambioClave::cleanup() {
  bd::SoltarConexiones();
  Conexion.Cerrar();
  m_entorno.reset();
  RestaurarFrasePrueba();
  LimpiarErrorEjecucion();
}

void TstCambioClave::todosLosFicherosConLaClaveNueva() {
  CrearArchivo(m_vieja);
  const ResultadoCambioClave r = CambiarClaveArchivo(m_principal, m_imagenes, m_nueva);
  QVERIFY2(r.Hecho, qPrintable(r.Informe));
  QCOMPARE(r.Ficheros, 4);
  QCOMPARE(bd::cifrado::LlaveActual(), m_nueva);
  for (const QString& f : {m_principal, Volumen(0), Volumen(1), Volumen(2)}) {
    QCOMPARE(QueLlaveAbre(f, m_nueva, m_vieja), 1);
    QVERIFY2(!QFile::exists(f + QStringLiteral(".clau-nova")), qPrintable(f));
  }
  // Only the new key in the process: the archive reads as before.
  bd::cifrado::OlvidarLlaves();
  bd::cifrado::PonerLlaveActual(m_nueva);
  for (qint64 id = 1; id <= 9; ++id)
    QCOMPARE(ImagenGuardada(Volumen(int((id - 1) / 3)), id), Imagen(id));
  bd::Conexion principal;
  QCOMPARE(principal.Abrir(m_principal), bd::Apertura::Abierta);
  QCOMPARE(principal.Escalar(QStringLiteral("select count(*) from documentos")).toLongLong(), 9);
  const EstadoClaves estado = LeerEstadoClaves(principal);
  QVERIFY(EsLlaveDelArchivo(estado, m_nueva));
  QVERIFY(!EsLlaveDelArchivo(estado, m_vieja));
  QVERIFY(!estado.CambioPendiente);
  QList<Llave> anteriores;
  QVERIFY(LeerLlavesAnteriores(principal, m_nueva, anteriores));
  QCOMPARE(anteriores, QList<Llave>{m_vieja});
}

void TstCambioClave::losTransferidosYLasCopiasSeAbrenDespues() {
  CrearArchivo(m_vieja);
  // A CD-ROM transfer file and a backup, both made under the key the archive had.
  const QString transferido = m_entorno->Carpeta() + QStringLiteral("/Disc1.mdb");
  QVERIFY(CrearVolumenImagen(transferido));
  {
    bd::Conexion t;
    QCOMPARE(t.Abrir(transferido), bd::Apertura::Abierta);
    QVERIFY(t.Ejecutar(QStringLiteral("insert into imgpedidos values (77, 1, ?)"), {Imagen(77)}));
  }
  const ResultadoCopiaSeguridad copia = HacerCopiaSeguridad(
      m_principal, PonerBarra(m_imagenes), m_entorno->Carpeta() + QStringLiteral("/copias"));
  QVERIFY2(copia.Hecha, qPrintable(copia.Informe));
  QVERIFY(CambiarClaveArchivo(m_principal, m_imagenes, m_nueva).Hecho);

  // A new process on this workstation: the new key from its store, the earlier ones from the
  // archive's record.
  bd::cifrado::OlvidarLlaves();
  bd::cifrado::PonerLlaveActual(m_nueva);
  {
    bd::Conexion principal;
    QCOMPARE(principal.Abrir(m_principal), bd::Apertura::Abierta);
    QList<Llave> anteriores;
    QVERIFY(LeerLlavesAnteriores(principal, m_nueva, anteriores));
    for (const Llave& l : anteriores) bd::cifrado::AnadirLlaveConocida(l);
  }
  QCOMPARE(ImagenGuardada(transferido, 77), Imagen(77));
  bd::Conexion respaldo;
  QCOMPARE(respaldo.Abrir(QDir(copia.Carpeta).filePath(NombreFicheroBDD)), bd::Apertura::Abierta);
  QCOMPARE(respaldo.Escalar(QStringLiteral("select count(*) from documentos")).toLongLong(), 9);
}

void TstCambioClave::primeraClavePropiaDeUnArchivoAntiguo() {
  CrearArchivo(bd::cifrado::LlaveAntigua());
  // Each file of such an archive has a salt of its own.
  QVERIFY(Leer(Volumen(0)).left(16) != Leer(m_principal).left(16));
  const ResultadoCambioClave r = CambiarClaveArchivo(m_principal, m_imagenes, m_nueva);
  QVERIFY2(r.Hecho, qPrintable(r.Informe));
  for (const QString& f : {m_principal, Volumen(0), Volumen(1), Volumen(2)}) {
    QCOMPARE(QueLlaveAbre(f, m_nueva, bd::cifrado::LlaveAntigua()), 1);
    // The archive's salt is now every file's, and the main database kept its own: the
    // archive's identity does not change.
    QCOMPARE(Leer(f).left(16), m_nueva.Sal);
  }
  bd::cifrado::OlvidarLlaves();
  bd::cifrado::PonerLlaveActual(m_nueva);
  bd::Conexion principal;
  QCOMPARE(principal.Abrir(m_principal), bd::Apertura::Abierta);
  QList<Llave> anteriores;
  QVERIFY(LeerLlavesAnteriores(principal, m_nueva, anteriores));
  QCOMPARE(anteriores.size(), 1);
  QVERIFY(bd::cifrado::EsClaveComun(anteriores.first()));
}

void TstCambioClave::paradoYTerminadoEnOtraVuelta_data() {
  // The file whose turn stops the change.
  QTest::addColumn<QString>("parada");
  QTest::newRow("al principi") << QStringLiteral("Imagen0.mdb");
  QTest::newRow("a mig arxiu") << QStringLiteral("Imagen2.mdb");
  QTest::newRow("a la principal") << NombreFicheroBDD;
}

void TstCambioClave::paradoYTerminadoEnOtraVuelta() {
  QFETCH(QString, parada);
  CrearArchivo(m_vieja);
  const ResultadoCambioClave r =
      CambiarClaveArchivo(m_principal, m_imagenes, m_nueva,
                          [&](int, const QString& fichero) { return fichero != parada; });
  QVERIFY(!r.Hecho);
  QVERIFY(r.Parado);
  QVERIFY(!r.Informe.isEmpty());
  for (const QString& f : {m_principal, Volumen(0), Volumen(1), Volumen(2)})
    QVERIFY2(QueLlaveAbre(f, m_vieja, m_nueva) != 0, qPrintable(f));
  QCOMPARE(QueLlaveAbre(m_principal, m_vieja, m_nueva), 1);

  // The next start: the workstation still has the old key; the record names the change.
  bd::cifrado::OlvidarLlaves();
  bd::cifrado::PonerLlaveActual(m_vieja);
  {
    bd::Conexion principal;
    QCOMPARE(principal.Abrir(m_principal), bd::Apertura::Abierta);
    QVERIFY(HayCambioClavePendiente(principal));
  }
  const ResultadoCambioClave fin = ReanudarCambioClave(m_principal, m_imagenes);
  QVERIFY2(fin.Hecho, qPrintable(fin.Informe));
  for (const QString& f : {m_principal, Volumen(0), Volumen(1), Volumen(2)})
    QCOMPARE(QueLlaveAbre(f, m_nueva, m_vieja), 1);
  bd::cifrado::OlvidarLlaves();
  bd::cifrado::PonerLlaveActual(m_nueva);
  for (qint64 id = 1; id <= 9; ++id)
    QCOMPARE(ImagenGuardada(Volumen(int((id - 1) / 3)), id), Imagen(id));
}

void TstCambioClave::otroPuestoConElCerrojo() {
  CrearArchivo(m_vieja);
  bd::Conexion otro;
  QCOMPARE(otro.Abrir(m_principal), bd::Apertura::Abierta);
  QVERIFY(otro.Bloquear());
  const QByteArray antes = Leer(m_principal);
  const ResultadoCambioClave r = CambiarClaveArchivo(m_principal, m_imagenes, m_nueva);
  QVERIFY(!r.Hecho);
  QVERIFY(!r.Parado);
  QVERIFY2(r.Informe.contains(QStringLiteral("Otro puesto")), qPrintable(r.Informe));
  otro.Deshacer();
  QCOMPARE(Leer(m_principal), antes);
  for (const QString& f : {Volumen(0), Volumen(1), Volumen(2)})
    QCOMPARE(QueLlaveAbre(f, m_vieja, m_nueva), 1);

  // Once the change is made, a connection opened before it is told its file was replaced
  // and writes nothing.
  QVERIFY(CambiarClaveArchivo(m_principal, m_imagenes, m_nueva).Hecho);
  QVERIFY(!otro.Bloquear());
  QCOMPARE(otro.Errores().value(0).Numero, bd::ErrorFicheroSustituido);
}

// A page whose seal does not hold stops the change at its file: the damage is not sealed anew
// under the new key, the file stays as it was, and nothing is lost of the others.
void TstCambioClave::unaPaginaDanadaNoSeCopia() {
  CrearArchivo(m_vieja);
  QByteArray bytes = Leer(Volumen(1));
  bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x10);
  QVERIFY(Escribir(Volumen(1), bytes));
  const ResultadoCambioClave r = CambiarClaveArchivo(m_principal, m_imagenes, m_nueva);
  QVERIFY(!r.Hecho);
  QVERIFY(!r.Parado);
  QVERIFY2(r.Informe.contains(QStringLiteral("Imagen1.mdb")), qPrintable(r.Informe));
  QCOMPARE(Leer(Volumen(1)), bytes);
  QVERIFY(!QFile::exists(Volumen(1) + QStringLiteral(".clau-nova")));
  QCOMPARE(QueLlaveAbre(m_principal, m_vieja, m_nueva), 1);
  for (const QString& f : {Volumen(0), Volumen(2)}) QVERIFY(QueLlaveAbre(f, m_vieja, m_nueva) != 0);
}

void TstCambioClave::desdeLaLineaDeOrdenes_data() {
  QTest::addColumn<bool>("enEntorno");  // the current key from the environment, or asked
  QTest::addColumn<QByteArray>("entrada");
  QTest::addColumn<int>("codigo");
  const QByteArray nueva = "la clau nova de l'oficina, més llarga\n";
  QTest::newRow("entorn") << true << nueva + nueva << 0;
  QTest::newRow("preguntada") << false << "la clau d'abans de l'oficina\n" + nueva + nueva << 0;
  QTest::newRow("no coincideixen") << true << nueva + "una altra clau qualsevol\n" << 2;
  QTest::newRow("massa curta") << true << QByteArray("curta\ncurta\n") << 2;
  QTest::newRow("sense entrada") << true << QByteArray() << 2;
  QTest::newRow("clau actual errònia") << false << QByteArray("no és aquesta\n") << 1;
}

void TstCambioClave::desdeLaLineaDeOrdenes() {
  QFETCH(bool, enEntorno);
  QFETCH(QByteArray, entrada);
  QFETCH(int, codigo);
  CrearArchivo(m_vieja);
  QProcess p;
  QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
  if (enEntorno)
    entorno.insert(QStringLiteral("KARVOLENTA_DB_PASSWORD"), QStringLiteral("la clau d'abans de l'oficina"));
  else
    entorno.remove(QStringLiteral("KARVOLENTA_DB_PASSWORD"));
  p.setProcessEnvironment(entorno);
  p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../karvolenta"),
          {QStringLiteral("--change-key")});
  QVERIFY(p.waitForStarted());
  p.write(entrada);
  p.closeWriteChannel();
  QVERIFY(p.waitForFinished(60000));
  const QByteArray errores = p.readAllStandardError();
  QCOMPARE(p.exitCode(), codigo);
  // The keys typed are never echoed back.
  QVERIFY2(!errores.contains("oficina"), errores.constData());
  const Llave esperada = codigo == 0 ? m_nueva : m_vieja;
  const Llave otra = codigo == 0 ? m_vieja : m_nueva;
  for (const QString& f : {m_principal, Volumen(0), Volumen(1), Volumen(2)})
    QCOMPARE(QueLlaveAbre(f, esperada, otra), 1);
}

QTEST_MAIN(TstCambioClave)
#include "tst_cambioclave.moc"
