// Words a hyphen splits at a line's end are found whole, besides their two parts, in a file
// archive and on a database server alike; the page's text reads back as it was written.

#include <QtTest>
#include <memory>

#include "app/ModuloMain.h"
#include "base/Carpetas.h"
#include "data/EsquemaBDD.h"
#include "data/TextosDocumentos.h"
#include "platform/db/Conexion.h"
#include "support/Entorno.h"
#include "support/ServidorPrueba.h"
#include "volumes/InicioVolumenes.h"

namespace {

// A page as recognition or a PDF gives it: lines, twelve words broken at their ends.
const QString Pagina = QString::fromUtf8(
    "Informe del expediente proce-\n"
    "sado en la oficina de documen-\n"
    "tación; la factu-  \n"
    "  ra quedó archi-\r\n"
    "vada. El contra\xC2\xAD\n"
    "to i l'expe\xE2\x80\x90\n"
    "dient de mone-\n"
    "des, l'acta de la reu-\n"
    "nió, la signa-\n"
    "tura, el presu-\n"
    "puesto 2024 y el in-\n"
    "ventario de Barce-\n"
    "lona.");

struct Busqueda {
  const char* Texto;
  bool Encontrado;
};
const Busqueda Busquedas[] = {
    {"procesado", true},   {"documentación", true}, {"factura", true},
    {"archivada", true},   {"contrato", true},      {"expedient", true},
    {"monedes", true},     {"reunió", true},        {"signatura", true},
    {"presupuesto", true}, {"inventario", true},    {"Barcelona", true},
    // The parts are still words of the page.
    {"proce", true},       {"sado", true},          {"lona", true},
    // Words no line ends in the middle of.
    {"oficina", true},     {"expedientesado", false}, {"informedel", false},
};

QList<qint64> Encontrados(const QString& texto) {
  QVariantList p;
  const QString cond = CondicionTexto(PalabrasBusqueda(texto), Conexion.EsServidor(), p);
  QList<qint64> ids;
  bd::Consulta c = Conexion.Seleccionar(
      QStringLiteral("select IdDocumento from Documentos where ") + cond, p);
  for (; c.Valida() && !c.Fin(); c.Siguiente()) ids << c.Valor(0).toLongLong();
  if (!c.Valida()) ids << -1;
  return ids;
}

}  // namespace

class TstBusquedaGuiones : public QObject {
  Q_OBJECT
  std::unique_ptr<ServidorPrueba> m_servidor;
  std::unique_ptr<EntornoPrueba> m_entorno;

  void Comprobar() {
    Conexion.Ejecutar(QStringLiteral("insert into Categorias(IdCategoria,Nombre) values (1,'C')"));
    QVERIFY(Conexion.Ejecutar(QStringLiteral("insert into Documentos(IdDocumento,Descripcion,"
                                             "IdCategoria,BaseDocumento) values (7,'D',1,"
                                             "'Imagen0.mdb')")));
    QVERIFY(EncolarTexto(Conexion, 7));
    QVERIFY(EscribirTextosPropios(
        Conexion, 7, {TextoPagina{1, Pagina, CodificarPalabras({100, 100}, {}), {}}}));
    QStringList fallos;
    for (const Busqueda& b : Busquedas) {
      const QList<qint64> ids = Encontrados(QString::fromUtf8(b.Texto));
      if (ids != (b.Encontrado ? QList<qint64>{7} : QList<qint64>{}))
        fallos << QString::fromUtf8(b.Texto);
    }
    QVERIFY2(fallos.isEmpty(), qPrintable(fallos.join(QStringLiteral(", "))));
    // The text reads back as it was written, in both of its readings.
    QString texto;
    QVERIFY(LeerTextoPagina(Conexion, 7, 1, &texto));
    QCOMPARE(texto, Pagina);
    QCOMPARE(TextosDocumento(Conexion, 7), QStringList{Pagina});
  }

 private slots:
  void unidas() {
    QCOMPARE(PalabrasUnidas(QStringLiteral("proce-\nsado y archi- \n vada, fin-de-semana")),
             (QStringList{QStringLiteral("procesado"), QStringLiteral("archivada")}));
    QCOMPARE(PalabrasUnidas(QStringLiteral("sin guiones\nal final")), QStringList{});
    // A dash between words, or a number after the line's end, joins nothing.
    QCOMPARE(PalabrasUnidas(QStringLiteral("Madrid -\nBarcelona, pàg. 3-\n4")), QStringList{});
  }

  void archivo() {
    m_entorno = std::make_unique<EntornoPrueba>(0);
    QVERIFY(m_entorno->CrearBaseDatos());
    Comprobar();
    Conexion.Cerrar();
    m_entorno.reset();
  }

  void servidor() {
    m_servidor = std::make_unique<ServidorPrueba>();
    if (m_servidor->FaltanProgramas()) QSKIP("PostgreSQL is not installed");
    QVERIFY2(m_servidor->Valido(), qPrintable(m_servidor->Error()));
    m_entorno = std::make_unique<EntornoPrueba>();
    QVERIFY(m_servidor->CrearBaseDatos(QStringLiteral("guiones")));
    bd::PonerServidor(m_servidor->Uri(QStringLiteral("guiones")));
    QVERIFY(CrearBDD(bd::RutaServidor(NombreFicheroBDD)));
    QCOMPARE(Conexion.Abrir(bd::RutaServidor(NombreFicheroBDD)), bd::Apertura::Abierta);
    Comprobar();
    Conexion.Cerrar();
    m_entorno.reset();
  }
};

QTEST_MAIN(TstBusquedaGuiones)
#include "tst_busquedaguiones.moc"
