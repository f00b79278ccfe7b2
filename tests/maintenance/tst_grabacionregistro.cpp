// The save of a maintenance screen's record without the screen: what it writes into a real main
// database, what it answers when the stored row, the counter or the engine stand in its way
// (another connection, another process), and that it never answers with a transaction open.

#include <QProcess>
#include <QtTest>
#include <memory>

#include "base/Errores.h"
#include "base/Estado.h"
#include "maintenance/GrabacionRegistro.h"
#include "maintenance/ArchivoCategorias.h"
#include "platform/db/Conexion.h"
#include "support/Entorno.h"

Q_DECLARE_METATYPE(EstadoGrabacion)

namespace {

// The stored row as a screen that shows it keeps it.
QVariantList FilaGuardada(qint32 id) {
  QVariantList fila;
  bd::Consulta c =
      Conexion.Seleccionar(QStringLiteral("select * from Categorias where IdCategoria = ?"), {id});
  if (!c.Valida() || c.Fin()) return fila;
  for (int i = 0; i < c.NumCampos(); ++i) fila.append(c.Valor(i));
  return fila;
}

DatosGrabacion Categoria(int tipoOper, const QString& clave, const QString& nombre) {
  DatosGrabacion d;
  d.TipoOper = tipoOper;
  d.Tabla = QStringLiteral("Categorias");
  d.CampoClave = QStringLiteral("IdCategoria");
  d.Campos = QStringList{QStringLiteral("IdCategoria"), QStringLiteral("Nombre")};
  d.Textos = QStringList{clave, nombre};
  d.TextoClave = clave;
  return d;
}

// Nobody holds the main database's lock: a connection of another workstation takes it at once.
bool BaseLibre() {
  bd::Conexion otra;
  if (otra.Abrir(Conexion.Ruta()) != bd::Apertura::Abierta || !otra.Bloquear()) return false;
  otra.Deshacer();
  return true;
}

// A hook of the kind a screen gives.
enum Gancho {
  SinGancho,
  InicioQueInforma,       // the opening fails after telling the user
  ComplementoFallaMotor,  // the completing hook meets an engine error
  ComplementoConInforme,  // the completing hook fails and records why, for after the save
};

}  // namespace

class PruebaGrabacionRegistro : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void Alta_data();
  void Alta();
  void Modificar_data();
  void Modificar();
  void ComplementoAnadeValores();
  void Fallos_data();
  void Fallos();
  void OtroPuestoBloquea_data();
  void OtroPuestoBloquea();

 private:
  std::unique_ptr<EntornoPrueba> m_entorno;
};

// A workstation that holds the lock here never lets it go within the wait: the production's
// few seconds would only be waited out, again and again.
void PruebaGrabacionRegistro::initTestCase() { bd::PonerEsperaOcupado(300); }

void PruebaGrabacionRegistro::init() {
  m_entorno = std::make_unique<EntornoPrueba>();
  QVERIFY(m_entorno->CrearBaseDatos());
  Insertar(3, QStringLiteral("ARXIU"));
  PonerContador(5);
}

void PruebaGrabacionRegistro::cleanup() { m_entorno.reset(); }

void PruebaGrabacionRegistro::Alta_data() {
  QTest::addColumn<QString>("tecleada");  // the key typed; "" takes the counter's number
  QTest::addColumn<qint32>("esperada");   // the key stored
  QTest::addColumn<QString>("mostrada");  // the key as the screen shows it afterwards
  QTest::addColumn<int>("contadorDespues");
  // "fila": the table's counter row; "sin fila": the table has none yet; "pantalla": the
  // screen draws the number itself.
  QTest::addColumn<QString>("contador");
  QTest::newRow("clave del contador") << "" << 5 << "5" << 6 << "fila";
  QTest::newRow("tabla sin contador") << "" << 1 << "1" << 2 << "sin fila";
  QTest::newRow("contador de la pantalla") << "" << 77 << "77" << 5 << "pantalla";
  QTest::newRow("clave tecleada") << "42" << 42 << "42" << 5 << "fila";
  QTest::newRow("clave con ceros delante") << "007" << 7 << "7" << 5 << "fila";
}

