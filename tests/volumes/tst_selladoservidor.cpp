// An archive on a database server with a key of its own, read from the server's side with psql:
// no page image, imported original, page text or list of words is stored in the clear, the word index alone is
// readable there; a sealed value moved to another row, altered or put there in the clear is a
// damaged page, told and never shown; an archive made before keys of their own keeps working in
// the clear, and is sealed whole by the sealing again the change of key runs, with its progress
// and its stop.

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QtTest>
#include <memory>

#include "app/ModuloMain.h"
#include "base/Carpetas.h"
#include "data/ClavesArchivo.h"
#include "data/EsquemaBDD.h"
#include "data/HuellasImagenes.h"
#include "data/TextosDocumentos.h"
#include "data/ValoresSellados.h"
#include "documents/ExportacionOriginales.h"
#include "documents/ImportacionPaginas.h"
#include "maintenance/ComprobacionArchivo.h"
#include "platform/db/ClaveCifrado.h"
#include "platform/db/Conexion.h"
#include "platform/db/ConexionesGuardadas.h"
#include "support/Entorno.h"
#include "maintenance/CambioClave.h"
#include "support/PdfPrueba.h"
#include "support/ServidorPrueba.h"
#include "volumes/InicioVolumenes.h"
#include "volumes/LectorPagina.h"
#include "volumes/OriginalesDocumento.h"
#include "volumes/VolumenesImagen.h"

namespace {

class VisorPrueba : public VisorImagen {
 public:
  bool CargarImagen(const QString& fichero) override {
    Cargados.append(fichero);
    return true;
  }
  void TextoImagen(const QString& texto) override { Textos.append(texto); }
  QStringList Cargados, Textos;
};

// A real JPEG of the page, as a scanner gives it.
QByteArray Jpeg(int semilla) {
  QImage imagen(320, 240, QImage::Format_RGB32);
  imagen.fill(QColor::fromHsv((semilla * 47) % 360, 120, 230));
  for (int y = 0; y < imagen.height(); y += 8)
    for (int x = 0; x < imagen.width(); ++x) imagen.setPixel(x, y, qRgb(x % 256, y, semilla));
  QByteArray datos;
  QBuffer b(&datos);
  b.open(QIODevice::WriteOnly);
  imagen.save(&b, "JPG", 70);
  return datos;
}

// A bytea literal of psql for these bytes.
QString Bytea(const QByteArray& b) {
  return QStringLiteral("'\\x") + QString::fromLatin1(b.toHex()) + QStringLiteral("'::bytea");
}

// How a word stands in a stored list of words (QDataStream writes a text as UTF-16, big end).
QByteArray Utf16(const QString& texto) {
  QByteArray b;
  for (QChar c : texto) b.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
  return b;
}

// A PDF of text pages, as an office program writes one.
bool Pdf(const QString& ruta, int paginas) {
  return PdfPrueba(ruta, paginas, QStringLiteral("Factura %1 Karvolenta"));
}

const QString TextoPagina1 = QStringLiteral("Rebut de l'EXPEDICIÓ número 4711 de Guimerà");
const QString TextoPagina2 = QStringLiteral("Segona pàgina: PRESSUPOST aprovat");

}  // namespace

class TstSelladoServidor : public QObject {
  Q_OBJECT
  std::unique_ptr<ServidorPrueba> m_servidor;
  std::unique_ptr<EntornoPrueba> m_entorno;
  QString m_base;
  int m_numero = 0;
  QList<QByteArray> m_paginas;

  QString Sql(const QString& sql) {
    QString salida;
    if (!m_servidor->Ejecutar(m_base, sql, &salida))
      return QStringLiteral("error: ") + m_servidor->Error();
    return salida;
  }

  // A new archive on a database of its own, under `llave` (the process's current key).
  bool ArchivoNuevo(const bd::cifrado::Llave& llave) {
    Conexion.Cerrar();
    bd::SoltarConexiones();
    m_base = QStringLiteral("sellado%1").arg(++m_numero);
    if (!m_servidor->CrearBaseDatos(m_base)) return false;
    bd::cifrado::OlvidarLlaves();
    bd::cifrado::PonerLlaveActual(llave);
    bd::PonerServidor(m_servidor->Uri(m_base));
    const QString ruta = bd::RutaServidor(NombreFicheroBDD);
    return CrearBDD(ruta) && Conexion.Abrir(ruta) == bd::Apertura::Abierta &&
           EmpezarSerie(CarpetaImagenes()) == ResultadoSerie::Hecha;
  }

