// The proposals for a document coming in, learned from a real archive: documents filed with
// their texts, the model kept in the archive as they are filed, changed, given another category
// or deleted, and asked for a category, a date and a description. The labelled set is made
// here: a few categories whose documents differ by their words, written the way recognised
// letters, invoices and statements read (shared words, names, numbers, recognition slips,
// Catalan and Spanish), filed in part and the rest held out to measure the proposals.

#include <QRandomGenerator>
#include <QtTest>

#include "base/Estado.h"
#include "data/TextosDocumentos.h"
#include "data/ValoresSellados.h"
#include "intake/ModeloCategorias.h"
#include "intake/RasgosTexto.h"
#include "intake/Sugerencias.h"
#include "platform/db/Conexion.h"
#include "platform/db/Sellado.h"
#include "support/Entorno.h"

namespace {

struct CategoriaPrueba {
  qint64 Id;
  const char* Nombre;
  QStringList Palabras;  // what tells its documents apart
};

QList<CategoriaPrueba> Categorias() {
  const auto l = [](const char* s) { return QString::fromUtf8(s).split(QLatin1Char(' ')); };
  return {
      {1, "FACTURES",
       l("factura facturació iva base imposable import total proveïdor client albarà "
         "quantitat preu unitari descompte venciment pagament rebut subtotal impostos "
         "factura importe proveedor cliente cantidad precio vencimiento")},
      {2, "NÒMINES",
       l("nòmina salari treballador retenció irpf cotització seguretat social meritació "
         "brut líquid percebre hores extres antiguitat conveni categoria professional "
         "nómina salario trabajador retención cotización devengo líquido")},
      {3, "BANC",
       l("extracte compte corrent saldo anterior moviments transferència rebut domiciliat "
         "comissió titular iban entitat oficina targeta crèdit dèbit interessos "
         "extracto cuenta saldo movimientos transferencia comisión tarjeta")},
      {4, "ASSEGURANCES",
       l("pòlissa assegurança assegurat prenedor prima sinistre cobertura franquícia "
         "mediador renovació capital assegurat garanties rebut pòlissa "
         "póliza seguro asegurado tomador siniestro cobertura franquicia")},
      {5, "SANITAT",
       l("informe mèdic pacient diagnòstic tractament metge consulta recepta analítica "
         "hospital urgències exploració antecedents medicació dosi "
         "médico paciente diagnóstico tratamiento receta analítica urgencias")},
      {6, "IMPOSTOS",
       l("agència tributària hisenda declaració model liquidació contribuent exercici "
         "autoliquidació ingrés deduccions renda patrimoni requeriment "
         "agencia tributaria declaración modelo liquidación contribuyente ejercicio")},
  };
}

// Words every kind of document has, and names and places.
const QStringList& Comunes() {
  static const QStringList c =
      QString::fromUtf8(
          "senyor senyora data document adreça carrer plaça avinguda barcelona girona lleida "
          "tarragona telèfon correu electrònic referència número pàgina atentament cordialment "
          "nom cognoms dni població codi postal signatura segell original còpia "
          "señor señora fecha documento dirección calle teléfono correo referencia página "
          "atentamente nombre apellidos población firma copia "
          "joan maria josep montserrat jordi anna pere núria carles marta puig soler vila ferrer "
          "martínez garcía lópez sánchez")
          .split(QLatin1Char(' '));
  return c;
}

// A recognition slip: a letter dropped, doubled or read as another.
QString Error(QString w, QRandomGenerator& azar) {
  if (w.size() < 4) return w;
  const int i = int(azar.bounded(w.size()));
  switch (azar.bounded(3)) {
    case 0:
      w.remove(i, 1);
      break;
    case 1:
      w.insert(i, w.at(i));
      break;
    default:
      w[i] = QLatin1Char("iloc1rn"[azar.bounded(7)]);
      break;
  }
  return w;
}

QString Palabra(const QStringList& l, QRandomGenerator& azar) {
  return l.at(int(azar.bounded(l.size())));
}

// A document of the category: a heading line, then lines mixing its own words, words of any
// document, a few words of other kinds (a bank's name on an invoice), numbers and dates.
QString Texto(const CategoriaPrueba& c, const QList<CategoriaPrueba>& todas,
              QRandomGenerator& azar) {
  QStringList lineas;
  lineas << QStringLiteral("%1 %2, SL").arg(Palabra(Comunes(), azar), Palabra(Comunes(), azar));
  lineas << QStringLiteral("Data: %1/%2/2024").arg(1 + azar.bounded(28)).arg(1 + azar.bounded(12));
  const int n = 6 + int(azar.bounded(6));
  for (int i = 0; i < n; ++i) {
    QStringList linea;
    const int m = 5 + int(azar.bounded(5));
    for (int j = 0; j < m; ++j) {
      const int q = int(azar.bounded(100));
      QString w;
      if (q < 12)
        w = Palabra(c.Palabras, azar);
      else if (q < 78)
        w = Palabra(Comunes(), azar);
      else if (q < 88)
        w = Palabra(todas.at(int(azar.bounded(todas.size()))).Palabras, azar);
      else
        w = QString::number(azar.bounded(100000));
      if (azar.bounded(100) < 12) w = Error(w, azar);
      if (azar.bounded(100) < 15) w = w.toUpper();
      linea << w;
    }
    lineas << linea.join(QLatin1Char(' '));
  }
  return lineas.join(QLatin1Char('\n'));
}

struct DocumentoPrueba {
  qint64 Id;
  qint64 Categoria;
  QString Texto;
};

// The document's text as a save writes a PDF page's own text.
bool DarTexto(qint64 id, const QString& texto) {
  return EncolarTexto(Conexion, id) &&
         EscribirTextosPropios(
             Conexion, id,
             {TextoPagina{1, texto, CodificarPalabras({100, 100}, {}), MotivoSinTexto::Ninguno}});
}

bool Archivar(qint64 id, qint64 categoria, const QString& descripcion, const QString& texto) {
  return Conexion.Ejecutar(QStringLiteral("insert into Documentos (IdDocumento, Descripcion, "
                                          "IdCategoria, BaseDocumento) values (?, ?, ?, '')"),
                           {id, descripcion, categoria}) &&
         DarTexto(id, texto);
}

}  // namespace