void PruebaGrabacionRegistro::Alta() {
  QFETCH(QString, tecleada);
  QFETCH(qint32, esperada);
  QFETCH(QString, mostrada);
  QFETCH(int, contadorDespues);
  QFETCH(QString, contador);
  RespuestasModales cajas;
  cajas.Boton(QMessageBox::Ok);  // answered only if one came up, which must not happen
  if (contador == QLatin1String("sin fila"))
    QVERIFY(Conexion.Ejecutar(QStringLiteral("delete from Contadores")));

  GrabacionRegistro grabacion(Categoria(0, tecleada, QStringLiteral("NOVA")));
  if (contador == QLatin1String("pantalla")) {
    grabacion.PonerContador([](const QString& tabla, bool* ocupado) {
      *ocupado = false;
      return tabla == QLatin1String("Categorias") ? 77 : -1;
    });
  }
  QStringList avisos;
  bool enTransaccionAlAvisar = true;
  bool avisadaAlIniciar = false;
  grabacion.PonerAvisoClave([&](const QString& clave) {
    avisos.append(clave);
    enTransaccionAlAvisar = Conexion.EnTransaccion();
  });
  grabacion.PonerInicio([&] {
    avisadaAlIniciar = !avisos.isEmpty();
    return Conexion.IniciarTransaccion();
  });
  const ResultadoGrabacion r = grabacion.Grabar();

  QCOMPARE(r.Estado, EstadoGrabacion::Grabado);
  QCOMPARE(r.Clave, mostrada);
  QVERIFY(!Conexion.EnTransaccion());
  QCOMPARE(Guardado(esperada).toString(), QStringLiteral("NOVA"));
  QCOMPARE(Guardado(esperada, QStringLiteral("Usuario")).toLongLong(), 0);
  QCOMPARE(Guardado(esperada, QStringLiteral("Fecha")).toDate(), QDate::currentDate());
  QCOMPARE(Contador().toInt(), contadorDespues);
  QCOMPARE(Filas(), 2);
  // A drawn number is told once, before the save's transaction opens.
  if (tecleada.isEmpty()) {
    QCOMPARE(avisos, QStringList{mostrada});
    QVERIFY(!enTransaccionAlAvisar);
    QVERIFY(avisadaAlIniciar);
  } else {
    QVERIFY(avisos.isEmpty());
  }
  QVERIFY(cajas.Vistas().isEmpty());
}

void PruebaGrabacionRegistro::Modificar_data() {
  QTest::addColumn<QString>("otroHace");  // a statement another workstation runs meanwhile
  QTest::addColumn<EstadoGrabacion>("estado");
  QTest::addColumn<QVariant>("queda");  // Nombre of record 3 afterwards (null: no row)
  QTest::newRow("nadie la toca") << "" << EstadoGrabacion::Grabado << QVariant("NOU NOM");
  QTest::newRow("otro la cambia")
      << "update Categorias set Nombre = 'DEL ALTRE' where IdCategoria = 3"
      << EstadoGrabacion::RegistroCambiado << QVariant("DEL ALTRE");
  QTest::newRow("otro solo cambia la fecha")
      << "update Categorias set Fecha = '2001-02-03' where IdCategoria = 3"
      << EstadoGrabacion::RegistroCambiado << QVariant("ARXIU");
  QTest::newRow("otro la borra") << "delete from Categorias where IdCategoria = 3"
                                 << EstadoGrabacion::RegistroBorrado << QVariant();
}

void PruebaGrabacionRegistro::Modificar() {
  QFETCH(QString, otroHace);
  QFETCH(EstadoGrabacion, estado);
  QFETCH(QVariant, queda);
  QVERIFY(Conexion.Ejecutar(QStringLiteral("update Categorias set Usuario = 7")));
  DatosGrabacion datos = Categoria(1, QStringLiteral("3"), QStringLiteral("NOU NOM"));
  datos.FilaMostrada = FilaGuardada(3);
  QCOMPARE(datos.FilaMostrada.size(), 4);

  if (!otroHace.isEmpty()) {
    bd::Conexion otra;
    QCOMPARE(otra.Abrir(Conexion.Ruta()), bd::Apertura::Abierta);
    QVERIFY(otra.Ejecutar(otroHace));
  }
  const ResultadoGrabacion r = GrabacionRegistro(datos).Grabar();

  QCOMPARE(r.Estado, estado);
  QVERIFY(!Conexion.EnTransaccion());
  QVERIFY(BaseLibre());
  QCOMPARE(Guardado(3), queda);
  if (r.Grabado()) {
    QCOMPARE(r.Clave, QStringLiteral("3"));
    QCOMPARE(Guardado(3, QStringLiteral("Fecha")).toDate(), QDate::currentDate());
    // Only a new record's user is set.
    QCOMPARE(Guardado(3, QStringLiteral("Usuario")).toLongLong(), 7);
  }
  QCOMPARE(Contador().toInt(), 5);
}