  // Document `id` with the two pages and their texts, as a save writes them.
  bool Documento(qint64 id) {
    QStringList ficheros;
    for (int i = 0; i < m_paginas.size(); ++i) {
      const QString ruta = m_entorno->Carpeta() + QStringLiteral("/pagina%1.jpg").arg(i + 1);
      QFile f(ruta);
      if (!f.open(QIODevice::WriteOnly) || f.write(m_paginas.at(i)) != m_paginas.at(i).size())
        return false;
      ficheros << ruta;
    }
    QString volumen;
    const QList<PalabraPagina> palabras{{QStringLiteral("EXPEDICIÓ"), QRect(10, 20, 90, 12)}};
    return GrabarPaginas(QString::number(id), volumen, true, ficheros) &&
           Conexion.Ejecutar(QStringLiteral("insert into documentos(iddocumento, descripcion, "
                                            "basedocumento) values (?, 'DOC', ?)"),
                             {id, volumen}) &&
           EscribirTextosPropios(
               Conexion, id,
               {TextoPagina{1, TextoPagina1, CodificarPalabras({320, 240}, palabras), {}},
                TextoPagina{2, TextoPagina2, CodificarPalabras({320, 240}, {}), {}}});
  }

  static bd::cifrado::Llave LlaveNueva() {
    return bd::cifrado::DerivarLlave(bd::cifrado::FraseEntorno(), bd::cifrado::SalNueva());
  }

 private slots:
  void initTestCase() {
    m_servidor = std::make_unique<ServidorPrueba>();
    if (m_servidor->FaltanProgramas()) QSKIP("PostgreSQL is not installed");
    QVERIFY2(m_servidor->Valido(), qPrintable(m_servidor->Error()));
    QVERIFY(!bd::cifrado::FraseEntorno().isEmpty());
    m_entorno = std::make_unique<EntornoPrueba>();
    m_paginas = {Jpeg(1), Jpeg(2)};
    QVERIFY(m_paginas.at(0).startsWith("\xFF\xD8\xFF"));
  }
  void cleanupTestCase() {
    Conexion.Cerrar();
    bd::SoltarConexiones();
    m_entorno.reset();
  }