class TstSugerencias : public QObject {
  Q_OBJECT
  std::unique_ptr<EntornoPrueba> m_entorno;
  QList<DocumentoPrueba> m_filados, m_apartados;

  // The labelled set: 40 documents of each category, 28 filed and 12 held out.
  void Conjunto(quint32 semilla) {
    QRandomGenerator azar(semilla);
    const QList<CategoriaPrueba> cats = Categorias();
    qint64 id = 1;
    m_filados.clear();
    m_apartados.clear();
    for (int i = 0; i < 40; ++i)
      for (const CategoriaPrueba& c : cats)
        (i < 28 ? m_filados : m_apartados) << DocumentoPrueba{id++, c.Id, Texto(c, cats, azar)};
  }

  bool Filar() {
    for (const DocumentoPrueba& d : m_filados)
      if (!Archivar(d.Id, d.Categoria, QString(), d.Texto) || !AprenderDocumento(Conexion, d.Id))
        return false;
    return true;
  }

  static QMap<qint64, CuentasCategoria> Guardado() {
    ModeloCategorias m;
    if (!LeerModeloSugerencias(Conexion, m)) return {};
    return m.Categorias();
  }

 private slots:
  void init() {
    OlvidarModelosSugerencias();
    m_entorno = std::make_unique<EntornoPrueba>(0);
    QVERIFY(m_entorno->CrearBaseDatos());
    for (const CategoriaPrueba& c : Categorias())
      QVERIFY(Conexion.Ejecutar(
          QStringLiteral("insert into Categorias (IdCategoria, Nombre) values (?, ?)"),
          {c.Id, QString::fromUtf8(c.Nombre)}));
  }
  void cleanup() {
    Conexion.Cerrar();
    m_entorno.reset();
    OlvidarModelosSugerencias();
  }

