// The move of a whole archive between its files and a database server, both ways, against a
// real server of the test's own: the copy is checked, the source never changes, and a damaged
// source, a stop or a destination in use leaves the destination as it was.

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>
#include <memory>

#include "app/ModuloMain.h"
#include "app/MudanzaOrdenes.h"
#include "base/Registro.h"
#include "data/Contadores.h"
#include "data/EsquemaBDD.h"
#include "data/TextosDocumentos.h"
#include "platform/PresenciaArchivo.h"
#include "platform/db/Conexion.h"
#include "platform/db/ConexionesGuardadas.h"
#include "support/Entorno.h"
#include "support/Ficheros.h"
#include "support/Permisos.h"
#include "support/ServidorPrueba.h"
#include "transfer/MudanzaArchivo.h"
#include "volumes/VolumenesImagen.h"

namespace {

// The bytes follow from n alone, so a test can compute an image again instead of keeping it.
// Length and pattern both depend on n: image 1 has 57919 bytes, 2 has 65838 and 3 has 73757, so
// images swapped between documents cannot compare equal.
QByteArray Imagen(int n) {
  QByteArray b(50000 + n * 7919, Qt::Uninitialized);
  // The shifted term changes every 128 bytes and breaks up the repetition in the product's low
  // byte. For n = 2, byte 128 is 640 ^ 1 = 641, stored as 0x81.
  for (int i = 0; i < b.size(); ++i) b[i] = char((i * (n + 3)) ^ (i >> 7));
  return b;
}

// A file that cannot be opened gives an empty array, which cannot be mistaken for a 32-byte
// digest.
QByteArray HuellaFichero(const QString& ruta) {
  QFile f(ruta);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

}  // namespace

class TstMudanzaArchivo : public QObject {
  Q_OBJECT
  std::unique_ptr<ServidorPrueba> m_servidor;
  std::unique_ptr<EntornoPrueba> m_entorno;
  // The source archive of the current test. It lies inside the folder of m_entorno, so it is valid
  // only as long as that object lives.
  UbicacionArchivo m_ficheros;
  // Not reset between tests: the server outlives them, and a repeated name would meet the database
  // of an earlier test.
  int m_numero = 0;

  QString Carpeta(const QString& nombre) const {
    return m_entorno->Carpeta() + QLatin1Char('/') + nombre;
  }
  // An empty database of its own on the server.
  UbicacionArchivo Servidor(QString* base = nullptr) {
    const QString nombre = QStringLiteral("mudanza%1").arg(++m_numero);
    if (!m_servidor->CrearBaseDatos(nombre)) qWarning() << m_servidor->Error();
    if (base) *base = nombre;
    UbicacionArchivo u;
    u.Servidor = m_servidor->Uri(nombre);
    return u;
  }
  QString Sql(const QString& base, const QString& sql) {
    QString salida;
    if (!m_servidor->Ejecutar(base, sql, &salida))
      return QStringLiteral("error: ") + m_servidor->Error();
    return salida;
  }
  // What a database holds of its own: nothing at all after a move that did not happen.
  QString Objetos(const QString& base) {
    return Sql(base, QStringLiteral(
                         "select (select count(*) from pg_class c join pg_namespace n on n.oid = "
                         "c.relnamespace where n.nspname = 'public') + (select count(*) from "
                         "pg_proc p join pg_namespace n on n.oid = p.pronamespace where "
                         "n.nspname = 'public') + (select count(*) from pg_collation where "
                         "collname = 'nocase')"));
  }

  // The order is fixed, because idaYVuelta pairs the hashes taken before and after the move by
  // position.
  QStringList FicherosOrigen() const {
    return {m_ficheros.RutaPrincipal(), m_ficheros.RutaVolumen(0), m_ficheros.RutaVolumen(1)};
  }

 private slots:
  void initTestCase() {
    m_servidor = std::make_unique<ServidorPrueba>();
    // This check comes before Valido, so that a machine without PostgreSQL skips the tests instead
    // of failing them.
    if (m_servidor->FaltanProgramas()) QSKIP("PostgreSQL is not installed");
    QVERIFY2(m_servidor->Valido(), qPrintable(m_servidor->Error()));
  }

  // A file archive of two volumes: documents 1 and 2 in volume 0, 3 in volume 1, 4 moved to a
  // CD-ROM, 5 without an image.
  void init() {
    m_entorno = std::make_unique<EntornoPrueba>();
    m_ficheros = {};
    m_ficheros.Carpeta = Carpeta(QStringLiteral("origen"));
    m_ficheros.CarpetaVolumenes = m_ficheros.Carpeta;
    QVERIFY(QDir().mkpath(m_ficheros.Carpeta));
    QVERIFY(CrearBDD(m_ficheros.RutaPrincipal()));
    QVERIFY(CrearVolumenImagen(m_ficheros.RutaVolumen(0)));
    QVERIFY(CrearVolumenImagen(m_ficheros.RutaVolumen(1)));
    bd::Conexion c;
    QCOMPARE(c.Abrir(m_ficheros.RutaPrincipal()), bd::Apertura::Abierta);
    QVERIFY(
        c.Ejecutar(QStringLiteral("update pargenerales set valor='1' where idpar in (1000, "
                                  "1001)")));
    QVERIFY(c.Ejecutar(QStringLiteral("insert into categorias(idcategoria, nombre, fecha) values "
                                      "(1, 'Factures d''aigua', ?)"),
                       {QDate(2026, 3, 4)}));
    QVERIFY(c.Ejecutar(QStringLiteral("insert into contadores values ('documentos', 6)")));
    const QList<QVariantList> documentos{
        {1, QStringLiteral("ÀNGEL GUIMERÀ"), QStringLiteral("Imagen0.mdb"), QDate(2026, 1, 2)},
        {2, QStringLiteral("FACTURA 2"), QStringLiteral("Imagen0.mdb"), QDate(2025, 12, 31)},
        {3, QStringLiteral("CARTA"), QStringLiteral("imagen1.MDB"), QDate(2026, 2, 1)},
        {4, QStringLiteral("EN CD"), QStringLiteral("$$$CD0001.mdb"), QDate(2020, 5, 6)},
        {5, QStringLiteral("SENSE IMATGE"), QVariant(), QVariant()}};
    for (const QVariantList& d : documentos)
      QVERIFY(c.Ejecutar(QStringLiteral("insert into documentos(iddocumento, descripcion, "
                                        "idcategoria, basedocumento, fechadocumento, fecha) "
                                        "values (?, ?, 1, ?, ?, ?)"),
                         d + QVariantList{QDateTime(QDate(2026, 3, 4), QTime(10, 11, 12))}));
    // A recognised text, and a document still waiting for its own.
    QVERIFY(EncolarTexto(c, 1));
    const std::optional<EncargoTexto> e = TomarEncargo(c);
    QVERIFY(e);
    QVERIFY(EntregarTexto(
        c, *e,
        {TextoPagina{
            1, QStringLiteral("Rebut de l'EXPEDICIÓ"), CodificarPalabras({10, 10}, {}), {}}}));
    QVERIFY(EncolarTexto(c, 3, LoteTexto::Archivo));
    for (int n : {1, 2, 3}) {
      bd::Conexion v;
      QCOMPARE(v.Abrir(m_ficheros.RutaVolumen(n == 3 ? 1 : 0)), bd::Apertura::Abierta);
      QVERIFY(
          v.Ejecutar(QStringLiteral("insert into imgpedidos values (?, 1, ?)"), {n, Imagen(n)}));
    }
  }

