// The query screen's search without the screen: what it counts and lists from a real main
// database for a request and its condition, how it answers when nothing matches or the engine
// fails (another connection holding the database), and that it lets the file go when it answers.

#include <QElapsedTimer>
#include <QtTest>
#include <memory>

#include "base/Errores.h"
#include "base/Estado.h"
#include "search/CondicionesBusqueda.h"
#include "search/ConsultaBusqueda.h"
#include "search/PeticionBusqueda.h"
#include "support/Entorno.h"

Q_DECLARE_METATYPE(EstadoConsulta)
Q_DECLARE_METATYPE(PeticionBusqueda)

namespace {

void Insertar(qint32 id, const QString& nombre, qint32 usuario = 0) {
  QVERIFY(Conexion.Ejecutar(
      QStringLiteral("insert into Categorias (IdCategoria, Nombre, Usuario) values (?, ?, ?)"),
      {id, nombre, usuario}));
}

// The category screen's request, with one criterion on the name.
PeticionBusqueda Categorias(const QString& valor) {
  PeticionBusqueda p;
  p.NumCriterios = 1;
  p.Criterios[0].Visible = true;
  p.Criterios[0].Campo = QStringLiteral("Nombre");
  p.Criterios[0].Tipo = 3;
  p.Criterios[0].Largo = 40;
  p.Criterios[0].Valor = valor;
  p.ClaveBusqueda = QStringLiteral("IdCategoria");
  p.TablaBusqueda = QStringLiteral("Categorias");
  return p;
}

// The where clause the query screen builds from the request.
Condicion CondicionDe(const PeticionBusqueda& p) {
  Condicion c;
  c.Texto = p.CondBusqueda;
  c.Parametros = p.CondParametros;
  for (int i = 0; i < p.NumCriterios; ++i)
    if (p.Criterios.at(size_t(i)).Visible) c = PartAnd(c, Componer(p.Criterios.at(size_t(i))));
  return c;
}

// What a search hands over: each row's cells joined with "|", the rows sorted.
struct Lectura {
  EstadoConsulta Estado = EstadoConsulta::Fallida;
  QStringList Filas;
  QList<qint64> Contadas;     // each call of the count's callback
  bool ContadasAntes = true;  // the count came before the first row
  qint64 Cuenta = 0, Leidas = 0;
  int Columnas = 0;
};

Lectura Leer(const PeticionBusqueda& p, int detenerTras = -1) {
  Lectura l;
  ConsultaBusqueda consulta(p, CondicionDe(p));
  l.Estado = consulta.Ejecutar(
      [&](const QStringList& celdas) {
        if (l.Contadas.isEmpty()) l.ContadasAntes = false;
        l.Filas.append(celdas.join(QLatin1Char('|')));
        return detenerTras < 0 || l.Filas.size() < detenerTras;
      },
      [&](qint64 n) { l.Contadas.append(n); });
  l.Filas.sort();
  l.Cuenta = consulta.Cuenta();
  l.Leidas = consulta.Leidas();
  l.Columnas = consulta.Columnas();
  return l;
}

// No cursor holds the file: another connection takes the exclusive lock at once.
bool SinLectores() {
  bd::Conexion otra;
  if (otra.Abrir(Conexion.Ruta()) != bd::Apertura::Abierta) return false;
  QElapsedTimer reloj;
  reloj.start();
  const bool tomado = otra.Ejecutar(QStringLiteral("BEGIN EXCLUSIVE"));
  otra.Deshacer();
  return tomado && reloj.elapsed() < 1000;
}

}  // namespace

class PruebaConsultaBusqueda : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void Lista_data();
  void Lista();
  void SinFilas_data();
  void SinFilas();
  void Fallos_data();
  void Fallos();
  void DetenidaLibera();
  void BaseBloqueadaPorOtro();

 private:
  std::unique_ptr<EntornoPrueba> m_entorno;
};

void PruebaConsultaBusqueda::init() {
  m_entorno = std::make_unique<EntornoPrueba>();
  QVERIFY(m_entorno->CrearBaseDatos());
  Insertar(1, QStringLiteral("FACTURES"));
  Insertar(2, QStringLiteral("INFORMES"), 4);
  Insertar(3, QStringLiteral("INFORMACIÓ GENERAL"));
  Insertar(8, QStringLiteral("50% DESCOMPTE"));
  Insertar(1234567, QStringLiteral("CLAU LLARGA"));
  // A table with a money column: "EU" and the field whose amount it shows.
  QVERIFY(Conexion.Ejecutar(
      QStringLiteral("create table Factures (IdFactura INTEGER, EUTotal VARCHAR(5), Total REAL)")));
  QVERIFY(Conexion.Ejecutar(
      QStringLiteral("insert into Factures values (1, 'x', 12.5), (2, null, null)")));
}

