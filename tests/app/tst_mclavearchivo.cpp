// The archive's key screen as a user meets it, from the utilities menu: what it says of an
// archive with its own key and of one still under the old shared key, the change of key with
// the new key typed twice in its box, the question before and the recovery sheet offered
// after, every file then under the new key and the shared connection open on it again, and
// the old shared key given up for the office's own.

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "app/MClaveArchivo.h"
#include "app/ModuloMain.h"
#include "app/Principal.h"
#include "base/Registro.h"
#include "data/ClavesArchivo.h"
#include "data/Contadores.h"
#include "platform/db/ClaveCifrado.h"
#include "platform/db/Conexion.h"
#include "platform/db/ConexionesGuardadas.h"
#include "support/Claves.h"
#include "support/Entorno.h"
#include "support/Ficheros.h"
#include "ui/ContextoAyuda.h"
#include "volumes/VolumenesImagen.h"

using bd::cifrado::Llave;

namespace {

const QString FraseNueva = QStringLiteral("la clau nova de l'oficina, ben llarga");

QString Volumen(int n) { return RutaVolumenes() + NombreVolumen(n); }

// The box of the new key, answered as a user types the key twice.
RespuestasModales::Accion EscribirDosVeces(const QString& frase) {
  return [frase](QWidget* w) {
    QVERIFY(w->objectName() == QLatin1String("FClaveNueva"));
    w->findChild<QLineEdit*>(QStringLiteral("TFrase"))->setText(frase);
    w->findChild<QLineEdit*>(QStringLiteral("TRepetir"))->setText(frase);
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("BAceptar")), Qt::LeftButton);
  };
}

}  // namespace

class TstMClaveArchivo : public QObject {
  Q_OBJECT
 private slots:
  void cleanup();
  void cambiarLaClaveDesdeElMenu_data();
  void cambiarLaClaveDesdeElMenu();
  void cancelarNoCambiaNada();

 private:
  void Preparar(const Llave& llave);
  MClaveArchivo* AbrirPantalla();
  std::unique_ptr<EntornoPrueba> m_entorno;
  std::unique_ptr<Principal> m_principal;
};

void TstMClaveArchivo::Preparar(const Llave& llave) {
  m_entorno = std::make_unique<EntornoPrueba>(1);
  qunsetenv("KARVOLENTA_DB_PASSWORD");
  bd::cifrado::OlvidarLlaves();
  bd::cifrado::PonerLlaveActual(llave);
  QVERIFY(m_entorno->CrearBaseDatos());
  const QString imagenes = m_entorno->Carpeta() + QStringLiteral("/imagenes");
  QVERIFY(QDir().mkpath(imagenes));
  QVERIFY(GrabarClaveReg(QStringLiteral("DirImagen"), PonerBarra(imagenes)));
  QVERIFY(CrearVolumenImagen(Volumen(0)));
  QVERIFY(GrabarParametro(1000, QStringLiteral("1")));
  bd::Conexion v;
  QCOMPARE(v.Abrir(Volumen(0)), bd::Apertura::Abierta);
  for (int i = 1; i <= 3; ++i) {
    QVERIFY(Conexion.Ejecutar(QStringLiteral("insert into documentos(iddocumento, descripcion, "
                                             "basedocumento) values (?, 'doc', 'Imagen0.mdb')"),
                              {i}));
    QVERIFY(v.Ejecutar(QStringLiteral("insert into imgpedidos values (?, 1, ?)"),
                       {i, Bytes(5000, quint32(i))}));
  }
  m_principal = std::make_unique<Principal>();
  m_principal->show();
}

MClaveArchivo* TstMClaveArchivo::AbrirPantalla() {
  m_principal->AccionMenu(311);
  QMdiSubWindow* sub = m_principal->Area()->activeSubWindow();
  return sub ? qobject_cast<MClaveArchivo*>(sub->widget()) : nullptr;
}