void PruebaGrabacionRegistro::ComplementoAnadeValores() {
  GrabacionRegistro grabacion(Categoria(0, QStringLiteral("9"), QStringLiteral("NOVA")));
  QVariantMap vistos;
  bool enTransaccion = false;
  grabacion.PonerComplemento([&](QVariantMap& valores) {
    vistos = valores;
    enTransaccion = Conexion.EnTransaccion();
    valores.insert(QStringLiteral("nombre"), QStringLiteral("DEL GANCHO"));
    return true;
  });
  QCOMPARE(grabacion.Grabar().Estado, EstadoGrabacion::Grabado);
  QVERIFY(enTransaccion);
  QCOMPARE(vistos.value(QStringLiteral("idcategoria")).toLongLong(), 9);
  QCOMPARE(vistos.value(QStringLiteral("nombre")).toString(), QStringLiteral("NOVA"));
  QCOMPARE(vistos.value(QStringLiteral("usuario")).toLongLong(), 0);
  QCOMPARE(vistos.value(QStringLiteral("fecha")).toDate(), QDate::currentDate());
  QCOMPARE(Guardado(9).toString(), QStringLiteral("DEL GANCHO"));
}

void PruebaGrabacionRegistro::Fallos_data() {
  QTest::addColumn<QString>("tabla");
  QTest::addColumn<QStringList>("campos");
  QTest::addColumn<QStringList>("textos");
  QTest::addColumn<QString>("clave");
  QTest::addColumn<int>("gancho");
  QTest::addColumn<EstadoGrabacion>("estado");
  // The report recorded: a run-time error's number; 0 the engine's errors in the shared
  // connection's list; -1 nothing at all.
  QTest::addColumn<int>("informe");
  const QString cat = QStringLiteral("Categorias");
  const QString doc = QStringLiteral("Documentos");
  const QStringList campos{"IdCategoria", "Nombre"};
  QTest::newRow("nombre de campo no valido")
      << cat << QStringList{"IdCategoria", "Nombre; drop"} << QStringList{"9", "X"} << "9"
      << int(SinGancho) << EstadoGrabacion::Fallida << int(ErrorArgumentoInvalido);
  QTest::newRow("campo que la tabla no tiene")
      << cat << QStringList{"IdCategoria", "Color"} << QStringList{"9", "X"} << "9"
      << int(SinGancho) << EstadoGrabacion::Fallida << int(ErrorArgumentoInvalido);
  QTest::newRow("clave que no es numero")
      << cat << campos << QStringList{"9a", "X"} << "9a" << int(SinGancho)
      << EstadoGrabacion::Fallida << int(ErrorArgumentoInvalido);
  QTest::newRow("fecha que no es fecha")
      << doc << QStringList{"IdDocumento", "Descripcion", "FechaDocumento"}
      << QStringList{"9", "X", "31/02/2024"} << "9" << int(SinGancho) << EstadoGrabacion::Fallida
      << 13;
  QTest::newRow("numero que no cabe")
      << doc << QStringList{"IdDocumento", "IdCategoria"} << QStringList{"9", "99999999999"} << "9"
      << int(SinGancho) << EstadoGrabacion::Fallida << int(ErrorDesbordamiento);
  QTest::newRow("clave repetida") << cat << campos << QStringList{"3", "X"} << "3" << int(SinGancho)
                                  << EstadoGrabacion::Fallida << 0;
  QTest::newRow("inicio que ya ha informado")
      << cat << campos << QStringList{"9", "X"} << "9" << int(InicioQueInforma)
      << EstadoGrabacion::InicioRechazado << -1;
  QTest::newRow("complemento con error del motor")
      << cat << campos << QStringList{"9", "X"} << "9" << int(ComplementoFallaMotor)
      << EstadoGrabacion::Fallida << 0;
  QTest::newRow("complemento que deja su informe")
      << cat << campos << QStringList{"9", "X"} << "9" << int(ComplementoConInforme)
      << EstadoGrabacion::Fallida << int(ErrorAccesoFichero);
}

