#include "data/TextosDocumentos.h"

#include <QDataStream>
#include <QDateTime>
#include <QCoreApplication>
#include <QIODevice>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThread>
#include <limits>

#include "base/Estado.h"
#include "base/Registro.h"
#include "data/ValoresSellados.h"
#include "platform/Proceso.h"
#include "platform/db/Conexion.h"

namespace {

// The longest word, in bytes, that the server's full-text index keeps.
constexpr qsizetype LargoPalabraServidor = 2047;

// The stored list of words: a mark, then the image's size and each word with its box.
constexpr quint32 MarcaPalabras = 0x4b565031;  // "KVP1"

// A page with no words on a server still gets its (empty) vector: the column is never NULL, so
// a search never has to tell the two apart. The vector is made from a parameter of its own,
// the page's words as TextoIndice gives them: the text and its words may reach the server
// sealed (data/ValoresSellados.h), and the index is all of a page the server can read.
const QString InsercionArchivo = QStringLiteral(
    "insert into TextosDocumentos (IdTexto, IdDocumento, Pagina, Texto, Palabras, Motivo) "
    "values (?, ?, ?, ?, ?, ?)");
const QString InsercionServidor = QStringLiteral(
    "insert into TextosDocumentos (IdTexto, IdDocumento, Pagina, Texto, Palabras, Motivo, "
    "Vector) values (?, ?, ?, ?, ?, ?, to_tsvector('simple', unaccent(?)))");

// A page's key holds its document's code: the index's matches name their documents without a
// read of the text's table (a shift, which keeps negative codes whole). Pages 1 to 1023.
constexpr int BitsPagina = 10;
qint64 ClaveTexto(qint64 IdDocumento, int pagina) {
  return IdDocumento * (qint64(1) << BitsPagina) + qBound(0, pagina, (1 << BitsPagina) - 1);
}

qint64 AhoraMs() { return QDateTime::currentMSecsSinceEpoch(); }

// What the server indexes of a text: its words as PartirPalabras splits them, folded, one blank
// apart. The server's own parser keeps "10/01/2024", "annex.pdf", an address or an amount as
// one word, and gives a hyphenated word's parts places of their own, so that the words typed
// (split here) would not be found in them.
QString TextoIndice(const QString& texto) {
  QStringList palabras;
  for (const PalabraTexto& p : PartirPalabras(texto))
    palabras << PlegarPalabra(texto.mid(p.Inicio, p.Largo));
  for (const QString& unida : PalabrasUnidas(texto)) palabras << PlegarPalabra(unida);
  return palabras.join(QLatin1Char(' '));
}

// Where a file archive's stored text ends and the words a line's hyphen split, joined, begin.
constexpr char16_t MarcaUnidas = 0x1E;

// The text as a file archive stores it: the index (which reads the stored value) also finds
// the words split at a line's end.
QString TextoGuardadoArchivo(const QString& texto) {
  QString propio = texto;
  propio.replace(QChar(MarcaUnidas), QLatin1Char(' '));
  const QStringList unidas = PalabrasUnidas(propio);
  if (unidas.isEmpty()) return propio;
  return propio + QChar(MarcaUnidas) + unidas.join(QLatin1Char(' '));
}

// The page's text as read back: without the joined words kept for the index.
QString SinPalabrasUnidas(const QString& guardado) {
  const qsizetype i = guardado.indexOf(QChar(MarcaUnidas));
  return i < 0 ? guardado : guardado.left(i);
}

int VersionEsquema(bd::Conexion& conexion, bool* ok) {
  const QVariant valor = conexion.Escalar(
      QStringLiteral("select valor from pargenerales where idpar = ?"),
      {qlonglong(ParametroVersionEsquema)}, ok);
  if (!*ok) return 0;
  return valor.isValid() ? qMax(1, valor.toString().trimmed().toInt()) : 1;
}

// By code point: a letter beyond the first plane is a word's, an emoji is not.
bool EsPalabra(char32_t c) { return QChar::isLetterOrNumber(c) || QChar::isMark(c); }

// The queue's row of a document, added or made new: unclaimed, with no claims counted.
bool PonerEnCola(bd::Conexion& conexion, qint64 IdDocumento, LoteTexto lote) {
  if (conexion.EsServidor())
    return conexion.Ejecutar(
        QStringLiteral("insert into TextosPendientes (IdDocumento, Lote, Puesto, Tomado, "
                       "Intentos) values (?, ?, null, null, 0) on conflict (IdDocumento) do "
                       "update set Lote = excluded.Lote, Puesto = null, Tomado = null, "
                       "Intentos = 0"),
        {IdDocumento, int(lote)});
  return conexion.Ejecutar(
      QStringLiteral("insert or replace into TextosPendientes (IdDocumento, Lote, Puesto, "
                     "Tomado, Intentos) values (?, ?, null, null, 0)"),
      {IdDocumento, int(lote)});
}

// Writes one page's row: its text and words sealed where the archive seals them, and on a
// server the index's words from the text in the clear.
bool InsertarPagina(bd::Conexion& conexion, ModoValores modo, qint64 IdDocumento, int pagina,
                    const QString& texto, const QByteArray& palabras, int motivo) {
  const bool servidor = conexion.EsServidor();
  QVariant textoGuardado = servidor || texto.isNull() ? QVariant(texto)
                                                     : QVariant(TextoGuardadoArchivo(texto));
  QByteArray palabrasGuardadas = palabras.isNull() ? QByteArray("") : palabras;
  if (servidor) {
    textoGuardado = SellarTexto(conexion, modo, IdDocumento, pagina, texto);
    if (!textoGuardado.isValid() ||
        !SellarValor(conexion, modo, ClaseValor::Palabras, IdDocumento, pagina,
                     palabras.isNull() ? QByteArray("") : palabras, palabrasGuardadas))
      return false;
  }
  QVariantList valores{ClaveTexto(IdDocumento, pagina), IdDocumento, pagina, textoGuardado,
                       palabrasGuardadas, motivo};
  if (servidor) valores << TextoIndice(texto);
  return conexion.Ejecutar(servidor ? InsercionServidor : InsercionArchivo, valores);
}

bool EscribirPaginas(bd::Conexion& conexion, qint64 IdDocumento,
                     const QList<TextoPagina>& paginas) {
  if (!conexion.Ejecutar(QStringLiteral("delete from TextosDocumentos where IdDocumento = ?"),
                         {IdDocumento}))
    return false;
  const ModoValores modo = ModoValoresArchivo(conexion);
  for (const TextoPagina& p : paginas)
    if (!InsertarPagina(conexion, modo, IdDocumento, p.Pagina, p.Texto, p.Palabras,
                        int(p.Motivo)))
      return false;
  return true;
}

// The claim's owner, split: host and process number.
bool PartirPuesto(const QString& puesto, QString& host, qint64& pid) {
  const qsizetype i = puesto.lastIndexOf(QLatin1Char(':'));
  if (i <= 0) return false;
  bool ok = false;
  pid = puesto.mid(i + 1).toLongLong(&ok);
  host = puesto.left(i);
  return ok;
}

// A claim of this host whose process has ended.
bool PuestoMuerto(const QString& puesto) {
  QString host, suyo;
  qint64 pid = 0, suyoPid = 0;
  PartirPuesto(PuestoActual(), host, pid);
  return PartirPuesto(puesto, suyo, suyoPid) && suyo == host && !ProcesoVivo(suyoPid);
}

// Claims of this host whose process has ended are free again.
bool SoltarEncargosMuertos(bd::Conexion& conexion) {
  QList<qint64> muertos;
  {
    bd::Consulta c = conexion.Seleccionar(QStringLiteral(
        "select IdDocumento, Puesto from TextosPendientes where Puesto is not null"));
    if (!c.Valida()) return false;
    for (; !c.Fin(); c.Siguiente())
      if (PuestoMuerto(c.Valor(1).toString())) muertos << c.Valor(0).toLongLong();
    if (!c.Valida()) return false;
  }
  for (qint64 id : muertos)
    if (!conexion.Ejecutar(
            QStringLiteral("update TextosPendientes set Puesto = null where IdDocumento = ?"),
            {id}))
      return false;
  return true;
}

}  // namespace