void TstMClaveArchivo::cleanup() {
  m_principal.reset();
  bd::SoltarConexiones();
  m_entorno.reset();
  RestaurarFrasePrueba();
}

void TstMClaveArchivo::cambiarLaClaveDesdeElMenu_data() {
  QTest::addColumn<bool>("antigua");  // the archive still under the old shared key
  QTest::newRow("clau pròpia") << false;
  QTest::newRow("clau comuna d'abans") << true;
}

void TstMClaveArchivo::cambiarLaClaveDesdeElMenu() {
  QFETCH(bool, antigua);
  const Llave vieja = antigua ? bd::cifrado::LlaveAntigua()
                              : bd::cifrado::DerivarLlave(QStringLiteral("la clau d'abans de l'oficina"),
                                                          bd::cifrado::SalNueva());
  Preparar(vieja);
  const QString principal = Conexion.Ruta();
  const QByteArray sal = Leer(principal).left(bd::cifrado::LongitudSal);
  auto* p = AbrirPantalla();
  QVERIFY(p);
  QCOMPARE(ContextoAyudaDe(p), int(AyudaClaveArchivo));
  QVERIFY(p->windowTitle().startsWith(QStringLiteral("Clave del archivo ( F1 - ")));
  QVERIFY(p->TextoEstado().contains(bd::cifrado::TextoSal(sal)));
  QCOMPARE(p->TextoEstado().contains(QStringLiteral("clave común")), antigua);

  RespuestasModales cajas;
  cajas.Dialogo(EscribirDosVeces(FraseNueva));
  cajas.Boton(QMessageBox::Yes);  // every file ciphered again
  cajas.Boton(QMessageBox::Ok);   // done
  cajas.Boton(QMessageBox::No);   // no recovery sheet now
  QTest::mouseClick(p->findChild<QPushButton*>(QStringLiteral("BCambiar")), Qt::LeftButton);
  QTRY_COMPARE(cajas.Pendientes(), 0);
  QVERIFY2(cajas.Vistas().value(2).Texto.contains(QStringLiteral("Clave del archivo cambiada")),
           qPrintable(cajas.Vistas().value(2).Texto));

  const Llave nueva = bd::cifrado::DerivarLlave(FraseNueva, sal);
  QCOMPARE(bd::cifrado::LlaveActual(), nueva);
  for (const QString& f : {principal, Volumen(0)}) {
    QVERIFY2(AbreSoloCon(f, nueva), qPrintable(f));
    QVERIFY2(!AbreSoloCon(f, vieja), qPrintable(f));
  }
  // The shared connection is on the archive again, and the archive as it was.
  QVERIFY(Conexion.Abierta());
  QCOMPARE(Conexion.Escalar(QStringLiteral("select count(*) from documentos")).toLongLong(), 3);
  QVERIFY(EsLlaveDelArchivo(LeerEstadoClaves(Conexion), nueva));
  QVERIFY(!p->TextoEstado().contains(QStringLiteral("clave común")));
}

void TstMClaveArchivo::cancelarNoCambiaNada() {
  const Llave vieja = bd::cifrado::DerivarLlave(QStringLiteral("la clau d'abans de l'oficina"),
                                                bd::cifrado::SalNueva());
  Preparar(vieja);
  const QByteArray antes = Leer(Conexion.Ruta());
  auto* p = AbrirPantalla();
  QVERIFY(p);
  RespuestasModales cajas;
  cajas.Dialogo(EscribirDosVeces(FraseNueva));
  cajas.Boton(QMessageBox::No);  // not now
  QTest::mouseClick(p->findChild<QPushButton*>(QStringLiteral("BCambiar")), Qt::LeftButton);
  QTRY_COMPARE(cajas.Pendientes(), 0);
  QCOMPARE(Leer(Conexion.Ruta()), antes);
  QCOMPARE(bd::cifrado::LlaveActual(), vieja);
}

QTEST_MAIN(TstMClaveArchivo)
#include "tst_mclavearchivo.moc"
