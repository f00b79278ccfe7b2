// The shared routines of the maintenance screens against a real main database: the check of a
// typed key and the highest key.

#include <QtTest>
#include <memory>

#include "app/ModuloMain.h"
#include "maintenance/RutinasMantenimiento.h"
#include "support/Entorno.h"

class PruebaRutinasMantenimiento : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void ExisteCodigo_data();
  void ExisteCodigo();
  void UltimoCodigo();
  void UltimoCodigoTablaErronea();

 private:
  std::unique_ptr<EntornoPrueba> m_entorno;
};

void PruebaRutinasMantenimiento::init() {
  m_entorno = std::make_unique<EntornoPrueba>();
  QVERIFY(m_entorno->CrearBaseDatos());
  QVERIFY(Conexion.Ejecutar(QStringLiteral(
      "insert into Categorias (IdCategoria, Nombre) values (3, 'TRES'), (12, 'DOTZE')")));
}

void PruebaRutinasMantenimiento::cleanup() { m_entorno.reset(); }

void PruebaRutinasMantenimiento::ExisteCodigo_data() {
  QTest::addColumn<int>("alta");
  QTest::addColumn<QString>("codigo");
  QTest::addColumn<bool>("aceptable");
  // Adding: a code is acceptable when no category has it.
  QTest::newRow("alta, libre") << 1 << "4" << true;
  QTest::newRow("alta, ocupado") << 1 << "12" << false;
  QTest::newRow("alta, ocupado con ceros delante") << 1 << "012" << false;
  QTest::newRow("alta, vacio") << 1 << "" << false;
  QTest::newRow("alta, signo menos") << 1 << "-" << false;
  QTest::newRow("alta, letras") << 1 << "1a" << false;
  QTest::newRow("alta, fuera del rango de la clave") << 1 << "99999999999" << false;
  QTest::newRow("alta, decimal") << 1 << "1,5" << false;
  QTest::newRow("alta, negativo libre") << 1 << "-4" << true;
  // Any other mode: a code is acceptable when a category has it.
  QTest::newRow("consulta, existente") << 0 << "3" << true;
  QTest::newRow("consulta, inexistente") << 0 << "4" << false;
  QTest::newRow("consulta, letras") << 0 << "x" << false;
}

void PruebaRutinasMantenimiento::ExisteCodigo() {
  QFETCH(int, alta);
  QFETCH(QString, codigo);
  QFETCH(bool, aceptable);
  RespuestasModales r;
  QCOMPARE(::ExisteCodigo(QStringLiteral("Categorias"), QStringLiteral("IdCategoria"), qint16(alta),
                          codigo, 0),
           aceptable);
  // A code that is no number is no reason for an engine error.
  QVERIFY(r.Vistas().isEmpty());
  QVERIFY(Conexion.Errores().isEmpty());
}

void PruebaRutinasMantenimiento::UltimoCodigo() {
  QCOMPARE(::UltimoCodigo(QStringLiteral("Categorias"), QStringLiteral("IdCategoria")),
           QStringLiteral("12"));
  QVERIFY(Conexion.Ejecutar(QStringLiteral("delete from Categorias")));
  QCOMPARE(::UltimoCodigo(QStringLiteral("Categorias"), QStringLiteral("IdCategoria")),
           QStringLiteral("-1"));
}

void PruebaRutinasMantenimiento::UltimoCodigoTablaErronea() {
  RespuestasModales r;
  r.Boton(QMessageBox::Ok);
  QCOMPARE(::UltimoCodigo(QStringLiteral("NoExiste"), QStringLiteral("IdCategoria")), QString());
  QCOMPARE(r.Vistas().size(), 1);
  QCOMPARE(r.Vistas().at(0).Titulo, Traduccion.SustMen(0, 3));
  QVERIFY(r.Vistas().at(0).Texto.contains(QLatin1String("NoExiste"), Qt::CaseInsensitive));
}

QTEST_MAIN(PruebaRutinasMantenimiento)
#include "tst_rutinasmantenimiento.moc"