QStringList SentenciasTextos(bool servidor) {
  QStringList s;
  if (servidor) {
    s << QStringLiteral("CREATE EXTENSION IF NOT EXISTS unaccent")
      << QStringLiteral("CREATE TABLE TextosDocumentos ("
                        "IdTexto BIGINT PRIMARY KEY, "
                        "IdDocumento INTEGER NOT NULL, Pagina INTEGER NOT NULL, Texto TEXT, "
                        "Palabras BLOB, Motivo INTEGER NOT NULL, Vector tsvector)")
      << QStringLiteral("CREATE INDEX TextosBusqueda ON TextosDocumentos USING gin (Vector)");
  } else {
    // The index reads the text out of the table (an external content table): the text is
    // kept once. The triggers keep the two together whoever writes the table.
    s << QStringLiteral("CREATE TABLE TextosDocumentos ("
                        "IdTexto INTEGER PRIMARY KEY, "
                        "IdDocumento INTEGER NOT NULL, Pagina INTEGER NOT NULL, Texto TEXT, "
                        "Palabras BLOB, Motivo INTEGER NOT NULL)")
      << QStringLiteral("CREATE VIRTUAL TABLE TextosBusqueda USING fts4(content=\"TextosDocumentos\", "
                        "Texto, tokenize=unicode61 \"remove_diacritics=1\")")
      << QStringLiteral("CREATE TRIGGER TextosBusquedaBorrar BEFORE DELETE ON TextosDocumentos "
                        "BEGIN DELETE FROM TextosBusqueda WHERE docid = old.IdTexto; END")
      << QStringLiteral("CREATE TRIGGER TextosBusquedaAntes BEFORE UPDATE ON TextosDocumentos "
                        "BEGIN DELETE FROM TextosBusqueda WHERE docid = old.IdTexto; END")
      << QStringLiteral("CREATE TRIGGER TextosBusquedaDespues AFTER UPDATE ON TextosDocumentos "
                        "BEGIN INSERT INTO TextosBusqueda (docid, Texto) "
                        "VALUES (new.IdTexto, new.Texto); END")
      << QStringLiteral("CREATE TRIGGER TextosBusquedaInsertar AFTER INSERT ON TextosDocumentos "
                        "BEGIN INSERT INTO TextosBusqueda (docid, Texto) "
                        "VALUES (new.IdTexto, new.Texto); END");
  }
  s << QStringLiteral("CREATE UNIQUE INDEX TextosDocumentoPagina ON TextosDocumentos "
                      "(IdDocumento, Pagina)")
    << QStringLiteral("CREATE TABLE TextosPendientes ("
                      "IdDocumento INTEGER NOT NULL PRIMARY KEY, Lote INTEGER NOT NULL, "
                      "Puesto VARCHAR(100), Tomado BIGINT, Intentos INTEGER NOT NULL)")
    << QStringLiteral("insert into pargenerales(idpar,descripcion,valor,editable,mostrable) "
                      "values (%1,'Version BDD','%2',0,0)")
           .arg(ParametroVersionEsquema)
           .arg(VersionEsquemaTextos);
  return s;
}