  // Runs after a failed test too. Connections are closed before the environment with their files
  // goes, and the server setting is cleared so that a test that broke off halfway does not leave
  // the next one pointing at a database.
  void cleanup() {
    Conexion.Cerrar();
    bd::SoltarConexiones();
    bd::PonerServidor(QString());
    m_entorno.reset();
  }

  // To the server and back to files: the same rows, the same images, the source unchanged.
  void idaYVuelta() {
    // A table another part of the program adds to the main database goes along too.
    {
      bd::Conexion c;
      QCOMPARE(c.Abrir(m_ficheros.RutaPrincipal()), bd::Apertura::Abierta);
      QVERIFY(
          c.Ejecutar(QStringLiteral("CREATE TABLE Anadida (Numero INTEGER NOT NULL, Nombre "
                                    "VARCHAR(40) COLLATE NOCASE, Datos BLOB, CONSTRAINT "
                                    "Unica PRIMARY KEY (Numero))")));
      QVERIFY(c.Ejecutar(QStringLiteral("insert into Anadida values (7, 'Set', ?)"),
                         {QByteArray("\x00\x01\x02", 3)}));
    }
    QList<QByteArray> antes;
    for (const QString& f : FicherosOrigen()) antes.append(HuellaFichero(f));
    QString base;
    const UbicacionArchivo servidor = Servidor(&base);
    QList<FaseMudanza> fases;
    ResultadoMudanza r =
        MoverArchivo(m_ficheros, servidor, [&](FaseMudanza f, int, const QString&) {
          if (fases.isEmpty() || fases.last() != f) fases.append(f);
          return true;
        });
    QVERIFY2(r.Hecha, qPrintable(r.Informe));
    QCOMPARE(r.Documentos, 5);
    QCOMPARE(r.Volumenes, 2);
    QCOMPARE(fases, (QList<FaseMudanza>{FaseMudanza::Comprobando, FaseMudanza::Principal,
                                        FaseMudanza::Volumenes, FaseMudanza::Verificando,
                                        FaseMudanza::Instalando}));
    QVERIFY(bd::Servidor().isEmpty());  // given back as it was
    for (int i = 0; i < FicherosOrigen().size(); ++i)
      QCOMPARE(HuellaFichero(FicherosOrigen().at(i)), antes.at(i));

    QCOMPARE(Sql(base, QStringLiteral(
                           "select string_agg(iddocumento || ':' || coalesce(basedocumento, '-') "
                           "|| ':' || coalesce(to_char(fechadocumento, 'YYYY-MM-DD'), '-'), "
                           "',' order by iddocumento) from documentos")),
             QStringLiteral("1:Imagen0.mdb:2026-01-02,2:Imagen0.mdb:2025-12-31,3:imagen1.MDB:"
                            "2026-02-01,4:$$$CD0001.mdb:2020-05-06,5:-:-"));
    QCOMPARE(Sql(base, QStringLiteral(
                           "select nombre || '|' || to_char(fecha, 'YYYY-MM-DD') from categorias")),
             QStringLiteral("Factures d'aigua|2026-03-04"));
    QCOMPARE(Sql(base, QStringLiteral("select valor from pargenerales where idpar=1001")),
             QStringLiteral("1"));
    QCOMPARE(Sql(base, QStringLiteral("select contador from contadores")), QStringLiteral("6"));
    QCOMPARE(
        Sql(base, QStringLiteral("select numero || nombre || encode(datos, 'hex') from anadida")),
        QStringLiteral("7Set000102"));
    // The archive has its own key: what the server holds of an image is sealed, no byte of it
    // in the clear; the program reads it back whole.
    QCOMPARE(Sql(base, QStringLiteral("select count(*) from imagen1 where iddocumento=3 and "
                                      "substring(datos from 1 for 4) = 'KVS1'::bytea and "
                                      "position('\\x%1'::bytea in datos) = 0")
                           .arg(QString::fromLatin1(Imagen(3).mid(1000, 32).toHex()))),
             QStringLiteral("1"));
    QCOMPARE(Sql(base, QStringLiteral("select count(*) from textosdocumentos where texto ilike "
                                      "'%expedici%'")),
             QStringLiteral("0"));

    // And the program works on it: the document query's LIKE, an image read as the viewer does.
    bd::PonerServidor(servidor.Servidor);
    QCOMPARE(Conexion.Abrir(bd::RutaServidor(NombreFicheroBDD)), bd::Apertura::Abierta);
    QCOMPARE(Conexion
                 .Escalar(QStringLiteral("select iddocumento from documentos where "
                                         "descripcion like ?"),
                          {QStringLiteral("%àngel%")})
                 .toInt(),
             1);
    QByteArray datos;
    QCOMPARE(
        LeerImagen(QStringLiteral("2"), bd::RutaServidor(QStringLiteral("Imagen0.mdb")), datos),
        LecturaImagen::Leida);
    QCOMPARE(datos, Imagen(2));
    QCOMPARE(
        LeerImagen(QStringLiteral("3"), bd::RutaServidor(QStringLiteral("Imagen1.mdb")), datos),
        LecturaImagen::Leida);
    QCOMPARE(datos, Imagen(3));
    QString texto;
    QVERIFY(LeerTextoPagina(Conexion, 1, 1, &texto));
    QCOMPARE(texto, QStringLiteral("Rebut de l'EXPEDICIÓ"));
    // The text came along, indexed on the server's terms; so did the queue.
    const auto textoEn = [](bd::Conexion& conexion) {
      QVariantList p;
      const QString cond =
          CondicionTexto(PalabrasBusqueda(QStringLiteral("expedicio")), conexion.EsServidor(), p);
      return conexion
          .Escalar(QStringLiteral("select min(iddocumento) from documentos where ") + cond, p)
          .toInt();
    };
    QCOMPARE(textoEn(Conexion), 1);
    QCOMPARE(DocumentosEnCola(Conexion, true), 1);
    Conexion.Cerrar();
    bd::SoltarConexiones();

    UbicacionArchivo vuelta;
    vuelta.Carpeta = Carpeta(QStringLiteral("vuelta"));
    vuelta.CarpetaVolumenes = vuelta.Carpeta;
    r = MoverArchivo(servidor, vuelta);
    QVERIFY2(r.Hecha, qPrintable(r.Informe));
    QCOMPARE(bd::Servidor(), servidor.Servidor);
    bd::PonerServidor(QString());
    bd::Conexion c;
    QCOMPARE(c.Abrir(vuelta.RutaPrincipal()), bd::Apertura::Abierta);
    QCOMPARE(c.Escalar(QStringLiteral("select count(*) from documentos")).toInt(), 5);
    QCOMPARE(c.Escalar(QStringLiteral("select nombre from anadida where numero = 7 and datos = ?"),
                       {QByteArray("\x00\x01\x02", 3)})
                 .toString(),
             QStringLiteral("Set"));
    QCOMPARE(textoEn(c), 1);
    QVERIFY(TablasTextos(c));
    QCOMPARE(c.Escalar(QStringLiteral("select fechadocumento from documentos where "
                                      "iddocumento=2"))
                 .toDate(),
             QDate(2025, 12, 31));
    QCOMPARE(
        c.Escalar(QStringLiteral("select fecha from documentos where iddocumento=2")).toDateTime(),
        QDateTime(QDate(2026, 3, 4), QTime(10, 11, 12)));
    for (int n : {1, 2, 3}) {
      QVERIFY(LeerImagen(QString::number(n), vuelta.RutaVolumen(n == 3 ? 1 : 0), datos) ==
              LecturaImagen::Leida);
      QCOMPARE(datos, Imagen(n));
    }
    QVERIFY(LeerTextoPagina(c, 1, 1, &texto));
    QCOMPARE(texto, QStringLiteral("Rebut de l'EXPEDICIÓ"));
    // The folder the move made, and the files in it, are the user's alone.
    QCOMPARE(ModoPermisos(vuelta.Carpeta), 0700);
    QCOMPARE(ModoPermisos(vuelta.RutaPrincipal()), 0600);
    QCOMPARE(ModoPermisos(vuelta.RutaVolumen(0)), 0600);
  }