  // The server holds nothing of the pages in the clear but the words of its index; the program
  // reads everything back as it was.
  void nadaEnClaroSalvoElIndice() {
    QVERIFY(ArchivoNuevo(LlaveNueva()));
    QVERIFY(Documento(1));
    QCOMPARE(Sql(QStringLiteral("select count(*) from imagen0")), QStringLiteral("2"));
    QCOMPARE(Sql(QStringLiteral("select count(*) from imagen0 where substring(datos from 1 for 4) "
                                "<> 'KVS1'::bytea")),
             QStringLiteral("0"));
    for (const QByteArray& pagina : std::as_const(m_paginas)) {
      // Neither its start nor any stretch of its bytes.
      QCOMPARE(Sql(QStringLiteral("select count(*) from imagen0 where position(%1 in datos) > 0 "
                                  "or position(%2 in datos) > 0")
                       .arg(Bytea(pagina.left(3)), Bytea(pagina.mid(pagina.size() / 2, 32)))),
               QStringLiteral("0"));
    }
    for (const QString& palabra :
         {QStringLiteral("EXPEDICI"), QStringLiteral("4711"), QStringLiteral("Guimer"),
          QStringLiteral("PRESSUPOST")}) {
      QCOMPARE(Sql(QStringLiteral("select count(*) from textosdocumentos where texto ilike '%%1%' "
                                  "or position(%2 in palabras) > 0 or position(convert_to('%1', "
                                  "'UTF8') in palabras) > 0")
                       .arg(palabra, Bytea(Utf16(palabra)))),
               QStringLiteral("0"));
    }
    // Each page's hash is there, sealed: in the clear it would tell whether a given page is in
    // the archive.
    QCOMPARE(Sql(QStringLiteral("select count(*) from huellasimagenes")), QStringLiteral("2"));
    for (const QByteArray& pagina : std::as_const(m_paginas))
      QCOMPARE(Sql(QStringLiteral("select count(*) from huellasimagenes where huella ilike "
                                  "'%%1%'")
                       .arg(QString::fromLatin1(
                           QCryptographicHash::hash(pagina, QCryptographicHash::Sha256)
                               .toHex()
                               .left(16)))),
               QStringLiteral("0"));
    QHash<quint64, HuellaGuardada> huellas;
    QVERIFY(LeerHuellas(Conexion, huellas));
    QCOMPARE(huellas.value(ClaveHuella(1, 2)).Huella, HuellaDe(m_paginas.at(1)));
    // The index is what the server can read, and searches by: the page's words, folded.
    QCOMPARE(Sql(QStringLiteral("select pagina from textosdocumentos where vector @@ "
                                "to_tsquery('simple', 'expedicio & 4711')")),
             QStringLiteral("1"));
    QVariantList parametros;
    const QString otra =
        CondicionTexto(PalabrasBusqueda(QStringLiteral("expedició")), true, parametros);
    QCOMPARE(Conexion.Escalar(QStringLiteral("select iddocumento from documentos where ") + otra,
                              parametros)
                 .toInt(),
             1);

    const QString volumen = bd::RutaServidor(QStringLiteral("Imagen0.mdb"));
    for (int p = 1; p <= 2; ++p) {
      QByteArray datos;
      QCOMPARE(LeerImagen(QStringLiteral("1"), volumen, datos, nullptr, p), LecturaImagen::Leida);
      QCOMPARE(datos, m_paginas.at(p - 1));
    }
    QString texto;
    QByteArray palabras;
    QVERIFY(LeerTextoPagina(Conexion, 1, 1, &texto, &palabras));
    QCOMPARE(texto, TextoPagina1);
    QSize tamano;
    QList<PalabraPagina> lista;
    QVERIFY(DecodificarPalabras(palabras, tamano, lista));
    QCOMPARE(lista.value(0).Texto, QStringLiteral("EXPEDICIÓ"));
    QCOMPARE(TextosDocumento(Conexion, 1), (QStringList{TextoPagina1, TextoPagina2}));
    // The check opens every value too, and finds them all sound.
    const InformeComprobacion informe = ComprobarArchivo(Conexion, CarpetaImagenes());
    QVERIFY2(informe.Sano(), qPrintable(TextoInforme(informe)));
  }

  // What the server (or whoever holds it) changes does not pass for a page: a sealed value
  // copied to another row or another page, one byte altered, a value put in the clear.
  // An imported PDF kept as its original on the server: sealed there like any page, its pages
  // drawn from it, and given back byte for byte by the export of the original file.
  void originalPdfSellado() {
    QVERIFY(ArchivoNuevo(LlaveNueva()));
    const QString fuente = m_entorno->Carpeta() + QStringLiteral("/factura.pdf");
    QVERIFY(Pdf(fuente, 2));
    QFile f(fuente);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    QVERIFY(bytes.startsWith("%PDF"));
    QTemporaryDir paginas;
    const ResultadoImportacion r = ImportarFicheros({fuente}, paginas.path(), 0);
    QCOMPARE(r.Fallo, FalloImportacion::Ninguno);
    QCOMPARE(r.Paginas.size(), 2);
    QStringList ficheros;
    for (const PaginaNueva& p : r.Paginas) ficheros << p.Fichero;
    QString volumen;
    QVERIFY(GrabarPaginas(QStringLiteral("7"), volumen, true, ficheros));
    QVERIFY(Conexion.Ejecutar(QStringLiteral("insert into documentos(iddocumento, descripcion, "
                                             "basedocumento) values (7, 'DOC', ?)"),
                              {volumen}));
    // The original's row and the pages' rows, all sealed: no PDF header, no stretch of the
    // file, no name of it.
    QCOMPARE(Sql(QStringLiteral("select count(*) from imagen0 where iddocumento = 7 and "
                                "idimagen < 0")),
             QStringLiteral("1"));
    QCOMPARE(Sql(QStringLiteral("select count(*) from imagen0 where iddocumento = 7")),
             QStringLiteral("3"));
    QCOMPARE(Sql(QStringLiteral("select count(*) from imagen0 where substring(datos from 1 for 4) "
                                "<> 'KVS1'::bytea")),
             QStringLiteral("0"));
    QCOMPARE(Sql(QStringLiteral("select count(*) from imagen0 where position(%1 in datos) > 0 "
                                "or position(%2 in datos) > 0 or position(%3 in datos) > 0")
                     .arg(Bytea("%PDF"), Bytea(bytes.mid(bytes.size() / 2, 32)),
                          Bytea("factura.pdf"))),
             QStringLiteral("0"));
    // Read back as a session reads it, with nothing of the import kept in memory.
    OlvidarOriginales();
    const QString ruta = bd::RutaServidor(QStringLiteral("Imagen0.mdb"));
    for (int n = 1; n <= 2; ++n) {
      QByteArray datos;
      QCOMPARE(LeerImagen(QStringLiteral("7"), ruta, datos, nullptr, n), LecturaImagen::Leida);
      LectorPagina lector(datos);
      QVERIFY(lector.EsOriginal());
      QVERIFY(lector.EsPdf());
      QCOMPARE(lector.Referencia().Pagina, n);
      const QImage imagen = lector.LeerResolucion(50);
      QVERIFY2(!imagen.isNull(), qPrintable(QString::number(int(lector.Estado()))));
      QCOMPARE(lector.Estado(), EstadoPagina::Correcta);
      // Drawn: the blue box is there, on white.
      QCOMPARE(QColor(imagen.pixel(imagen.width() / 2, 5)), QColor(Qt::white));
      const QColor caja(imagen.pixel(int(160 * 50 / 72.0), int(150 * 50 / 72.0)));
      QVERIFY2(caja.blue() > 150 && caja.red() < 100, qPrintable(caja.name()));
      // The original file, as the page's export offers it: its page's bytes in a file.
      const QString pagina = m_entorno->Carpeta() + QStringLiteral("/pagina%1.ref").arg(n);
      QFile fp(pagina);
      QVERIFY(fp.open(QIODevice::WriteOnly));
      QCOMPARE(fp.write(datos), datos.size());
      fp.close();
      ReferenciaOriginal referencia;
      QVERIFY(PaginaDeOriginal(pagina, &referencia));
      const QString destino = m_entorno->Carpeta() + QStringLiteral("/exportado%1.pdf").arg(n);
      QVERIFY(EscribirOriginal(referencia, destino));
      QFile fe(destino);
      QVERIFY(fe.open(QIODevice::ReadOnly));
      QCOMPARE(fe.readAll(), bytes);
    }
  }