  // The held-out documents get their own category at least 85 times in 100, and the words
  // given as reasons are words of that category (nearly always some).
  void categoriaDeLosApartados() {
    Conjunto(20240312);
    QVERIFY(Filar());
    int aciertos = 0, razonados = 0;
    for (const DocumentoPrueba& d : m_apartados) {
      Sugerencia s;
      QVERIFY2(SugerirTexto(Conexion, d.Texto, s), qPrintable(Conexion.TextoErrores()));
      QVERIFY(s.Confianza > 0 && s.Confianza <= 1);
      if (s.IdCategoria != d.Categoria) continue;
      ++aciertos;
      // A document with few words of its kind is proposed right without a word to show.
      if (!s.Palabras.isEmpty()) ++razonados;
      QStringList propias;
      for (const CategoriaPrueba& c : Categorias())
        if (c.Id == d.Categoria)
          for (const QString& w : c.Palabras) propias << PlegarPalabra(w);
      for (const QString& w : s.Palabras)
        QVERIFY2(propias.contains(w), qPrintable(w + QStringLiteral(" in ") + s.NombreCategoria));
      QCOMPARE(s.NombreCategoria, Conexion
                                      .Escalar(QStringLiteral("select Nombre from Categorias where "
                                                              "IdCategoria = ?"),
                                               {d.Categoria})
                                      .toString());
    }
    const double acierto = double(aciertos) / m_apartados.size();
    qInfo("held-out accuracy: %d of %d (%.1f %%)", aciertos, int(m_apartados.size()),
          acierto * 100);
    QVERIFY(acierto >= 0.85);
    QVERIFY(razonados >= aciertos * 9 / 10);
  }

  // Learning document after document, with documents given another category, a new text,
  // deleted and filed without category, leaves in the archive exactly what counting every
  // document again gives.
  void aprenderIgualQueReconstruir() {
    Conjunto(7);
    QVERIFY(Filar());
    // Another category, a text replaced, a document deleted, one with no category.
    QVERIFY(Conexion.Ejecutar(QStringLiteral("update Documentos set IdCategoria = 3 where "
                                             "IdDocumento = ?"),
                              {m_filados.at(0).Id}));
    QVERIFY(AprenderDocumento(Conexion, m_filados.at(0).Id));
    QVERIFY(DarTexto(m_filados.at(1).Id, m_apartados.at(0).Texto));
    QVERIFY(AprenderDocumento(Conexion, m_filados.at(1).Id));
    QVERIFY(Conexion.Ejecutar(QStringLiteral("delete from Documentos where IdDocumento = ?"),
                              {m_filados.at(2).Id}));
    QVERIFY(AprenderDocumento(Conexion, m_filados.at(2).Id));
    QVERIFY(Archivar(1000, 0, QStringLiteral("SENSE CATEGORIA"), m_apartados.at(1).Texto));
    QVERIFY(AprenderDocumento(Conexion, 1000));
    // Learning a document that did not change changes nothing.
    const QMap<qint64, CuentasCategoria> abans = Guardado();
    QVERIFY(AprenderDocumento(Conexion, m_filados.at(3).Id));
    QCOMPARE(Guardado(), abans);

    const QMap<qint64, CuentasCategoria> incremental = Guardado();
    QCOMPARE(incremental.size(), Categorias().size());
    QVERIFY(ReconstruirSugerencias(Conexion));
    const QMap<qint64, CuentasCategoria> reconstruido = Guardado();
    QCOMPARE(reconstruido.keys(), incremental.keys());
    for (qint64 k : incremental.keys()) {
      QCOMPARE(incremental.value(k).Documentos, reconstruido.value(k).Documentos);
      QVERIFY2(incremental.value(k) == reconstruido.value(k), qPrintable(QString::number(k)));
    }
    qint64 documentos = 0;
    for (const CuentasCategoria& c : reconstruido) documentos += c.Documentos;
    QCOMPARE(documentos, qint64(m_filados.size() - 1));
  }