void PruebaGrabacionRegistro::Fallos() {
  QFETCH(QString, tabla);
  QFETCH(QStringList, campos);
  QFETCH(QStringList, textos);
  QFETCH(QString, clave);
  QFETCH(int, gancho);
  QFETCH(EstadoGrabacion, estado);
  QFETCH(int, informe);
  RespuestasModales cajas;
  cajas.Boton(QMessageBox::Ok);  // answered only if one came up, which must not happen
  LimpiarErrorEjecucion();

  DatosGrabacion datos;
  datos.Tabla = tabla;
  datos.CampoClave = campos.at(0);
  datos.Campos = campos;
  datos.Textos = textos;
  datos.TextoClave = clave;
  GrabacionRegistro grabacion(datos);
  if (gancho == InicioQueInforma) {
    grabacion.PonerInicio([] {
      Conexion.LimpiarErrores();
      return false;
    });
  }
  if (gancho == ComplementoFallaMotor) {
    grabacion.PonerComplemento([](QVariantMap&) {
      return Conexion.Ejecutar(QStringLiteral("insert into NoHay values (1)"));
    });
  }
  if (gancho == ComplementoConInforme) {
    grabacion.PonerComplemento([](QVariantMap&) {
      PonerErrorEjecucion(ErrorAccesoFichero, QStringLiteral("imatge"));
      return false;
    });
  }
  const ResultadoGrabacion r = grabacion.Grabar();

  QCOMPARE(r.Estado, estado);
  QVERIFY(r.Clave.isEmpty());
  QVERIFY(!Conexion.EnTransaccion());
  QVERIFY(BaseLibre());
  if (informe > 0) {
    QVERIFY(Conexion.Errores().isEmpty());
    QCOMPARE(ErrorEjecucionActual().Numero, informe);
  } else if (informe == 0) {
    QVERIFY(!Conexion.Errores().isEmpty());
  } else {
    QVERIFY(Conexion.Errores().isEmpty());
    QCOMPARE(ErrorEjecucionActual().Numero, 0);
  }
  QCOMPARE(Filas(), 1);
  QCOMPARE(Guardado(3).toString(), QStringLiteral("ARXIU"));
  QCOMPARE(Filas(QStringLiteral("Documentos")), 0);
  QCOMPARE(Contador().toInt(), 5);
  QVERIFY(cajas.Vistas().isEmpty());
  Conexion.LimpiarErrores();
}

void PruebaGrabacionRegistro::OtroPuestoBloquea_data() {
  QTest::addColumn<int>("tipoOper");
  QTest::addColumn<QString>("clave");
  QTest::addColumn<EstadoGrabacion>("estado");
  // The counter retries a few times with a short wait, then gives up without a report.
  QTest::newRow("alta con el contador") << 0 << "" << EstadoGrabacion::ContadorOcupado;
  // The save's transaction waits as ordinary statements do, then fails with the engine's error.
  QTest::newRow("alta con clave tecleada") << 0 << "9" << EstadoGrabacion::Fallida;
  QTest::newRow("cambio") << 1 << "3" << EstadoGrabacion::Fallida;
}

void PruebaGrabacionRegistro::OtroPuestoBloquea() {
  QFETCH(int, tipoOper);
  QFETCH(QString, clave);
  QFETCH(EstadoGrabacion, estado);
  DatosGrabacion datos = Categoria(tipoOper, clave, QStringLiteral("NOU"));
  datos.FilaMostrada = FilaGuardada(3);

  QProcess otro;
  otro.start(QCoreApplication::applicationDirPath() + QStringLiteral("/proc_bloqueomantenimiento"),
             {Conexion.Ruta(), QStringLiteral("20000")});
  QVERIFY(otro.waitForReadyRead(15000));
  QCOMPARE(otro.readLine().trimmed(), QByteArray("bloqueado"));
  bool avisada = false;
  GrabacionRegistro grabacion(datos);
  grabacion.PonerAvisoClave([&avisada](const QString&) { avisada = true; });
  const ResultadoGrabacion r = grabacion.Grabar();
  QCOMPARE(r.Estado, estado);
  QVERIFY(!avisada);
  QVERIFY(!Conexion.EnTransaccion());
  if (estado == EstadoGrabacion::Fallida)
    QVERIFY(Conexion.HayConflictoBloqueo());
  else
    QVERIFY(Conexion.Errores().isEmpty());
  Conexion.LimpiarErrores();
  otro.kill();
  QVERIFY(otro.waitForFinished(5000));

  // Once the other workstation is gone, nothing of this save holds the database.
  QVERIFY(BaseLibre());
  QCOMPARE(Filas(), 1);
  QCOMPARE(Guardado(3).toString(), QStringLiteral("ARXIU"));
  QCOMPARE(Contador().toInt(), 5);
}

QTEST_MAIN(PruebaGrabacionRegistro)
#include "tst_grabacionregistro.moc"