  // An archive of several volumes, each with many rows (pages of one document, a row without a
  // value, a row of empty bytes), copied several volumes at once: the same rows come back, byte
  // for byte, after a move to the server and back.
  void variosVolumenesIdaYVuelta() {
    QMap<int, QMap<QPair<int, int>, QVariant>> filas;  // volume -> (document, page) -> value
    {
      bd::Conexion c;
      QCOMPARE(c.Abrir(m_ficheros.RutaPrincipal()), bd::Apertura::Abierta);
      QVERIFY(c.Ejecutar(QStringLiteral("update pargenerales set valor='5' where idpar=1001")));
      QVERIFY(c.IniciarTransaccion());
      for (int k = 2; k <= 5; ++k) {
        QVERIFY(CrearVolumenImagen(m_ficheros.RutaVolumen(k)));
        bd::Conexion v;
        QCOMPARE(v.Abrir(m_ficheros.RutaVolumen(k)), bd::Apertura::Abierta);
        QVERIFY(v.IniciarTransaccion());
        for (int n = 0; n < 6; ++n) {
          const int documento = 100 * k + n;
          QVERIFY(c.Ejecutar(QStringLiteral("insert into documentos(iddocumento, descripcion, "
                                            "idcategoria, basedocumento, fecha) values (?, 'D', "
                                            "1, ?, '2026-03-04')"),
                             {documento, NombreVolumen(k)}));
          for (int pagina = 1; pagina <= 1 + n % 3; ++pagina) {
            QVariant valor = Imagen(documento * 3 + pagina);
            if (n == 4 && pagina == 2) valor = QVariant();      // a row without a value
            if (n == 5 && pagina == 3) valor = QByteArray("");  // empty bytes
            QVERIFY(v.Ejecutar(QStringLiteral("insert into imgpedidos values (?, ?, ?)"),
                               {documento, pagina, valor}));
            filas[k][{documento, pagina}] = valor;
          }
        }
        QVERIFY(v.Confirmar());
      }
      QVERIFY(c.Confirmar());
    }
    const auto leer = [](const QString& ruta) {
      QMap<QPair<int, int>, QVariant> r;
      bd::Conexion v;
      if (v.Abrir(ruta) != bd::Apertura::Abierta) return r;
      for (bd::Consulta q = v.Seleccionar(QStringLiteral("select * from imgpedidos"));
           q.Valida() && !q.Fin(); q.Siguiente())
        r[{q.Valor(0).toInt(), q.Valor(1).toInt()}] = q.Valor(2);
      return r;
    };
    QString base;
    const UbicacionArchivo servidor = Servidor(&base);
    ResultadoMudanza r = MoverArchivo(m_ficheros, servidor);
    QVERIFY2(r.Hecha, qPrintable(r.Informe));
    QCOMPARE(r.Volumenes, 6);
    QCOMPARE(Sql(base, QStringLiteral("select count(*) from imagen4")), QStringLiteral("12"));
    QCOMPARE(Sql(base, QStringLiteral("select count(*) from imagen4 where datos is null")),
             QStringLiteral("1"));
    QCOMPARE(Sql(base, QStringLiteral("select count(*) from imagen3 where datos is not null and "
                                      "substring(datos from 1 for 4) <> 'KVS1'::bytea")),
             QStringLiteral("0"));
    UbicacionArchivo vuelta;
    vuelta.Carpeta = Carpeta(QStringLiteral("vuelta"));
    vuelta.CarpetaVolumenes = vuelta.Carpeta;
    r = MoverArchivo(servidor, vuelta);
    QVERIFY2(r.Hecha, qPrintable(r.Informe));
    QCOMPARE(r.Volumenes, 6);
    bd::PonerServidor(QString());
    for (int k = 2; k <= 5; ++k) {
      const auto llegadas = leer(vuelta.RutaVolumen(k));
      QCOMPARE(llegadas.keys(), filas[k].keys());
      for (auto it = filas[k].cbegin(); it != filas[k].cend(); ++it) {
        const QVariant& llegada = llegadas.value(it.key());
        QCOMPARE(llegada.isValid(), it.value().isValid());
        QCOMPARE(llegada.toByteArray(), it.value().toByteArray());
      }
    }
    QByteArray datos;
    QCOMPARE(LeerImagen(QStringLiteral("3"), vuelta.RutaVolumen(1), datos), LecturaImagen::Leida);
    QCOMPARE(datos, Imagen(3));
  }