bool TablasTextos(bd::Conexion& conexion) {
  bool ok = false;
  const int version = VersionEsquema(conexion, &ok);
  return ok && version >= VersionEsquemaTextos;
}

bool PrepararTextos(bd::Conexion& conexion) {
  bool ok = false;
  if (VersionEsquema(conexion, &ok) >= VersionEsquemaTextos) return true;
  if (!ok) return false;
  if (!conexion.Bloquear()) {
    if (conexion.HayConflictoBloqueo()) conexion.LimpiarErrores();
    return false;
  }
  // Read again under the lock: another workstation may have just made them.
  const int version = VersionEsquema(conexion, &ok);
  if (ok && version < VersionEsquemaTextos) {
    const QStringList sentencias = SentenciasTextos(conexion.EsServidor());
    for (int i = 0; ok && i < sentencias.size(); ++i) ok = conexion.Ejecutar(sentencias.at(i));
  }
  if (ok) ok = conexion.Confirmar();
  if (!ok) {
    conexion.Deshacer();
    if (conexion.HayConflictoBloqueo()) conexion.LimpiarErrores();
  }
  return ok;
}

// ---------------------------------------------------------------------------------------------

QByteArray CodificarPalabras(const QSize& imagen, const QList<PalabraPagina>& palabras) {
  QByteArray datos;
  QDataStream s(&datos, QIODevice::WriteOnly);
  s.setVersion(QDataStream::Qt_6_0);
  s << MarcaPalabras << imagen << quint32(palabras.size());
  for (const PalabraPagina& p : palabras) s << p.Texto << p.Caja;
  return datos;
}