  // Documents filed by means that do not learn are caught up before the first proposal of a
  // process; a document's own proposal comes from its text, its date and its description too;
  // another workstation's filing reaches a process that holds the model in memory.
  void ponerAlDiaYDocumento() {
    Conjunto(99);
    for (const DocumentoPrueba& d : m_filados) QVERIFY(Archivar(d.Id, d.Categoria, {}, d.Texto));
    qint64 cambiados = 0;
    QVERIFY(PonerAlDiaSugerencias(Conexion, &cambiados));
    QCOMPARE(cambiados, qint64(m_filados.size()));
    QVERIFY(PonerAlDiaSugerencias(Conexion, &cambiados));
    QCOMPARE(cambiados, qint64(0));

    // An incoming document whose text arrived: it has no category yet.
    const DocumentoPrueba& nuevo = m_apartados.at(2);
    QVERIFY(Archivar(5000, 0, QString(),
                     QStringLiteral("Assessoria Vila i Associats\nBarcelona, 3 d'abril de 2024\n") +
                         nuevo.Texto));
    Sugerencia s;
    QVERIFY(SugerirDocumento(Conexion, 5000, s, QDate(2024, 6, 1)));
    QCOMPARE(s.IdCategoria, nuevo.Categoria);
    QCOMPARE(s.Fecha, QDate(2024, 4, 3));
    QCOMPARE(s.Descripcion, QStringLiteral("ASSESSORIA VILA I ASSOCIATS"));
    QVERIFY(ExplicarSugerencia(s).contains(s.NombreCategoria));

    // A second connection files documents of a new category that only it uses; this one's
    // model in memory sees them at its next proposal.
    QVERIFY(Conexion.Ejecutar(
        QStringLiteral("insert into Categorias (IdCategoria, Nombre) values (7, 'ESCOLA')")));
    {
      bd::Conexion otra;
      QCOMPARE(otra.Abrir(Conexion.Ruta()), bd::Apertura::Abierta);
      for (int i = 0; i < 6; ++i) {
        QVERIFY(otra.Ejecutar(QStringLiteral("insert into Documentos (IdDocumento, Descripcion, "
                                             "IdCategoria) values (?, 'ESCOLA', 7)"),
                              {6000 + i}));
        QVERIFY(AprenderDocumento(otra, 6000 + i));
      }
    }
    QVERIFY(SugerirTexto(Conexion, QStringLiteral("Escola bressol: quota escola i menjador"), s));
    QCOMPARE(s.IdCategoria, qint64(7));
    QVERIFY(s.Palabras.contains(QStringLiteral("escola")));

    // A deleted category is not proposed any more.
    QVERIFY(Conexion.Ejecutar(QStringLiteral("delete from Categorias where IdCategoria = 7")));
    QVERIFY(SugerirTexto(Conexion, QStringLiteral("Escola bressol: quota escola i menjador"), s));
    QVERIFY(s.IdCategoria != 7);
  }

  // Nothing learned yet: no category, but the date and description are proposed.
  void archivoVacio() {
    Sugerencia s;
    QVERIFY(SugerirTexto(Conexion, QStringLiteral("Rebut de la comunitat\n12/03/2024"), s,
                         QDate(2024, 6, 1)));
    QCOMPARE(s.IdCategoria, qint64(0));
    QCOMPARE(s.Fecha, QDate(2024, 3, 12));
    QCOMPARE(s.Descripcion, QStringLiteral("REBUT DE LA COMUNITAT"));
    QVERIFY(ExplicarSugerencia(s).isEmpty());
  }

  // On a database server the model's values reach it sealed, as the texts do: no word, and no
  // fingerprint of one, can be read there. On a file they are kept as they are (the file is
  // ciphered whole).
  void valoresSellados() {
    Conjunto(5);
    m_filados = m_filados.mid(0, 12);
    QVERIFY(Filar());
    const bool servidor = Conexion.EsServidor();
    if (servidor) QCOMPARE(ModoValoresArchivo(Conexion), ModoValores::Sellado);
    const QStringList facturas = Categorias().first().Palabras;
    int vistos = 0;
    for (const QString& sql : {QStringLiteral("select Cuentas from SugerenciasCategorias"),
                               QStringLiteral("select Rasgos from SugerenciasDocumentos")}) {
      bd::Consulta q = Conexion.Seleccionar(sql);
      for (; q.Valida() && !q.Fin(); q.Siguiente(), ++vistos) {
        const QByteArray v = q.Valor(0).toByteArray();
        QCOMPARE(bd::sellado::EstaSellado(v), servidor);
        for (const QString& w : facturas) QVERIFY(!v.contains(PlegarPalabra(w).toUtf8()));
      }
      QVERIFY(q.Valida());
    }
    QVERIFY(vistos > 12);
    // A model whose values do not open (another key's) is counted again from the documents.
    if (servidor) {
      QVERIFY(Conexion.Ejecutar(QStringLiteral("update SugerenciasCategorias set Cuentas = ?"),
                                {bd::sellado::Sellar(QByteArray("x"), QByteArray("otro"))}));
      OlvidarModelosSugerencias();
      Sugerencia s;
      QVERIFY2(SugerirTexto(Conexion, m_apartados.at(0).Texto, s),
               qPrintable(Conexion.TextoErrores()));
      QVERIFY(s.IdCategoria != 0);
    }
  }
};

QTEST_GUILESS_MAIN(TstSugerencias)
#include "tst_sugerencias.moc"