  // A page the server changes as it stores it (here a trigger of its own on the move's new
  // table) is caught by the digests compared on the way: the move fails naming the volume, and
  // the database is left without the move's schema or any table.
  void filaDanadaEnElCamino() {
    QString base;
    const UbicacionArchivo servidor = Servidor(&base);
    QVERIFY2(
        m_servidor->Ejecutar(
            base, QStringLiteral(
                      "create schema prueba; "
                      "create function prueba.danar() returns trigger language plpgsql as $$ "
                      "begin if new.iddocumento = 3 then new.datos := set_byte(new.datos, 60, "
                      "255 - get_byte(new.datos, 60)); end if; return new; end $$; "
                      "create function prueba.poner() returns event_trigger language plpgsql as $$ "
                      "declare o record; begin for o in select * from "
                      "pg_event_trigger_ddl_commands() loop if o.object_identity like "
                      "'%.imagen1' then execute format('create trigger danar before insert on %s "
                      "for each row execute function prueba.danar()', o.object_identity); end "
                      "if; end loop; end $$; "
                      "create event trigger poner on ddl_command_end when tag in ('CREATE TABLE') "
                      "execute function prueba.poner()")),
        qPrintable(m_servidor->Error()));
    const ResultadoMudanza r = MoverArchivo(m_ficheros, servidor);
    m_servidor->Ejecutar(base, QStringLiteral("drop event trigger poner"));
    QVERIFY(!r.Hecha);
    QVERIFY(!r.Parada);
    QVERIFY2(r.Informe.contains(QStringLiteral("no coincide")) &&
                 r.Informe.contains(QStringLiteral("Imagen1.mdb")),
             qPrintable(r.Informe));
    QCOMPARE(Objetos(base), QStringLiteral("0"));
    QCOMPARE(Sql(base, QStringLiteral("select count(*) from pg_namespace where nspname = "
                                      "'karvolenta_mudanza'")),
             QStringLiteral("0"));
  }