  void loQueNoSeAbreEsUnaPaginaDanada_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("pagina");
    QTest::newRow("a otro documento")
        << "update imagen0 set datos = (select datos from imagen0 where iddocumento = 1 and "
           "idimagen = 1) where iddocumento = 2 and idimagen = 1"
        << 1;
    QTest::newRow("a otra pagina")
        << "update imagen0 set datos = (select datos from imagen0 where iddocumento = 2 and "
           "idimagen = 1) where iddocumento = 2 and idimagen = 2"
        << 2;
    QTest::newRow("un byte alterado")
        << "update imagen0 set datos = overlay(datos placing '\\x00'::bytea from 60 for 1) "
           "where iddocumento = 2 and idimagen = 1"
        << 1;
    QTest::newRow("en claro") << QString("update imagen0 set datos = %1 where iddocumento = 2 and "
                                         "idimagen = 1")
                                     .arg(Bytea(Jpeg(9)))
                              << 1;
  }
  void loQueNoSeAbreEsUnaPaginaDanada() {
    QFETCH(QString, sql);
    QFETCH(int, pagina);
    QVERIFY(ArchivoNuevo(LlaveNueva()));
    QVERIFY(Documento(1));
    QVERIFY(Documento(2));
    QCOMPARE(Sql(sql), QString());
    bd::SoltarConexiones();
    const QString volumen = bd::RutaServidor(QStringLiteral("Imagen0.mdb"));
    QByteArray datos;
    QCOMPARE(LeerImagen(QStringLiteral("2"), volumen, datos, nullptr, pagina),
             LecturaImagen::Danada);
    QVERIFY(datos.isEmpty());
    // The other pages are untouched.
    QCOMPARE(LeerImagen(QStringLiteral("1"), volumen, datos, nullptr, 1), LecturaImagen::Leida);
    QCOMPARE(datos, m_paginas.at(0));
    // The viewer says so, and is given nothing to draw.
    VisorPrueba visor;
    QVERIFY(!LoadImagen(QStringLiteral("2"), volumen, false, &visor, pagina));
    QCOMPARE(visor.Textos, QStringList{QStringLiteral("Página dañada: no se muestra")});
    QVERIFY(visor.Cargados.isEmpty());
    // The check names it.
    const InformeComprobacion informe = ComprobarArchivo(Conexion, CarpetaImagenes());
    QVERIFY(!informe.Sano());
    const QString texto = TextoInforme(informe);
    QVERIFY2(texto.contains(QStringLiteral("1 valores sellados no se abren: documento 2 página %1")
                                .arg(pagina)),
             qPrintable(texto));
  }

  // A text or list of words moved to another page does not open there either.
  void textoMovido() {
    QVERIFY(ArchivoNuevo(LlaveNueva()));
    QVERIFY(Documento(1));
    QCOMPARE(Sql(QStringLiteral("update textosdocumentos set texto = (select texto from "
                                "textosdocumentos where pagina = 1), palabras = (select palabras "
                                "from textosdocumentos where pagina = 1) where pagina = 2")),
             QString());
    QString texto;
    QVERIFY(!LeerTextoPagina(Conexion, 1, 2, &texto));
    QVERIFY(texto.isEmpty());
    QCOMPARE(Conexion.Errores().value(0).Numero, ErrorValorDanado);
    QByteArray palabras;
    QVERIFY(!LeerTextoPagina(Conexion, 1, 2, nullptr, &palabras));
    QCOMPARE(TextosDocumento(Conexion, 1), QStringList{TextoPagina1});
    const QString informe = TextoInforme(ComprobarArchivo(Conexion, CarpetaImagenes()));
    QVERIFY2(informe.contains(QStringLiteral("texto del documento 1 página 2")),
             qPrintable(informe));
  }

  // An archive made before keys of their own: its values stay in the clear and read as before,
  // until the change of key seals them all, batch by batch, with a stop that leaves the rest for
  // a second run.
  // The change of the archive's key on a server seals every value again under the new key:
  // afterwards the new key alone reads every page and text, the old one none, and the record
  // of keys names the new key and keeps the old one.
  void cambioDeClaveEnElServidor_data() {
    QTest::addColumn<bool>("antigua");
    QTest::newRow("clau pròpia") << false;
    QTest::newRow("primera clau pròpia") << true;
  }
  void cambioDeClaveEnElServidor() {
    QFETCH(bool, antigua);
    const bd::cifrado::Llave vieja = antigua ? bd::cifrado::LlaveAntigua() : LlaveNueva();
    QVERIFY(ArchivoNuevo(vieja));
    QVERIFY(Documento(1));
    QVERIFY(Documento(2));
    const QString ruta = bd::RutaServidor(NombreFicheroBDD);
    const bd::cifrado::Llave nueva = LlaveNueva();
    Conexion.Cerrar();
    bd::SoltarConexiones();
    const ResultadoCambioClave r = CambiarClaveArchivo(ruta, QString(), nueva);
    QVERIFY2(r.Hecho, qPrintable(r.Informe));
    QCOMPARE(r.Ficheros, 8);  // four pages, four texts
    QCOMPARE(Sql(QStringLiteral("select count(*) from imagen0 where substring(datos from 1 for 4) "
                                "= 'KVS1'::bytea")),
             QStringLiteral("4"));
    const QString volumen = bd::RutaServidor(QStringLiteral("Imagen0.mdb"));
    for (const bool conNueva : {false, true}) {
      bd::cifrado::OlvidarLlaves();
      bd::cifrado::PonerLlaveActual(conNueva ? nueva : vieja);
      bd::SoltarConexiones();
      QByteArray datos;
      QCOMPARE(LeerImagen(QStringLiteral("2"), volumen, datos, nullptr, 2),
               conNueva ? LecturaImagen::Leida : LecturaImagen::Danada);
      if (conNueva) QCOMPARE(datos, m_paginas.at(1));
      // The pages' hashes went under the new key with the pages.
      QCOMPARE(Conexion.Abrir(ruta), bd::Apertura::Abierta);
      QHash<quint64, HuellaGuardada> huellas;
      QVERIFY(LeerHuellas(Conexion, huellas));
      QCOMPARE(huellas.size(), conNueva ? 4 : 0);
      Conexion.Cerrar();
    }
    QCOMPARE(Conexion.Abrir(ruta), bd::Apertura::Abierta);
    QVERIFY(EsLlaveDelArchivo(LeerEstadoClaves(Conexion), nueva));
    QString texto;
    QVERIFY(LeerTextoPagina(Conexion, 1, 1, &texto));
    QCOMPARE(texto, TextoPagina1);
    QList<bd::cifrado::Llave> anteriores;
    QVERIFY(LeerLlavesAnteriores(Conexion, nueva, anteriores));
    QCOMPARE(anteriores, QList<bd::cifrado::Llave>{vieja});
  }

  void archivoAntiguoYSuPrimeraLlave() {
    QVERIFY(ArchivoNuevo(bd::cifrado::LlaveAntigua()));
    QVERIFY(Documento(1));
    QVERIFY(Documento(2));
    QCOMPARE(Sql(QStringLiteral("select count(*) from imagen0 where substring(datos from 1 for 3) "
                                "= '\\xffd8ff'::bytea")),
             QStringLiteral("4"));
    QCOMPARE(Sql(QStringLiteral("select texto from textosdocumentos where iddocumento = 1 and "
                                "pagina = 1")),
             TextoPagina1);
    const QString volumen = bd::RutaServidor(QStringLiteral("Imagen0.mdb"));
    QByteArray datos;
    QCOMPARE(LeerImagen(QStringLiteral("2"), volumen, datos, nullptr, 2), LecturaImagen::Leida);
    QCOMPARE(datos, m_paginas.at(1));

    const bd::cifrado::Llave nueva = LlaveNueva();
    bd::Conexion v;
    QCOMPARE(v.Abrir(volumen), bd::Apertura::Abierta);
    // Without leave to take values in the clear, none is sealed: they are counted.
    qint64 danados = 0;
    QVERIFY(ResellarVolumenServidor(v, nueva, {}, false, &danados));
    QCOMPARE(danados, 4);
    // Stopped before its first batch: nothing changes, and no error is told.
    QList<qint64> avisos;
    QVERIFY(!ResellarVolumenServidor(
        v, nueva, [&](qint64 hechos, qint64) { avisos << hechos; return false; }, true));
    QVERIFY(v.Errores().isEmpty());
    QCOMPARE(avisos, QList<qint64>{0});
    QCOMPARE(Sql(QStringLiteral("select count(*) from imagen0 where substring(datos from 1 for 3) "
                                "= '\\xffd8ff'::bytea")),
             QStringLiteral("4"));
    avisos.clear();
    qint64 total = 0;
    QVERIFY(ResellarVolumenServidor(
        v, nueva,
        [&](qint64 hechos, qint64 t) {
          avisos << hechos;
          total = t;
          return true;
        },
        true, &danados));
    QCOMPARE(danados, 0);
    QCOMPARE(total, 4);
    QCOMPARE(avisos.constLast(), 4);
    QVERIFY(ResellarTextosServidor(Conexion, nueva, {}, true, &danados));
    QCOMPARE(danados, 0);
    QCOMPARE(Sql(QStringLiteral("select count(*) from imagen0 where substring(datos from 1 for 4) "
                                "= 'KVS1'::bytea")),
             QStringLiteral("4"));
    QCOMPARE(Sql(QStringLiteral("select count(*) from textosdocumentos where texto ilike "
                                "'%expedici%'")),
             QStringLiteral("0"));
    // A second run finds everything done under the new key and changes nothing.
    const QString antes = Sql(QStringLiteral("select md5(string_agg(datos, '' order by "
                                             "iddocumento, idimagen)) from imagen0"));
    QVERIFY(ResellarVolumenServidor(v, nueva, {}, true));
    QCOMPARE(Sql(QStringLiteral("select md5(string_agg(datos, '' order by iddocumento, idimagen)) "
                                "from imagen0")),
             antes);

    // Under its new key, the archive reads as it did, and the index still finds the words.
    QVERIFY(GrabarClaves(Conexion, nueva, {}));
    bd::cifrado::PonerLlaveActual(nueva);
    bd::SoltarConexiones();
    QCOMPARE(LeerImagen(QStringLiteral("2"), volumen, datos, nullptr, 2), LecturaImagen::Leida);
    QCOMPARE(datos, m_paginas.at(1));
    QString texto;
    QVERIFY(LeerTextoPagina(Conexion, 1, 1, &texto));
    QCOMPARE(texto, TextoPagina1);
    QCOMPARE(Sql(QStringLiteral("select count(*) from textosdocumentos where vector @@ "
                                "to_tsquery('simple', 'pressupost')")),
             QStringLiteral("2"));
  }
};

QTEST_MAIN(TstSelladoServidor)
#include "tst_selladoservidor.moc"