void PruebaConsultaBusqueda::cleanup() { m_entorno.reset(); }

void PruebaConsultaBusqueda::Lista_data() {
  QTest::addColumn<PeticionBusqueda>("peticion");
  QTest::addColumn<QStringList>("filas");
  QTest::addColumn<int>("columnas");

  QTest::newRow("contiene el texto") << Categorias(QStringLiteral("inf"))
                                     << QStringList{"2|INFORMES", "3|INFORMACIÓ GENERAL"} << 2;
  QTest::newRow("criterio vacio lista todo")
      << Categorias(QString())
      << QStringList{"1234567|CLAU LLARGA", "1|FACTURES", "2|INFORMES", "3|INFORMACIÓ GENERAL",
                     "8|50% DESCOMPTE"}
      << 2;

  // Every text is cut to its column's width, the key never.
  PeticionBusqueda estrecha = Categorias(QStringLiteral("ll"));
  estrecha.Criterios[0].Largo = 4;
  estrecha.AnchoClave = 3;
  QTest::newRow("cortado al ancho") << estrecha << QStringList{"1234567|CLAU"} << 2;

  PeticionBusqueda fija = Categorias(QStringLiteral("e"));
  fija.CondBusqueda = QStringLiteral("IdCategoria > ?");
  fija.CondParametros = {2};
  QTest::newRow("condicion fija del llamador")
      << fija << QStringList{"3|INFORMACIÓ GENERAL", "8|50% DESCOMPTE"} << 2;

  // A criterion that is not shown is selected, but lists nothing; an extra column lists its
  // field, and one without a field lists nothing.
  PeticionBusqueda extras = Categorias(QStringLiteral("inform"));
  extras.NumCriterios = 2;
  extras.Criterios[1].Campo = QStringLiteral("Usuario");
  extras.Criterios[1].Largo = 5;
  extras.NumColumnas = 2;
  extras.Columnas[0].Campo = QStringLiteral("Usuario");
  extras.Columnas[0].Largo = 5;
  extras.Columnas[1].Campo = QStringLiteral(" ");
  QTest::newRow("criterio oculto y columnas extra")
      << extras << QStringList{"2|INFORMES||4|", "3|INFORMACIÓ GENERAL||0|"} << 5;

  PeticionBusqueda euros;
  euros.NumCriterios = 0;
  euros.ClaveBusqueda = QStringLiteral("IdFactura");
  euros.TablaBusqueda = QStringLiteral("Factures");
  euros.NumColumnas = 1;
  euros.Columnas[0].Campo = QStringLiteral("EUTotal");
  euros.Columnas[0].Largo = 12;
  // Two decimals in the user's locale (the tests' is Spanish); nothing stored is 0.
  QTest::newRow("columna de euros") << euros << QStringList{"1|12,50", "2|0,00"} << 2;
}

void PruebaConsultaBusqueda::Lista() {
  QFETCH(PeticionBusqueda, peticion);
  QFETCH(QStringList, filas);
  QFETCH(int, columnas);
  const Lectura l = Leer(peticion);
  QCOMPARE(l.Estado, EstadoConsulta::Correcta);
  QCOMPARE(l.Filas, filas);
  QCOMPARE(l.Columnas, columnas);
  // The count is what the select then lists, and is known before the first row.
  QCOMPARE(l.Contadas, QList<qint64>{qint64(filas.size())});
  QVERIFY(l.ContadasAntes);
  QCOMPARE(l.Cuenta, filas.size());
  QCOMPARE(l.Leidas, filas.size());
  QVERIFY(SinLectores());
}

void PruebaConsultaBusqueda::SinFilas_data() {
  QTest::addColumn<PeticionBusqueda>("peticion");
  QTest::addColumn<bool>("preguntaAlMotor");
  QTest::newRow("nada contiene el texto") << Categorias(QStringLiteral("zzz")) << true;
  PeticionBusqueda letras = Categorias(QStringLiteral("abc"));
  letras.Criterios[0].Campo = QStringLiteral("IdCategoria");
  letras.Criterios[0].Tipo = 0;
  QTest::newRow("letras donde se compara un numero") << letras << false;
}