bool DecodificarPalabras(const QByteArray& datos, QSize& imagen, QList<PalabraPagina>& palabras) {
  imagen = {};
  palabras.clear();
  QDataStream s(datos);
  s.setVersion(QDataStream::Qt_6_0);
  quint32 marca = 0, n = 0;
  s >> marca >> imagen >> n;
  // A count beyond what the bytes could hold is damage, not a reason to reserve memory.
  if (s.status() != QDataStream::Ok || marca != MarcaPalabras || n > quint32(datos.size())) {
    imagen = {};
    return false;
  }
  for (quint32 i = 0; i < n; ++i) {
    PalabraPagina p;
    s >> p.Texto >> p.Caja;
    if (s.status() != QDataStream::Ok) {
      imagen = {};
      palabras.clear();
      return false;
    }
    palabras << p;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------

namespace {

// The document's text dropped, on an archive that has the tables; *hay false when it has none.
bool QuitarTexto(bd::Conexion& conexion, qint64 IdDocumento, bool* hay) {
  bool ok = false;
  *hay = VersionEsquema(conexion, &ok) >= VersionEsquemaTextos;
  if (!ok) return false;
  return !*hay || conexion.Ejecutar(
                      QStringLiteral("delete from TextosDocumentos where IdDocumento = ?"),
                      {IdDocumento});
}

}  // namespace

bool EncolarTexto(bd::Conexion& conexion, qint64 IdDocumento, LoteTexto lote) {
  bool hay = false;
  return QuitarTexto(conexion, IdDocumento, &hay) &&
         (!hay || PonerEnCola(conexion, IdDocumento, lote));
}

bool BorrarTextoDocumento(bd::Conexion& conexion, qint64 IdDocumento) {
  bool hay = false;
  return QuitarTexto(conexion, IdDocumento, &hay) &&
         (!hay || conexion.Ejecutar(
                      QStringLiteral("delete from TextosPendientes where IdDocumento = ?"),
                      {IdDocumento}));
}

QString PuestoActual() {
  static const QString puesto =
      QSysInfo::machineHostName() + QLatin1Char(':') + QString::number(QCoreApplication::applicationPid());
  return puesto;
}

namespace {

// Whether a claim may be there to take, read without any lock: an idle worker looks every few
// seconds, and must not take every workstation's write lock each time to find nothing.
bool HayEncargoLibre(bd::Conexion& conexion, bool* ok) {
  const qint64 libres =
      conexion
          .Escalar(QStringLiteral("select count(*) from TextosPendientes where Puesto is null "
                                  "or Tomado < ?"),
                   {AhoraMs() - SegundosEncargo * 1000}, ok)
          .toLongLong();
  if (!*ok || libres > 0) return *ok;
  // Claims of this host whose process ended are free too.
  bd::Consulta c = conexion.Seleccionar(
      QStringLiteral("select Puesto from TextosPendientes where Puesto is not null"));
  for (; c.Valida() && !c.Fin(); c.Siguiente())
    if (PuestoMuerto(c.Valor(0).toString())) return true;
  *ok = c.Valida();
  return false;
}

}  // namespace

std::optional<EncargoTexto> TomarEncargo(bd::Conexion& conexion, bool* error) {
  if (error) *error = false;
  bool ok = false;
  if (!HayEncargoLibre(conexion, &ok)) {
    if (!ok && error) *error = true;
    return std::nullopt;
  }
  const auto fallar = [&]() -> std::optional<EncargoTexto> {
    const bool ajeno = conexion.HayConflictoBloqueo();
    conexion.Deshacer();
    if (ajeno) {
      conexion.LimpiarErrores();
    } else if (error) {
      *error = true;
    }
    return std::nullopt;
  };
  if (!conexion.Bloquear()) return fallar();
  if (!SoltarEncargosMuertos(conexion)) return fallar();
  // A few documents given up or found gone may come first; each is settled and the next tried.
  for (int vuelta = 0; vuelta < 16; ++vuelta) {
    const qint64 ahora = AhoraMs();
    EncargoTexto e;
    bool hay = false;
    {
      bd::Consulta c = conexion.Seleccionar(
          QStringLiteral("select IdDocumento, Intentos from TextosPendientes where Puesto is "
                         "null or Tomado < ? order by Lote, IdDocumento limit 1 "
                         "for update skip locked"),
          {ahora - SegundosEncargo * 1000});
      if (!c.Valida()) return fallar();
      if (!c.Fin()) {
        hay = true;
        e.IdDocumento = c.Valor(0).toLongLong();
        e.Intentos = c.Valor(1).toInt();
      }
    }
    if (!hay) {
      if (!conexion.Confirmar()) return fallar();
      return std::nullopt;
    }
    const QVariant base = conexion.Escalar(
        QStringLiteral("select BaseDocumento from Documentos where IdDocumento = ?"),
        {e.IdDocumento}, &ok);
    if (!ok) return fallar();
    if (!base.isValid()) {
      // Deleted by a version that keeps no text.
      if (!conexion.Ejecutar(QStringLiteral("delete from TextosPendientes where IdDocumento = ?"),
                             {e.IdDocumento}))
        return fallar();
      continue;
    }
    if (e.Intentos >= IntentosTexto) {
      // Each claim before ended without a result (the process died on it, or gave it back):
      // the queue must not stall on it.
      if (!EscribirPaginas(conexion, e.IdDocumento,
                           {TextoPagina{1, {}, {}, MotivoSinTexto::Fallido}}) ||
          !conexion.Ejecutar(QStringLiteral("delete from TextosPendientes where IdDocumento = ?"),
                             {e.IdDocumento}))
        return fallar();
      continue;
    }
    e.BaseDocumento = base.toString();
    e.Tomado = ahora;
    if (!conexion.Ejecutar(QStringLiteral("update TextosPendientes set Puesto = ?, Tomado = ?, "
                                          "Intentos = Intentos + 1 where IdDocumento = ?"),
                           {PuestoActual(), e.Tomado, e.IdDocumento}) ||
        !conexion.Confirmar())
      return fallar();
    return e;
  }
  if (!conexion.Confirmar()) return fallar();
  return std::nullopt;
}

namespace {

// Under the write lock: whether the claim is still this worker's.
bool EncargoPropio(bd::Conexion& conexion, const EncargoTexto& encargo, bool* ok) {
  bd::Consulta c = conexion.Seleccionar(
      QStringLiteral("select Puesto, Tomado from TextosPendientes where IdDocumento = ? "
                     "for update"),
      {encargo.IdDocumento});
  *ok = c.Valida();
  if (!*ok || c.Fin()) return false;
  return c.Valor(0).toString() == PuestoActual() && c.Valor(1).toLongLong() == encargo.Tomado;
}

}  // namespace

bool EscribirTextosPropios(bd::Conexion& conexion, qint64 IdDocumento,
                           const QList<TextoPagina>& paginas) {
  if (paginas.isEmpty() || !TablasTextos(conexion)) return true;
  const ModoValores modo = ModoValoresArchivo(conexion);
  for (const TextoPagina& p : paginas) {
    if (p.Pagina < 1 || p.Pagina > 1023 || p.Texto.trimmed().isEmpty()) continue;
    if (!conexion.Ejecutar(QStringLiteral("delete from TextosDocumentos where IdTexto = ?"),
                           {ClaveTexto(IdDocumento, p.Pagina)}))
      return false;
    if (!InsertarPagina(conexion, modo, IdDocumento, p.Pagina, p.Texto, p.Palabras,
                        int(MotivoSinTexto::Ninguno)))
      return false;
  }
  return true;
}

bool EntregarTexto(bd::Conexion& conexion, const EncargoTexto& encargo,
                   const QList<TextoPagina>& paginas, bool* perdido) {
  if (perdido) *perdido = false;
  if (!conexion.Bloquear()) return false;
  bool ok = false;
  if (!EncargoPropio(conexion, encargo, &ok)) {
    if (ok && perdido) *perdido = true;
    if (ok) conexion.Confirmar();
    else conexion.Deshacer();
    return false;
  }
  if (EscribirPaginas(conexion, encargo.IdDocumento, paginas) &&
      conexion.Ejecutar(QStringLiteral("delete from TextosPendientes where IdDocumento = ?"),
                        {encargo.IdDocumento}) &&
      conexion.Confirmar())
    return true;
  conexion.Deshacer();
  return false;
}

bool DevolverEncargo(bd::Conexion& conexion, const EncargoTexto& encargo) {
  if (!conexion.Bloquear()) return false;
  bool ok = false;
  // Given back, the claim does not count as a try.
  if (EncargoPropio(conexion, encargo, &ok) &&
      !conexion.Ejecutar(QStringLiteral("update TextosPendientes set Puesto = null, Tomado = "
                                        "null, Intentos = ? where IdDocumento = ?"),
                         {qMax(0, encargo.Intentos), encargo.IdDocumento}))
    ok = false;
  if (ok && conexion.Confirmar()) return true;
  conexion.Deshacer();
  return false;
}

namespace {

// The documents without text, as EncolarArchivo queues them.
QString SinTexto() {
  return QStringLiteral(
             "from Documentos d where not exists (select 1 from TextosDocumentos t where "
             "t.IdDocumento = d.IdDocumento and t.Motivo <> %1)")
      .arg(int(MotivoSinTexto::SinImagen));
}

}  // namespace

qint64 DocumentosSinTexto(bd::Conexion& conexion) {
  bool ok = false;
  const qint64 n =
      conexion.Escalar(QStringLiteral("select count(*) ") + SinTexto(), {}, &ok).toLongLong();
  return ok ? n : -1;
}

qint64 EncolarArchivo(bd::Conexion& conexion) {
  if (!conexion.Bloquear()) return -1;
  const qint64 antes = DocumentosEnCola(conexion);
  // The documents without any text row, and those whose image could not be read last time.
  const QString seleccion = QStringLiteral("select d.IdDocumento, 1, null, null, 0 ") + SinTexto();
  const bool ok =
      antes >= 0 &&
      conexion.Ejecutar(
          conexion.EsServidor()
              ? QStringLiteral("insert into TextosPendientes (IdDocumento, Lote, Puesto, Tomado, "
                               "Intentos) %1 on conflict (IdDocumento) do nothing")
                    .arg(seleccion)
              : QStringLiteral("insert or ignore into TextosPendientes (IdDocumento, Lote, "
                               "Puesto, Tomado, Intentos) %1")
                    .arg(seleccion));
  const qint64 despues = ok ? DocumentosEnCola(conexion) : -1;
  if (despues >= 0 && conexion.Confirmar()) return despues - antes;
  conexion.Deshacer();
  return -1;
}

bool RetirarArchivo(bd::Conexion& conexion) {
  return conexion.Ejecutar(
      QStringLiteral("delete from TextosPendientes where Lote = ? and Puesto is null"),
      {int(LoteTexto::Archivo)});
}

qint64 DocumentosEnCola(bd::Conexion& conexion, bool soloArchivo) {
  bool ok = false;
  const QVariant n =
      soloArchivo ? conexion.Escalar(
                        QStringLiteral("select count(*) from TextosPendientes where Lote = ?"),
                        {int(LoteTexto::Archivo)}, &ok)
                  : conexion.Escalar(QStringLiteral("select count(*) from TextosPendientes"), {},
                                     &ok);
  return ok ? n.toLongLong() : -1;
}

bool LimpiarTextosHuerfanos(bd::Conexion& conexion) {
  return conexion.Ejecutar(QStringLiteral(
             "delete from TextosDocumentos where not exists (select 1 from Documentos d where "
             "d.IdDocumento = TextosDocumentos.IdDocumento)")) &&
         conexion.Ejecutar(QStringLiteral(
             "delete from TextosPendientes where not exists (select 1 from Documentos d where "
             "d.IdDocumento = TextosPendientes.IdDocumento)"));
}

// ---------------------------------------------------------------------------------------------

QString PlegarPalabra(const QString& palabra) {
  const QString descompuesta = palabra.normalized(QString::NormalizationForm_D);
  QString plegada;
  plegada.reserve(descompuesta.size());
  for (QChar c : descompuesta)
    if (!c.isMark()) plegada += c;
  return plegada.toCaseFolded();
}

QList<PalabraTexto> PartirPalabras(const QString& texto) {
  QList<PalabraTexto> palabras;
  qsizetype inicio = -1;
  for (qsizetype i = 0; i <= texto.size();) {
    char32_t c = 0;
    qsizetype ancho = 1;
    if (i < texto.size()) {
      c = texto.at(i).unicode();
      if (texto.at(i).isHighSurrogate() && i + 1 < texto.size() &&
          texto.at(i + 1).isLowSurrogate()) {
        c = QChar::surrogateToUcs4(texto.at(i), texto.at(i + 1));
        ancho = 2;
      }
    }
    const bool letra = i < texto.size() && EsPalabra(c);
    if (letra && inicio < 0) inicio = i;
    if (!letra && inicio >= 0) {
      palabras << PalabraTexto{inicio, i - inicio};
      inicio = -1;
    }
    i += ancho;
  }
  return palabras;
}

QStringList PalabrasUnidas(const QString& texto) {
  // A hyphen (the ASCII one, a soft hyphen, or Unicode's own) ends a line, and a word starts the
  // next: the word before the hyphen and that one are one word.
  static const QRegularExpression partida(
      QStringLiteral("([\\p{L}\\p{N}\\p{M}]+)[-\\x{00AD}\\x{2010}\\x{2011}][ \\t]*\\r?\\n[ \\t]*"
                     "(\\p{L}[\\p{L}\\p{N}\\p{M}]*)"));
  QStringList unidas;
  for (auto it = partida.globalMatch(texto); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    unidas << m.captured(1) + m.captured(2);
  }
  return unidas;
}

QList<TerminoBusqueda> PalabrasBusqueda(const QString& texto) {
  QList<TerminoBusqueda> terminos;
  const QStringList piezas = texto.split(QRegularExpression(QStringLiteral("\\s+")),
                                         Qt::SkipEmptyParts);
  for (const QString& pieza : piezas) {
    TerminoBusqueda t;
    for (const PalabraTexto& p : PartirPalabras(pieza))
      t.Palabras << PlegarPalabra(pieza.mid(p.Inicio, p.Largo));
    if (t.Palabras.isEmpty()) continue;
    // "*" right after the last word of the piece: a prefix. Anywhere else it only separates.
    const PalabraTexto ultima = PartirPalabras(pieza).constLast();
    t.Prefijo = ultima.Inicio + ultima.Largo < pieza.size() &&
                pieza.at(ultima.Inicio + ultima.Largo) == QLatin1Char('*');
    terminos << t;
  }
  return terminos;
}

QString CondicionTexto(const QList<TerminoBusqueda>& terminos, bool servidor,
                       QVariantList& parametros) {
  if (terminos.isEmpty()) return {};
  QStringList partes;
  for (const TerminoBusqueda& t : terminos) {
    // The words hold letters, digits and marks alone: no quote or operator of either engine's
    // syntax can be among them.
    if (servidor) {
      // The server indexes no word longer than it keeps, and its query leaves such a word out
      // with a notice alone: the documents of the other words would be found. No text has it.
      for (const QString& palabra : t.Palabras)
        if (palabra.toUtf8().size() > LargoPalabraServidor) return QStringLiteral("1 = 0");
      QString frase = t.Palabras.join(QStringLiteral(" <-> "));
      if (t.Prefijo) frase += QStringLiteral(":*");
      partes << (t.Palabras.size() > 1 ? QLatin1Char('(') + frase + QLatin1Char(')') : frase);
    } else {
      partes << QLatin1Char('"') + t.Palabras.join(QLatin1Char(' ')) +
                    (t.Prefijo ? QStringLiteral("*\"") : QStringLiteral("\""));
    }
  }
  if (servidor) {
    parametros << partes.join(QStringLiteral(" & "));
    return QStringLiteral(
        "documentos.IdDocumento in (select IdDocumento from TextosDocumentos where Vector @@ "
        "to_tsquery('simple', unaccent(?)))");
  }
  parametros << partes.join(QLatin1Char(' '));
  return QStringLiteral(
             "documentos.IdDocumento in (select docid >> %1 from TextosBusqueda where "
             "TextosBusqueda match ?)")
      .arg(BitsPagina);
}

bool CoincideTermino(const QStringList& palabras, qsizetype desde, const TerminoBusqueda& termino) {
  const qsizetype n = termino.Palabras.size();
  if (n == 0 || desde < 0 || desde + n > palabras.size()) return false;
  for (qsizetype j = 0; j < n; ++j) {
    const QString& buscada = termino.Palabras.at(j);
    const QString& palabra = palabras.at(desde + j);
    const bool ultima = j == n - 1;
    const bool coincide =
        (ultima && termino.Prefijo) ? palabra.startsWith(buscada) : palabra == buscada;
    if (!coincide) return false;
  }
  return true;
}

QString ExtractoTexto(const QString& texto, const QList<TerminoBusqueda>& terminos,
                      int caracteres, bool* encontrada_) {
  const QList<PalabraTexto> partes = PartirPalabras(texto);
  QStringList plegadas;
  plegadas.reserve(partes.size());
  for (const PalabraTexto& p : partes) plegadas << PlegarPalabra(texto.mid(p.Inicio, p.Largo));
  qsizetype encontrada = -1;
  for (qsizetype i = 0; i < plegadas.size() && encontrada < 0; ++i)
    for (const TerminoBusqueda& t : terminos)
      if (CoincideTermino(plegadas, i, t)) {
        encontrada = i;
        break;
      }
  if (encontrada_) *encontrada_ = encontrada >= 0;
  qsizetype inicio = 0;
  if (encontrada >= 0) {
    // A few words of context before the match, starting at a word. Measured from the match,
    // not from the word before: the gaps between words are always short, and the walk would
    // go back to the text's start.
    const qsizetype coincidencia = partes.at(encontrada).Inicio;
    inicio = coincidencia;
    for (qsizetype i = encontrada - 1;
         i >= 0 && coincidencia - partes.at(i).Inicio <= caracteres / 3; --i)
      inicio = partes.at(i).Inicio;
  } else if (!partes.isEmpty()) {
    inicio = partes.first().Inicio;
  }
  QString trozo = texto.mid(inicio, caracteres + 1).simplified();
  bool cortadoFin = inicio + caracteres < texto.size();
  if (trozo.size() > caracteres) {
    trozo.truncate(caracteres);
    const qsizetype espacio = trozo.lastIndexOf(QLatin1Char(' '));
    if (espacio > caracteres / 2) trozo.truncate(espacio);
    cortadoFin = true;
  }
  if (inicio > 0 && !texto.left(inicio).trimmed().isEmpty()) trozo.prepend(QChar(0x2026));
  if (cortadoFin) trozo += QChar(0x2026);
  return trozo;
}

QList<QRect> CajasCoincidentes(const QList<PalabraPagina>& palabras,
                               const QList<TerminoBusqueda>& terminos) {
  // Each recognised word may hold several of the index's words ("l'expedient,"): the match
  // runs over those, and marks the boxes they came from.
  QStringList plegadas;
  QList<qsizetype> origen;
  for (qsizetype i = 0; i < palabras.size(); ++i) {
    const QString& texto = palabras.at(i).Texto;
    for (const PalabraTexto& p : PartirPalabras(texto)) {
      plegadas << PlegarPalabra(texto.mid(p.Inicio, p.Largo));
      origen << i;
    }
  }
  QList<bool> marcada(palabras.size(), false);
  for (qsizetype i = 0; i < plegadas.size(); ++i)
    for (const TerminoBusqueda& t : terminos)
      if (CoincideTermino(plegadas, i, t))
        for (qsizetype j = 0; j < t.Palabras.size(); ++j) marcada[origen.at(i + j)] = true;
  QList<QRect> cajas;
  for (qsizetype i = 0; i < palabras.size(); ++i)
    if (marcada.at(i)) cajas << palabras.at(i).Caja;
  return cajas;
}

bool LeerTextoPagina(bd::Conexion& conexion, qint64 IdDocumento, int pagina, QString* texto,
                     QByteArray* palabras) {
  QVariant textoGuardado;
  QByteArray palabrasGuardadas;
  {
    bd::Consulta c = conexion.Seleccionar(
        QStringLiteral("select Texto, Palabras from TextosDocumentos where IdDocumento = ? and "
                       "Pagina = ?"),
        {IdDocumento, pagina});
    if (!c.Valida() || c.Fin()) return false;
    textoGuardado = c.Valor(0);
    palabrasGuardadas = c.Valor(1).toByteArray();
  }
  const ModoValores modo = ModoValoresArchivo(conexion);
  QString abierto;
  QByteArray abiertas;
  // A text or a list of words that does not open is no page's: the page reads as without one.
  if ((texto && !AbrirTexto(conexion, modo, IdDocumento, pagina, textoGuardado, abierto)) ||
      (palabras && !AbrirValor(conexion, modo, ClaseValor::Palabras, IdDocumento, pagina,
                               palabrasGuardadas, abiertas)))
    return false;
  if (texto) *texto = SinPalabrasUnidas(abierto);
  if (palabras) *palabras = abiertas;
  return true;
}

QStringList TextosDocumento(bd::Conexion& conexion, qint64 IdDocumento) {
  QStringList textos;
  QList<QPair<int, QVariant>> filas;
  {
    bd::Consulta c = conexion.Seleccionar(
        QStringLiteral("select Pagina, Texto from TextosDocumentos where IdDocumento = ? and "
                       "Motivo = 0 order by Pagina"),
        {IdDocumento});
    for (; c.Valida() && !c.Fin(); c.Siguiente()) filas.append({c.Valor(0).toInt(), c.Valor(1)});
    if (!c.Valida()) return {};
  }
  const ModoValores modo = ModoValoresArchivo(conexion);
  for (const auto& [pagina, guardado] : filas) {
    QString texto;
    if (AbrirTexto(conexion, modo, IdDocumento, pagina, guardado, texto))
      textos << SinPalabrasUnidas(texto);
  }
  return textos;
}

// ---------------------------------------------------------------------------------------------

namespace {

std::function<void()>& AvisoTrabajo() {
  static std::function<void()> f;
  return f;
}
std::function<void(bool)>& AvisoPausa() {
  static std::function<void(bool)> f;
  return f;
}

}  // namespace

void PonerAvisosTextos(std::function<void()> trabajo, std::function<void(bool)> pausa) {
  AvisoTrabajo() = std::move(trabajo);
  AvisoPausa() = std::move(pausa);
}

void AvisarEncargos() {
  if (AvisoTrabajo()) AvisoTrabajo()();
}

PausaTextos::PausaTextos() {
  if (AvisoPausa()) AvisoPausa()(true);
}

PausaTextos::~PausaTextos() {
  if (AvisoPausa()) AvisoPausa()(false);
}

int NucleosPorDefecto() { return qMax(1, QThread::idealThreadCount() - 1); }

int NucleosReconocimiento() {
  bool ok = false;
  const int n = LeerClaveReg(ClaveNucleosTexto).trimmed().toInt(&ok);
  return ok && n >= 1 ? qMin(n, qMax(1, QThread::idealThreadCount())) : NucleosPorDefecto();
}

bool CopiarTextos(bd::Conexion& origen, bd::Conexion& destino, qint64* filas) {
  if (filas) *filas = 0;
  if (!destino.Ejecutar(QStringLiteral("delete from pargenerales where idpar = ?"),
                        {qlonglong(ParametroVersionEsquema)}) ||
      !destino.Ejecutar(QStringLiteral("insert into pargenerales(idpar,descripcion,valor,"
                                       "editable,mostrable) values (?,'Version BDD',?,0,0)"),
                        {qlonglong(ParametroVersionEsquema), QString::number(VersionEsquemaTextos)}))
    return false;
  if (!TablasTextos(origen)) {
    origen.LimpiarErrores();
    return true;
  }
  // Each side as its archive keeps its values: opened from the origin, sealed for the
  // destination. A value that does not open stops the copy: it is no page to carry on.
  const ModoValores modoOrigen = ModoValoresArchivo(origen);
  const ModoValores modoDestino = ModoValoresArchivo(destino);
  {
    bd::Consulta c = origen.Seleccionar(QStringLiteral(
        "select IdDocumento, Pagina, Texto, Palabras, Motivo from TextosDocumentos"));
    if (!c.Valida()) return false;
    for (; !c.Fin(); c.Siguiente()) {
      const qint64 documento = c.Valor(0).toLongLong();
      const int pagina = c.Valor(1).toInt();
      QString texto;
      QByteArray palabras;
      if (!AbrirTexto(origen, modoOrigen, documento, pagina, c.Valor(2), texto) ||
          !AbrirValor(origen, modoOrigen, ClaseValor::Palabras, documento, pagina,
                      c.Valor(3).toByteArray(), palabras))
        return false;
      texto = SinPalabrasUnidas(texto);
      if (!InsertarPagina(destino, modoDestino, documento, pagina, texto, palabras,
                          c.Valor(4).toInt()))
        return false;
      if (filas) ++*filas;
    }
    if (!c.Valida()) return false;
  }
  bd::Consulta c = origen.Seleccionar(
      QStringLiteral("select IdDocumento, Lote from TextosPendientes"));
  if (!c.Valida()) return false;
  for (; !c.Fin(); c.Siguiente())
    if (!PonerEnCola(destino, c.Valor(0).toLongLong(), LoteTexto(c.Valor(1).toInt())))
      return false;
  return c.Valida();
}

namespace {

// A batch of the sealing again: one short transaction of the main database at a time.
constexpr int FilasLoteResellado = 200;

}  // namespace

bool ResellarTextosServidor(bd::Conexion& principal, const bd::cifrado::Llave& nueva,
                            const AvisoResellado& aviso, bool claroAdmitido, qint64* danados) {
  if (danados) *danados = 0;
  principal.LimpiarErrores();
  if (!principal.EsServidor() || nueva.Antigua() || !nueva.Valida()) {
    principal.AnadirError(ErrorSinLlaveArchivo, Traduccion.SustMen(314, 2));
    return false;
  }
  // Values a run cut short already sealed under it open too.
  bd::cifrado::AnadirLlaveConocida(nueva);
  if (!TablasTextos(principal)) return principal.Errores().isEmpty();
  bool ok = false;
  const qint64 total =
      principal.Escalar(QStringLiteral("select count(*) from TextosDocumentos"), {}, &ok)
          .toLongLong();
  if (!ok) return false;
  const ModoValores lectura = claroAdmitido ? ModoValores::Claro : ModoValores::Sellado;
  if (aviso && !aviso(0, total)) return false;
  // By key, a batch after the last one done: rows written meanwhile by a save (already under
  // the current key, which the change of key makes the new one) are simply passed over.
  qint64 ultima = std::numeric_limits<qint64>::min(), hechos = 0;
  for (;;) {
    if (!principal.IniciarTransaccion()) return false;
    struct Fila {
      qint64 IdTexto, IdDocumento;
      int Pagina;
      QVariant Texto;
      QByteArray Palabras;
    };
    QList<Fila> lote;
    {
      bd::Consulta c = principal.Seleccionar(
          QStringLiteral("select IdTexto, IdDocumento, Pagina, Texto, Palabras from "
                         "TextosDocumentos where IdTexto > ? order by IdTexto limit %1 for update")
              .arg(FilasLoteResellado),
          {ultima});
      for (; c.Valida() && !c.Fin(); c.Siguiente())
        lote.append({c.Valor(0).toLongLong(), c.Valor(1).toLongLong(), c.Valor(2).toInt(),
                     c.Valor(3), c.Valor(4).toByteArray()});
      ok = c.Valida();
    }
    for (qsizetype i = 0; ok && i < lote.size(); ++i) {
      const Fila& f = lote.at(i);
      // Done already (a run stopped before, or a save since): under the new key.
      if (ValorBajoLlave(ClaseValor::Texto, f.IdDocumento, f.Pagina, f.Texto, nueva) &&
          ValorBajoLlave(ClaseValor::Palabras, f.IdDocumento, f.Pagina, f.Palabras, nueva))
        continue;
      QString texto;
      QByteArray palabras;
      const bool abierto =
          AbrirTexto(principal, lectura, f.IdDocumento, f.Pagina, f.Texto, texto) &&
          AbrirValor(principal, lectura, ClaseValor::Palabras, f.IdDocumento, f.Pagina,
                     f.Palabras, palabras);
      if (!abierto) {
        principal.LimpiarErrores();
        if (danados) ++*danados;
        continue;
      }
      const QVariant textoNuevo =
          SellarTexto(principal, ModoValores::Sellado, f.IdDocumento, f.Pagina, texto, nueva);
      QByteArray palabrasNuevas;
      ok = textoNuevo.isValid() &&
           SellarValor(principal, ModoValores::Sellado, ClaseValor::Palabras, f.IdDocumento,
                       f.Pagina, palabras, palabrasNuevas, nueva) &&
           principal.Ejecutar(QStringLiteral("update TextosDocumentos set Texto = ?, Palabras = ? "
                                             "where IdTexto = ?"),
                              {textoNuevo, palabrasNuevas, f.IdTexto});
    }
    if (ok) ok = principal.Confirmar();
    if (!ok) {
      const QList<bd::ErrorMotor> errores = principal.Errores();
      principal.Deshacer();
      principal.LimpiarErrores();
      for (const bd::ErrorMotor& e : errores) principal.AnadirError(e.Numero, e.Descripcion);
      return false;
    }
    if (lote.isEmpty()) return true;
    ultima = lote.constLast().IdTexto;
    hechos += lote.size();
    if (aviso && !aviso(qMin(hechos, total), total)) return false;
  }
}