  // From a server, a page altered there does not open as it streams out: the move into files
  // fails naming the document and page, and the folder is left as it was found.
  void paginaAlteradaEnElServidor() {
    QString base;
    const UbicacionArchivo servidor = Servidor(&base);
    ResultadoMudanza r = MoverArchivo(m_ficheros, servidor);
    QVERIFY2(r.Hecha, qPrintable(r.Informe));
    QVERIFY(m_servidor->Ejecutar(base, QStringLiteral("update imagen1 set datos = set_byte(datos, "
                                                      "80, 255 - get_byte(datos, 80)) where "
                                                      "iddocumento = 3")));
    UbicacionArchivo destino;
    destino.Carpeta = Carpeta(QStringLiteral("destino"));
    destino.CarpetaVolumenes = destino.Carpeta;
    r = MoverArchivo(servidor, destino);
    QVERIFY(!r.Hecha);
    QVERIFY2(r.Informe.contains(QStringLiteral("La página 1 del documento 3 está dañada")),
             qPrintable(r.Informe));
    QCOMPARE(QDir(destino.Carpeta).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(BuscarSobranteMudanza(destino).Estado, EstadoSobrante::Ninguno);
  }

  // A stop while the pages stream (volumes larger than what is read ahead, two of them in
  // flight) leaves nothing usable at the destination, both ways.
  void paradaEnMitadDelFlujo_data() {
    QTest::addColumn<bool>("aServidor");
    QTest::newRow("a servidor") << true;
    QTest::newRow("a ficheros") << false;
  }
  void paradaEnMitadDelFlujo() {
    QFETCH(bool, aServidor);
    for (int k : {0, 1}) {
      bd::Conexion v;
      QCOMPARE(v.Abrir(m_ficheros.RutaVolumen(k)), bd::Apertura::Abierta);
      QVERIFY(v.IniciarTransaccion());
      // Pages of incompressible bytes, 64 MB in each volume.
      for (int n = 0; n < 64; ++n) {
        QByteArray b(1 << 20, Qt::Uninitialized);
        QRandomGenerator g(quint32(k * 1000 + n));
        g.fillRange(reinterpret_cast<quint32*>(b.data()), b.size() / 4);
        QVERIFY(v.Ejecutar(QStringLiteral("insert into imgpedidos values (?, ?, ?)"),
                           {k == 0 ? 1 : 3, 2 + n, b}));
      }
      QVERIFY(v.Confirmar());
    }
    QString base;
    UbicacionArchivo origen = m_ficheros, destino;
    if (aServidor) {
      destino = Servidor(&base);
    } else {
      origen = Servidor(&base);
      const ResultadoMudanza ida = MoverArchivo(m_ficheros, origen);
      QVERIFY2(ida.Hecha, qPrintable(ida.Informe));
      destino.Carpeta = Carpeta(QStringLiteral("destino"));
      destino.CarpetaVolumenes = destino.Carpeta;
    }
    int avisos = 0;
    const ResultadoMudanza r =
        MoverArchivo(origen, destino, [&](FaseMudanza f, int, const QString&) {
          return f != FaseMudanza::Volumenes || ++avisos < 3;
        });
    QVERIFY(!r.Hecha);
    QVERIFY(r.Parada);
    bd::PonerServidor(QString());
    if (aServidor) {
      QCOMPARE(Objetos(base), QStringLiteral("0"));
      QCOMPARE(Sql(base, QStringLiteral("select count(*) from pg_namespace where nspname = "
                                        "'karvolenta_mudanza'")),
               QStringLiteral("0"));
    } else {
      QCOMPARE(QDir(destino.Carpeta).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
    QCOMPARE(BuscarSobranteMudanza(destino).Estado, EstadoSobrante::Ninguno);
    // And then the whole move goes through.
    const ResultadoMudanza otra = MoverArchivo(origen, destino);
    QVERIFY2(otra.Hecha, qPrintable(otra.Informe));
    bd::PonerServidor(destino.Servidor);
    QByteArray datos;
    QCOMPARE(LeerImagen(QStringLiteral("3"), destino.RutaVolumen(1), datos), LecturaImagen::Leida);
    QCOMPARE(datos, Imagen(3));
    bd::SoltarConexiones();
    bd::PonerServidor(QString());
  }

  // A source that is not whole is refused before anything is written.
  void origenDanadoNoSeMueve_data() {
    QTest::addColumn<QString>("dano");
    QTest::newRow("volumen que es texto") << "texto";
    QTest::newRow("volumen que falta") << "falta";
    QTest::newRow("pagina alterada") << "bits";
  }
  void origenDanadoNoSeMueve() {
    QFETCH(QString, dano);
    // The damage is in the last volume, with the main database and volume 0 intact. A move that
    // checked each file just before copying it would already have written something by then.
    const QString volumen = m_ficheros.RutaVolumen(1);
    if (dano == QLatin1String("falta")) {
      QVERIFY(QFile::remove(volumen));
    } else {
      QFile f(volumen);
      QVERIFY(f.open(QIODevice::ReadWrite));
      if (dano == QLatin1String("texto")) {
        f.resize(0);
        f.write("esto no es un volumen\n");
      } else {
        // Peeking does not advance the position, so the write lands on the same 64 bytes.
        // Inverting them changes each one and keeps the file's size, so neither a missing file nor
        // a wrong length gives the damage away.
        f.seek(f.size() / 2);
        QByteArray b = f.peek(64);
        for (char& ch : b) ch = char(~ch);
        f.write(b);
      }
    }
    QString base;
    const ResultadoMudanza r = MoverArchivo(m_ficheros, Servidor(&base));
    QVERIFY(!r.Hecha);
    QVERIFY(!r.Informe.isEmpty());
    QVERIFY2(r.Informe.contains(QStringLiteral("Imagen1.mdb"), Qt::CaseInsensitive),
             qPrintable(r.Informe));
    QCOMPARE(Objetos(base), QStringLiteral("0"));
  }

  // A stop at any phase, or a destination already in use, leaves the destination as it was.
  void paradaYDestinoOcupado_data() {
    QTest::addColumn<int>("fase");
    QTest::newRow("copiando la principal") << int(FaseMudanza::Principal);
    QTest::newRow("copiando imagenes") << int(FaseMudanza::Volumenes);
    QTest::newRow("verificando") << int(FaseMudanza::Verificando);
  }
  void paradaYDestinoOcupado() {
    QFETCH(int, fase);
    QString base;
    const UbicacionArchivo servidor = Servidor(&base);
    int avisos = 0;
    ResultadoMudanza r = MoverArchivo(
        m_ficheros, servidor,
        [&](FaseMudanza f, int, const QString&) { return !(int(f) == fase && ++avisos == 2); });
    QVERIFY(!r.Hecha);
    QVERIFY(r.Parada);
    QCOMPARE(Objetos(base), QStringLiteral("0"));

    // Into files: the folder keeps what it had.
    UbicacionArchivo ficheros;
    ficheros.Carpeta = Carpeta(QStringLiteral("destino"));
    ficheros.CarpetaVolumenes = ficheros.Carpeta;
    r = MoverArchivo(m_ficheros, servidor);
    QVERIFY2(r.Hecha, qPrintable(r.Informe));
    avisos = 0;
    r = MoverArchivo(servidor, ficheros, [&](FaseMudanza f, int, const QString&) {
      return !(int(f) == fase && ++avisos == 2);
    });
    QVERIFY(r.Parada);
    QCOMPARE(QDir(ficheros.Carpeta).entryList(QDir::Files), QStringList());

    // A database that holds an archive already, a folder that does.
    r = MoverArchivo(m_ficheros, servidor);
    QVERIFY(!r.Hecha);
    QVERIFY2(r.Informe.contains(QStringLiteral("vacía")), qPrintable(r.Informe));
    QFile ocupado(ficheros.RutaPrincipal());
    QVERIFY(ocupado.open(QIODevice::WriteOnly));
    ocupado.write("de otro");
    ocupado.close();
    r = MoverArchivo(servidor, ficheros);
    QVERIFY(!r.Hecha);
    QVERIFY(ocupado.open(QIODevice::ReadOnly));
    QCOMPARE(ocupado.readAll(), QByteArray("de otro"));
  }

  // A move cut at each phase, both ways: killed (here: the work given up where it stands, as a
  // kill leaves it), stopped, or failed. A stopped or failed move empties the destination; a
  // killed one leaves its unfinished copy, which no workstation opens and which the start or the
  // next move clears after saying so. Then a new move succeeds, and its finished archive is
  // never cleared.
  void mudanzaCortada_data() {
    QTest::addColumn<bool>("aServidor");
    QTest::addColumn<int>("fase");
    QTest::addColumn<QString>("como");
    QTest::addColumn<QString>("limpia");
    for (const bool aServidor : {true, false}) {
      const char* sentido = aServidor ? "a servidor" : "a ficheros";
      const QList<QPair<const char*, FaseMudanza>> fases{
          {"en la principal", FaseMudanza::Principal},
          {"en un volumen", FaseMudanza::Volumenes},
          {"antes del ultimo paso", FaseMudanza::Instalando}};
      for (const auto& [nombre, fase] : fases) {
        QTest::addRow("%s, muerta %s, limpia el arranque", sentido, nombre)
            << aServidor << int(fase) << "muerta"
            << "arranque";
        QTest::addRow("%s, muerta %s, limpia otra mudanza", sentido, nombre)
            << aServidor << int(fase) << "muerta"
            << "mudanza";
        QTest::addRow("%s, parada %s", sentido, nombre) << aServidor << int(fase) << "parada"
                                                        << "";
        QTest::addRow("%s, fallida %s", sentido, nombre) << aServidor << int(fase) << "fallida"
                                                         << "";
      }
    }
    // Killed between the volumes' renames and the main database's: a volume has its name, the
    // archive is not there yet.
    QTest::newRow("a ficheros, muerta a mitad del ultimo paso, limpia el arranque")
        << false << int(FaseMudanza::Instalando) << "renombrando"
        << "arranque";
    QTest::newRow("a ficheros, muerta a mitad del ultimo paso, limpia otra mudanza")
        << false << int(FaseMudanza::Instalando) << "renombrando"
        << "mudanza";
  }
  void mudanzaCortada() {
    QFETCH(bool, aServidor);
    QFETCH(int, fase);
    QFETCH(QString, como);
    QFETCH(QString, limpia);
    QString base;
    UbicacionArchivo origen = m_ficheros, destino;
    if (aServidor) {
      destino = Servidor(&base);
    } else {
      origen = Servidor(&base);
      const ResultadoMudanza ida = MoverArchivo(m_ficheros, origen);
      QVERIFY2(ida.Hecha, qPrintable(ida.Informe));
      destino.Carpeta = Carpeta(QStringLiteral("destino"));
      destino.CarpetaVolumenes = destino.Carpeta;
    }
    const auto tablasPublicas = [&] {
      return Sql(base, QStringLiteral("select count(*) from pg_class c join pg_namespace n on "
                                      "n.oid = c.relnamespace where n.nspname = 'public' and "
                                      "c.relkind in ('r', 'v')"));
    };
    // Whether a workstation finds an archive at the destination.
    const auto seAbre = [&] {
      if (!aServidor) return QFileInfo::exists(destino.RutaPrincipal());
      const QString antes = bd::Servidor();
      bd::PonerServidor(destino.Servidor);
      bd::Conexion c;
      // As the start judges a database that holds tables: the archive's own must be there.
      bool ok = false;
      const bool abierta =
          c.Abrir(bd::RutaServidor(NombreFicheroBDD)) == bd::Apertura::Abierta &&
          c.Escalar(QStringLiteral("select count(*) from documentos"), {}, &ok).toLongLong() >= 0 &&
          ok;
      bd::PonerServidor(antes);
      return abierta;
    };

    struct Muerte {};
    int avisos = 0;
    const auto aviso = [&](FaseMudanza f, int, const QString&) {
      if (int(f) != fase || ++avisos != (f == FaseMudanza::Instalando ? 1 : 2)) return true;
      if (como == QLatin1String("parada")) return false;
      if (como == QLatin1String("fallida")) {
        if (!aServidor) {
          // The copy of the main database goes from under the move.
          QFile::remove(destino.RutaPrincipal() + QLatin1String(SufijoMudanza));
        } else if (f == FaseMudanza::Instalando) {
          // Someone makes a table in the database before the last step.
          m_servidor->Ejecutar(base, QStringLiteral("create table estorbo (x integer)"));
        } else {
          // The server cuts the move's connections off.
          m_servidor->Ejecutar(
              base, QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity "
                                   "where datname = current_database() and pid <> "
                                   "pg_backend_pid()"));
        }
        return true;
      }
      throw Muerte{};
    };
    bool muerta = false;
    ResultadoMudanza r;
    try {
      r = MoverArchivo(origen, destino, aviso);
    } catch (const Muerte&) {
      muerta = true;
    }
    QVERIFY(bd::EsquemaServidor().isEmpty());
    bd::PonerServidor(QString());
    bd::SoltarConexiones();
    QCOMPARE(muerta, como == QLatin1String("muerta") || como == QLatin1String("renombrando"));
    if (como == QLatin1String("renombrando")) {
      // The last step had written its list and renamed volume 0 when it was killed.
      QFile lista(destino.RutaPrincipal() + QLatin1String(SufijoMudanza) +
                  QStringLiteral("-volumenes"));
      QVERIFY(lista.open(QIODevice::WriteOnly));
      lista.write("Imagen0.mdb\nImagen1.mdb\n");
      lista.close();
      QVERIFY(QFile::rename(destino.RutaVolumen(0) + QLatin1String(SufijoMudanza),
                            destino.RutaVolumen(0)));
    }
    QVERIFY(!seAbre());
    const bool estorbo = como == QLatin1String("fallida") && fase == int(FaseMudanza::Instalando);
    if (aServidor) QCOMPARE(tablasPublicas(), estorbo ? QStringLiteral("1") : QStringLiteral("0"));
    if (!muerta) {
      // Stopped or failed: the destination is as it was, nothing to clear.
      QVERIFY(!r.Hecha);
      QVERIFY(!r.Informe.isEmpty());
      QCOMPARE(r.Parada, como == QLatin1String("parada"));
      QCOMPARE(BuscarSobranteMudanza(destino).Estado, EstadoSobrante::Ninguno);
      if (aServidor) {
        QCOMPARE(Sql(base, QStringLiteral("select count(*) from pg_namespace where nspname = "
                                          "'karvolenta_mudanza'")),
                 QStringLiteral("0"));
        m_servidor->Ejecutar(base, QStringLiteral("drop table if exists estorbo"));
      } else {
        QCOMPARE(QDir(destino.Carpeta).entryList(QDir::Files | QDir::Hidden), QStringList());
      }
    } else {
      QCOMPARE(BuscarSobranteMudanza(destino).Estado, EstadoSobrante::Hay);
      if (limpia == QLatin1String("arranque")) {
        RespuestasModales cajas;
        cajas.Boton(QMessageBox::Ok);
        LimpiarMudanzaCortada(destino);
        QCOMPARE(cajas.Vistas().size(), 1);
        QCOMPARE(cajas.Vistas().at(0).Icono, QMessageBox::Information);
        QVERIFY2(
            cajas.Vistas().at(0).Texto.contains(QStringLiteral("un traslado que no se terminó")),
            qPrintable(cajas.Vistas().at(0).Texto));
        QCOMPARE(BuscarSobranteMudanza(destino).Estado, EstadoSobrante::Ninguno);
        bd::PonerServidor(QString());
        if (!aServidor)
          QCOMPARE(QDir(destino.Carpeta).entryList(QDir::Files | QDir::Hidden), QStringList());
      }
    }

    // A new move succeeds, clearing first what is left (and saying so).
    QList<FaseMudanza> fases;
    r = MoverArchivo(origen, destino, [&](FaseMudanza f, int, const QString&) {
      if (fases.isEmpty() || fases.last() != f) fases.append(f);
      return true;
    });
    QVERIFY2(r.Hecha, qPrintable(r.Informe));
    QCOMPARE(fases.contains(FaseMudanza::Limpiando), muerta && limpia == QLatin1String("mudanza"));
    QCOMPARE(r.Documentos, 5);
    QVERIFY(seAbre());
    QByteArray datos;
    bd::PonerServidor(destino.Servidor);
    QCOMPARE(LeerImagen(QStringLiteral("3"), destino.RutaVolumen(1), datos), LecturaImagen::Leida);
    QCOMPARE(datos, Imagen(3));
    bd::SoltarConexiones();
    bd::PonerServidor(QString());

    // A finished archive is never taken for what a cut move left.
    QCOMPARE(BuscarSobranteMudanza(destino).Estado, EstadoSobrante::Ninguno);
    if (aServidor) {
      // Not even beside a schema of the move's name that someone made by hand.
      QVERIFY(m_servidor->Ejecutar(base, QStringLiteral("create schema karvolenta_mudanza")));
    } else {
      QFile suelto(destino.RutaVolumen(0) + QLatin1String(SufijoMudanza));
      QVERIFY(suelto.open(QIODevice::WriteOnly));
      suelto.write("suelto");
    }
    QCOMPARE(BuscarSobranteMudanza(destino).Estado, EstadoSobrante::Hay);
    QCOMPARE(BorrarSobranteMudanza(destino).Estado, EstadoSobrante::Ninguno);
    bd::PonerServidor(QString());
    QVERIFY(seAbre());
    bd::PonerServidor(destino.Servidor);
    QCOMPARE(LeerImagen(QStringLiteral("1"), destino.RutaVolumen(0), datos), LecturaImagen::Leida);
    QCOMPARE(datos, Imagen(1));
    bd::SoltarConexiones();
    bd::PonerServidor(QString());
  }

  // Killed after the main database took its name, before the last step's list went: the
  // archive is whole, and the list is no leftover to tell about; it goes, the volumes it names
  // stay.
  void listaTrasElUltimoPaso() {
    const UbicacionArchivo servidor = Servidor();
    ResultadoMudanza r = MoverArchivo(m_ficheros, servidor);
    QVERIFY2(r.Hecha, qPrintable(r.Informe));
    UbicacionArchivo destino;
    destino.Carpeta = Carpeta(QStringLiteral("destino"));
    destino.CarpetaVolumenes = destino.Carpeta;
    r = MoverArchivo(servidor, destino);
    QVERIFY2(r.Hecha, qPrintable(r.Informe));
    const QString lista =
        destino.RutaPrincipal() + QLatin1String(SufijoMudanza) + QStringLiteral("-volumenes");
    QVERIFY(Escribir(lista, "Imagen0.mdb\nImagen1.mdb\n"));
    QCOMPARE(BuscarSobranteMudanza(destino).Estado, EstadoSobrante::Ninguno);
    QVERIFY(!QFileInfo::exists(lista));
    QByteArray datos;
    QCOMPARE(LeerImagen(QStringLiteral("3"), destino.RutaVolumen(1), datos), LecturaImagen::Leida);
    QCOMPARE(datos, Imagen(3));
    QVERIFY(QFileInfo::exists(destino.RutaVolumen(0)));
  }

  // A move working right now (another program holds its lock): what it has built is not
  // cleared, the start ends saying so, and another move there does not begin.
  void mudanzaEnCurso_data() {
    QTest::addColumn<bool>("aServidor");
    QTest::newRow("servidor") << true;
    QTest::newRow("ficheros") << false;
  }
  void mudanzaEnCurso() {
    QFETCH(bool, aServidor);
    QString base;
    UbicacionArchivo destino;
    bd::Conexion cerrojo;
    std::unique_ptr<ArchivoExclusivo> fichero;
    if (aServidor) {
      destino = Servidor(&base);
      QVERIFY(m_servidor->Ejecutar(base, QStringLiteral("create schema karvolenta_mudanza; "
                                                        "create table karvolenta_mudanza.t (x "
                                                        "integer)")));
      bd::PonerServidor(destino.Servidor);
      QCOMPARE(bd::AbrirBaseServidor(cerrojo), bd::Apertura::Abierta);
      QCOMPARE(cerrojo
                   .Escalar(QStringLiteral("select pg_try_advisory_lock(hashtext("
                                           "'karvolenta_mudanza'))::int"))
                   .toInt(),
               1);
      bd::PonerServidor(QString());
    } else {
      destino.Carpeta = Carpeta(QStringLiteral("destino"));
      destino.CarpetaVolumenes = destino.Carpeta;
      QVERIFY(QDir().mkpath(destino.Carpeta));
      QVERIFY(Escribir(destino.RutaPrincipal() + QLatin1String(SufijoMudanza), "a medias"));
      // Another move's hold: the archive's exclusive presence there, on a file of its own.
      fichero = std::make_unique<ArchivoExclusivo>(destino.RutaPrincipal());
      QVERIFY(fichero->Tomado());
    }
    QCOMPARE(BuscarSobranteMudanza(destino).Estado, EstadoSobrante::EnCurso);
    RespuestasModales cajas;
    cajas.Boton(QMessageBox::Ok);
    QVERIFY(!LimpiarMudanzaCortada(destino));
    QCOMPARE(cajas.Vistas().size(), 1);
    QCOMPARE(cajas.Vistas().at(0).Icono, QMessageBox::Warning);
    QVERIFY2(cajas.Vistas().at(0).Texto.contains(QStringLiteral("otro traslado trabaja")),
             qPrintable(cajas.Vistas().at(0).Texto));
    bd::PonerServidor(QString());
    UbicacionArchivo origen = m_ficheros;
    if (!aServidor) {
      origen = Servidor();
      const ResultadoMudanza ida = MoverArchivo(m_ficheros, origen);
      QVERIFY2(ida.Hecha, qPrintable(ida.Informe));
    }
    const ResultadoMudanza r = MoverArchivo(origen, destino);
    QVERIFY(!r.Hecha);
    QVERIFY2(r.Informe.contains(QStringLiteral("otro traslado trabaja")), qPrintable(r.Informe));
    if (aServidor)
      QCOMPARE(Sql(base, QStringLiteral("select count(*) from karvolenta_mudanza.t")),
               QStringLiteral("0"));
    else
      QCOMPARE(Leer(destino.RutaPrincipal() + QLatin1String(SufijoMudanza)),
               QByteArray("a medias"));
    // Once it is let go, it is what a cut move left.
    cerrojo.Cerrar();
    fichero.reset();
    QCOMPARE(BuscarSobranteMudanza(destino).Estado, EstadoSobrante::Hay);
    bd::PonerServidor(QString());
  }

  // What a cut move left on a server that something else of the database has come to lean on
  // (a view, a key of another table): nothing is dropped, and the failure is told.
  void sobranteDelQueOtroDepende_data() {
    QTest::addColumn<QString>("ajeno");
    QTest::newRow("vista") << "create view public.vista as select x from karvolenta_mudanza.t";
    QTest::newRow("clave ajena")
        << "create table public.otra (y integer references karvolenta_mudanza.t (x))";
    QTest::newRow("cotejo") << "create collation karvolenta_mudanza.c (provider = icu, locale = "
                               "'und'); create table public.otra (z text collate "
                               "karvolenta_mudanza.c)";
  }
  void sobranteDelQueOtroDepende() {
    QFETCH(QString, ajeno);
    QString base;
    UbicacionArchivo servidor = Servidor(&base);
    QVERIFY(m_servidor->Ejecutar(base,
                                 QStringLiteral("create schema karvolenta_mudanza; create table "
                                                "karvolenta_mudanza.t (x integer primary key); ") +
                                     ajeno));
    QCOMPARE(BuscarSobranteMudanza(servidor).Estado, EstadoSobrante::Hay);
    const ResultadoSobrante r = BorrarSobranteMudanza(servidor);
    QCOMPARE(r.Estado, EstadoSobrante::Fallido);
    QVERIFY2(r.Texto.contains(QStringLiteral("No se puede borrar lo que dejó")),
             qPrintable(r.Texto));
    QCOMPARE(Sql(base, QStringLiteral("select count(*) from pg_class c join pg_namespace n on "
                                      "n.oid = c.relnamespace where n.nspname in ('public', "
                                      "'karvolenta_mudanza') and c.relkind in ('r', 'v')")),
             QStringLiteral("2"));
    // A move there says why it cannot begin, and leaves it all.
    const ResultadoMudanza m = MoverArchivo(m_ficheros, servidor);
    QVERIFY(!m.Hecha);
    QVERIFY2(m.Informe.contains(QStringLiteral("No se puede borrar lo que dejó")),
             qPrintable(m.Informe));
  }

  // From the command line: what a killed move left on the server goes first, with a line that
  // says so, and the move is done.
  void lineaDeOrdenesLimpiaLoQueQuedo() {
    GrabarClaveReg(QStringLiteral("Idioma"), QStringLiteral("1"));
    GrabarClaveReg(QStringLiteral("DirBDD"), m_ficheros.Carpeta + QLatin1Char('/'));
    GrabarClaveReg(QStringLiteral("DirImagen"), m_ficheros.Carpeta + QLatin1Char('/'));
    QString base;
    const UbicacionArchivo servidor = Servidor(&base);
    QVERIFY(m_servidor->Ejecutar(base, QStringLiteral("create schema karvolenta_mudanza; create "
                                                      "table karvolenta_mudanza.documentos (x "
                                                      "integer); insert into "
                                                      "karvolenta_mudanza.documentos values (1)")));
    QProcess p;
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../karvolenta"),
            {QStringLiteral("--move-archive"), servidor.Servidor});
    QVERIFY(p.waitForFinished(60000));
    const QString salida = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(p.exitCode() == 0, qPrintable(salida + QString::fromUtf8(p.readAllStandardError())));
    QVERIFY2(salida.contains(QStringLiteral("Borrando un traslado que no se terminó")),
             qPrintable(salida));
    QCOMPARE(Sql(base, QStringLiteral("select count(*) from documentos")), QStringLiteral("5"));
    QCOMPARE(Sql(base, QStringLiteral("select count(*) from pg_namespace where nspname = "
                                      "'karvolenta_mudanza'")),
             QStringLiteral("0"));
  }

  // From the command line, as a scheduled job would: the archive of the settings to a server.
  void desdeLaLineaDeOrdenes() {
    GrabarClaveReg(QStringLiteral("Idioma"), QStringLiteral("1"));
    GrabarClaveReg(QStringLiteral("DirBDD"), m_ficheros.Carpeta + QLatin1Char('/'));
    GrabarClaveReg(QStringLiteral("DirImagen"), m_ficheros.Carpeta + QLatin1Char('/'));
    QString base;
    const UbicacionArchivo servidor = Servidor(&base);
    QProcess p;
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../karvolenta"),
            {QStringLiteral("--move-archive"), servidor.Servidor});
    QVERIFY(p.waitForFinished(60000));
    const QString errores = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(p.exitCode() == 0, qPrintable(errores));
    QVERIFY2(errores.contains(QStringLiteral("Archivo trasladado y verificado: 5 documentos, 2 "
                                             "volúmenes")),
             qPrintable(errores));
    QCOMPARE(Sql(base, QStringLiteral("select count(*) from imagen0")), QStringLiteral("2"));
    // Again: the database is no longer empty, and the answer says so.
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../karvolenta"),
            {QStringLiteral("--move-archive"), servidor.Servidor});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("vacía")));

    // An address with a password: refused before anything is said of it or done.
    Servidor(&base);
    QString conClave = m_servidor->UriTcp(base, QStringLiteral("verify-full"));
    conClave.replace(QStringLiteral("@127.0.0.1"), QStringLiteral(":secreta@127.0.0.1"));
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../karvolenta"),
            {QStringLiteral("--move-archive"), conClave});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 2);
    const QString dicho = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    QVERIFY2(dicho.contains(QStringLiteral("~/.pgpass")), qPrintable(dicho));
    QVERIFY(!dicho.contains(QStringLiteral("secreta")));
    QCOMPARE(Objetos(base), QStringLiteral("0"));
  }
};

QTEST_MAIN(TstMudanzaArchivo)
#include "tst_mudanzaarchivo.moc"