void PruebaConsultaBusqueda::SinFilas() {
  QFETCH(PeticionBusqueda, peticion);
  QFETCH(bool, preguntaAlMotor);
  // Told before any engine work when it needs none.
  QCOMPARE(ConsultaBusqueda(peticion, CondicionDe(peticion)).Revisar(),
           preguntaAlMotor ? EstadoConsulta::Correcta : EstadoConsulta::SinFilas);
  const Lectura l = Leer(peticion);
  QCOMPARE(l.Estado, EstadoConsulta::SinFilas);
  QVERIFY(l.Filas.isEmpty());
  QCOMPARE(l.Leidas, 0);
  QCOMPARE(l.Contadas, preguntaAlMotor ? QList<qint64>{0} : QList<qint64>{});
  QVERIFY(Conexion.Errores().isEmpty());
  QVERIFY(SinLectores());
}

void PruebaConsultaBusqueda::Fallos_data() {
  QTest::addColumn<PeticionBusqueda>("peticion");
  QTest::addColumn<EstadoConsulta>("estado");
  QTest::addColumn<QString>("nombrado");  // what the report names

  PeticionBusqueda inexistente = Categorias(QStringLiteral("x"));
  inexistente.Criterios[0].Campo = QStringLiteral("NoExiste");
  QTest::newRow("campo que la tabla no tiene")
      << inexistente << EstadoConsulta::Fallida << "NoExiste";

  PeticionBusqueda tabla = Categorias(QString());
  tabla.TablaBusqueda = QStringLiteral("Categorias; delete from Categorias");
  QTest::newRow("tabla con texto de sentencia")
      << tabla << EstadoConsulta::NombreNoValido << "Categorias; delete from Categorias";

  PeticionBusqueda columna = Categorias(QString());
  columna.NumColumnas = 1;
  columna.Columnas[0].Campo = QStringLiteral("EUTotal)");
  QTest::newRow("columna de euros mal escrita")
      << columna << EstadoConsulta::NombreNoValido << "EUTotal), Total)";
}

void PruebaConsultaBusqueda::Fallos() {
  QFETCH(PeticionBusqueda, peticion);
  QFETCH(EstadoConsulta, estado);
  QFETCH(QString, nombrado);
  QCOMPARE(ConsultaBusqueda(peticion, CondicionDe(peticion)).Revisar(),
           estado == EstadoConsulta::NombreNoValido ? estado : EstadoConsulta::Correcta);
  LimpiarErrorEjecucion();
  const Lectura l = Leer(peticion);
  QCOMPARE(l.Estado, estado);
  QVERIFY(l.Filas.isEmpty());
  QVERIFY(l.Contadas.isEmpty());
  if (estado == EstadoConsulta::NombreNoValido) {
    QVERIFY(Conexion.Errores().isEmpty());
    QCOMPARE(ErrorEjecucionActual().Numero, int(ErrorArgumentoInvalido));
    QVERIFY2(ErrorEjecucionActual().Descripcion.endsWith(nombrado),
             qPrintable(ErrorEjecucionActual().Descripcion));
  } else {
    QVERIFY(!Conexion.Errores().isEmpty());
    QVERIFY2(TextoErrores().contains(nombrado, Qt::CaseInsensitive), qPrintable(TextoErrores()));
  }
  Conexion.LimpiarErrores();
  QCOMPARE(Conexion.Escalar(QStringLiteral("select count(*) from Categorias")).toInt(), 5);
  QVERIFY(SinLectores());
}

void PruebaConsultaBusqueda::DetenidaLibera() {
  // Stopped after the first row: the count stays what it found, the cursor is let go.
  const Lectura l = Leer(Categorias(QString()), 1);
  QCOMPARE(l.Estado, EstadoConsulta::Correcta);
  QCOMPARE(l.Filas.size(), 1);
  QCOMPARE(l.Leidas, 1);
  QCOMPARE(l.Cuenta, 5);
  QVERIFY(SinLectores());
}

void PruebaConsultaBusqueda::BaseBloqueadaPorOtro() {
  // Another workstation in the middle of writing the file: nobody may read it meanwhile.
  bd::Conexion otra;
  QCOMPARE(otra.Abrir(Conexion.Ruta()), bd::Apertura::Abierta);
  QVERIFY(otra.Ejecutar(QStringLiteral("BEGIN EXCLUSIVE")));
  const Lectura l = Leer(Categorias(QString()));
  QCOMPARE(l.Estado, EstadoConsulta::Fallida);
  QVERIFY(l.Filas.isEmpty());
  QVERIFY(l.Contadas.isEmpty());
  QVERIFY(Conexion.HayConflictoBloqueo());
  Conexion.LimpiarErrores();
  otra.Deshacer();
  // The same search once the other has let go.
  QCOMPARE(Leer(Categorias(QString())).Filas.size(), 5);
}

QTEST_MAIN(PruebaConsultaBusqueda)
#include "tst_consultabusqueda.moc"
