#include "maintenance/ComprobacionArchivo.h"
#include "maintenance/Restauracion.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <functional>
#include <limits>
#include <map>
#include <set>

#include "base/Estado.h"
#include "data/Contadores.h"
#include "data/Conversiones.h"
#include "data/TextosDocumentos.h"
#include "data/ValoresSellados.h"
#include "platform/db/Conexion.h"
#include "platform/db/Integridad.h"
#include "transfer/Traspaso.h"
#include "volumes/VolumenesImagen.h"

namespace {

QString M(int n) { return Traduccion.SustMen(308, qint16(n)); }

QString Nativa(const QString& ruta) {
  return bd::EsRutaServidor(ruta) ? ruta.mid(bd::RutaServidor(QString()).size())
                                  : QDir::toNativeSeparators(ruta);
}

// What a document's BaseDocumento says, reduced to what the check needs of it.
constexpr int SinImagen = -1;   // empty: no image stored
constexpr int EnTraspaso = -2;  // "$$$" + a CD-ROM file
constexpr int NoVolumen = -3;   // a name that is no volume's

struct Documento {
  int Volumen = SinImagen;
  bool Resuelto = false;
};

// The tables of the main database, read through on a server.
const QStringList TablasPrincipales{QStringLiteral("Contadores"), QStringLiteral("Categorias"),
                                    QStringLiteral("Documentos"), QStringLiteral("ParGenerales")};

// The counters the check can compare, with the key column of their table.
const QList<std::pair<QString, QString>> ClavesContadas{
    {QStringLiteral("Documentos"), QStringLiteral("IdDocumento")},
    {QStringLiteral("Categorias"), QStringLiteral("IdCategoria")}};

class Comprobacion {
 public:
  Comprobacion(bd::Conexion& principal, const QString& carpeta, const AvisoComprobacion& aviso)
      : m_principal(principal), m_carpeta(carpeta), m_aviso(aviso) {}

  InformeComprobacion Ejecutar() {
    m_r.Servidor = m_principal.EsServidor();
    if (!Avisar(0, NombreDe(m_principal.Ruta()))) return Parar();
    if (!ComprobarPrincipal()) return Terminar();
    if (!LeerDocumentos()) return Terminar();
    if (!ComprobarContadores()) return Terminar();
    if (!BuscarVolumenes()) return Terminar();
    int hechos = 0;
    for (const int k : m_volumenes) {
      m_base = 5 + 95 * hechos++ / int(m_volumenes.size());
      m_tramo = 95 / int(m_volumenes.size());
      if (!ComprobarVolumen(k)) return m_r.Parada ? m_r : Terminar();
    }
    ResolverDocumentos();
    m_r.Completa = true;
    Avisar(100, QString());
    return m_r;
  }

 private:
  InformeComprobacion Parar() {
    m_r.Parada = true;
    return m_r;
  }
  InformeComprobacion Terminar() { return m_r; }

  bool Avisar(int porcentaje, const QString& detalle) {
    if (!m_aviso) return true;
    if (m_aviso(porcentaje, detalle)) return true;
    m_r.Parada = true;
    return false;
  }

  static QString NombreDe(const QString& ruta) {
    return bd::EsRutaServidor(ruta) ? ruta.mid(bd::RutaServidor(QString()).size())
                                    : QFileInfo(ruta).fileName();
  }

  // The engine's check of a file, or on a server every row of the tables read through. False
  // only when stopped; a file that fails is recorded and the check goes on.
  bool ComprobarFichero(bd::Conexion& c, FicheroComprobado& f, const QStringList& tablas,
                        bool imagenes) {
    const QString detalle = M(27).arg(f.Nombre);
    bool parado = false;
    const auto seguir = [&] {
      if (!Avisar(m_base, detalle)) parado = true;
      return !parado;
    };
    if (c.EsServidor()) {
      // An archive that seals its values: each is read here and opened, which reads it whole
      // as well.
      const ModoValores modo = ModoValoresArchivo(c);
      if (modo != ModoValores::Claro)
        return imagenes ? ComprobarImagenesSelladas(c, modo, f, seguir)
                        : ComprobarTablas(c, f, tablas, seguir) &&
                              ComprobarTextosSellados(c, modo, f, seguir);
      for (const QString& t : tablas) {
        if (!seguir()) return false;
        bool ok = false;
        // Every value is read whole: a page the server cannot serve fails the statement.
        c.Escalar(imagenes ? QStringLiteral("select count(*) from %1 where md5(datos) is null "
                                            "and datos is not null")
                                 .arg(t)
                           : QStringLiteral("select count(*) from %1").arg(t),
                  {}, &ok);
        if (!ok) {
          f.Resultado = FicheroComprobado::Danado;
          f.Detalle = c.TextoErrores();
          return true;
        }
      }
      return true;
    }
    QStringList fallos;
    if (!bd::ComprobarIntegridad(c, fallos, seguir)) {
      if (parado) return false;
      f.Resultado = FicheroComprobado::Ilegible;
      f.Detalle = c.TextoErrores();
      return true;
    }
    if (!fallos.isEmpty()) {
      f.Resultado = FicheroComprobado::Danado;
      f.Detalle = fallos.mid(0, 5).join(QStringLiteral("; "));
    }
    return true;
  }

  // Every row of the tables read through on a server. False only when stopped.
  bool ComprobarTablas(bd::Conexion& c, FicheroComprobado& f, const QStringList& tablas,
                       const std::function<bool()>& seguir) {
    for (const QString& t : tablas) {
      if (!seguir()) return false;
      bool ok = false;
      c.Escalar(QStringLiteral("select count(*) from %1").arg(t), {}, &ok);
      if (!ok) {
        f.Resultado = FicheroComprobado::Danado;
        f.Detalle = c.TextoErrores();
        return true;
      }
    }
    return true;
  }

  // What did not open, for the report: how many, and the first few named.
  static void AnotarSellados(FicheroComprobado& f, qint64 fallidos, const QStringList& nombres) {
    if (fallidos == 0 || f.Resultado != FicheroComprobado::Correcto) return;
    f.Resultado = FicheroComprobado::Danado;
    f.Detalle = Traduccion.SustMen(314, 9).arg(fallidos).arg(nombres.join(QStringLiteral("; ")));
  }

  // Each image of a volume on a server read and opened as its page's: a value moved to
  // another row, altered, of a key not known or left in the clear is reported. The keys are
  // read first and the values one at a time, so a volume never has to fit in memory.
  bool ComprobarImagenesSelladas(bd::Conexion& c, ModoValores modo, FicheroComprobado& f,
                                 const std::function<bool()>& seguir) {
    QList<QPair<qint64, qint64>> claves;
    {
      bd::Consulta filas = c.Seleccionar(QStringLiteral(
          "select iddocumento, idimagen from imgpedidos order by iddocumento, idimagen"));
      for (; filas.Valida() && !filas.Fin(); filas.Siguiente())
        claves.append({filas.Valor(0).toLongLong(), filas.Valor(1).toLongLong()});
      if (!filas.Valida()) {
        f.Resultado = FicheroComprobado::Danado;
        f.Detalle = c.TextoErrores();
        return true;
      }
    }
    qint64 fallidos = 0;
    QStringList nombres;
    for (qsizetype i = 0; i < claves.size(); ++i) {
      if (i % 50 == 0 && !seguir()) return false;
      const auto [documento, pagina] = claves.at(i);
      QByteArray guardado, claro;
      bool hay = false;
      if (!c.LeerValorBinario(QStringLiteral("select datos from imgpedidos where iddocumento=? "
                                             "and idimagen=?"),
                              {documento, pagina}, guardado, &hay)) {
        f.Resultado = FicheroComprobado::Danado;
        f.Detalle = c.TextoErrores();
        return true;
      }
      if (!hay || AbrirValor(c, modo, ClaseValor::Imagen, documento, pagina, guardado, claro))
        continue;
      c.LimpiarErrores();
      if (++fallidos <= 5) nombres << Traduccion.SustMen(314, 11).arg(documento).arg(pagina);
    }
    AnotarSellados(f, fallidos, nombres);
    return true;
  }

  // The same for the pages' texts and words in the main database, a batch of rows at a time.
  bool ComprobarTextosSellados(bd::Conexion& c, ModoValores modo, FicheroComprobado& f,
                               const std::function<bool()>& seguir) {
    if (!TablasTextos(c)) {
      c.LimpiarErrores();
      return true;
    }
    qint64 ultima = std::numeric_limits<qint64>::min(), fallidos = 0;
    QStringList nombres;
    for (;;) {
      if (!seguir()) return false;
      bd::Consulta filas = c.Seleccionar(
          QStringLiteral("select IdTexto, IdDocumento, Pagina, Texto, Palabras from "
                         "TextosDocumentos where IdTexto > ? order by IdTexto limit 500"),
          {ultima});
      int leidas = 0;
      for (; filas.Valida() && !filas.Fin(); filas.Siguiente(), ++leidas) {
        ultima = filas.Valor(0).toLongLong();
        const qint64 documento = filas.Valor(1).toLongLong();
        const qint64 pagina = filas.Valor(2).toLongLong();
        QString texto;
        QByteArray palabras;
        if (AbrirTexto(c, modo, documento, pagina, filas.Valor(3), texto) &&
            AbrirValor(c, modo, ClaseValor::Palabras, documento, pagina,
                       filas.Valor(4).toByteArray(), palabras))
          continue;
        c.LimpiarErrores();
        if (++fallidos <= 5) nombres << Traduccion.SustMen(314, 12).arg(documento).arg(pagina);
      }
      if (!filas.Valida()) {
        f.Resultado = FicheroComprobado::Danado;
        f.Detalle = c.TextoErrores();
        return true;
      }
      if (leidas == 0) break;
    }
    AnotarSellados(f, fallidos, nombres);
    return true;
  }

  bool ComprobarPrincipal() {
    FicheroComprobado f;
    f.Ruta = m_principal.Ruta();
    f.Nombre = NombreDe(f.Ruta);
    m_base = 0;
    if (!ComprobarFichero(m_principal, f, TablasPrincipales, false)) return false;
    m_r.Ficheros.append(f);
    return true;
  }

  bool LeerDocumentos() {
    bd::Consulta filas =
        m_principal.Seleccionar(QStringLiteral("select IdDocumento, BaseDocumento from Documentos"));
    std::map<QString, qint64> traspasos;
    std::map<QString, QString> grafias;
    for (; filas.Valida() && !filas.Fin(); filas.Siguiente()) {
      Documento d;
      const QString base = filas.Valor(1).toString().trimmed();
      if (base.startsWith(MarcaCDROM)) {
        d.Volumen = EnTraspaso;
        const QString fichero = base.mid(MarcaCDROM.size());
        const QString clave = fichero.toLower();
        ++traspasos[clave];
        grafias.emplace(clave, fichero);
      } else if (!base.isEmpty()) {
        d.Volumen = NumeroDeVolumen(base);
        if (d.Volumen < 0) d.Volumen = NoVolumen;
      }
      const qint64 id = filas.Valor(0).toLongLong();
      m_documentos.insert(id, d);
      if (d.Volumen >= 0) m_referidos.insert(d.Volumen);
      if (d.Volumen == NoVolumen)
        m_r.SinImagen.append({id, base, DocumentoSinImagen::NoEsVolumen});
      if (m_documentos.size() % 20000 == 0 && !Avisar(2, QString())) return false;
    }
    if (!filas.Valida()) {
      m_r.Fallo = M(35).arg(m_principal.TextoErrores());
      return false;
    }
    m_r.Documentos = m_documentos.size();
    for (const auto& [clave, n] : traspasos) m_r.Traspasos.append({grafias.at(clave), n});
    return true;
  }

  bool ComprobarContadores() {
    bool ok = false;
    for (const auto& [tabla, clave] : ClavesContadas) {
      const QVariant contador = m_principal.Escalar(
          QStringLiteral("select Contador from Contadores where NomTabla=?"), {tabla}, &ok);
      if (!ok) {
        m_r.Fallo = M(35).arg(m_principal.TextoErrores());
        return false;
      }
      // No counter yet: the first save asks for its first number.
      if (!contador.isValid() || contador.isNull()) continue;
      const QVariant maximo =
          m_principal.Escalar(QStringLiteral("select max(%1) from %2").arg(clave, tabla), {}, &ok);
      if (!ok) {
        m_r.Fallo = M(35).arg(m_principal.TextoErrores());
        return false;
      }
      // The counter holds the next number it hands out: at or below a code in use, the next
      // save would be refused, or worse, take an existing code.
      if (maximo.isValid() && !maximo.isNull() && contador.toLongLong() <= maximo.toLongLong())
        m_r.Contadores.append({tabla, contador.toLongLong(), maximo.toLongLong()});
    }
    return true;
  }

  bool BuscarVolumenes() {
    m_volumenes = m_referidos;
    bool ok = false;
    const QString actual = m_principal
                               .Escalar(QStringLiteral("select valor from pargenerales where "
                                                       "idpar=1001"),
                                        {}, &ok)
                               .toString();
    if (!ok) {
      m_r.Fallo = M(35).arg(m_principal.TextoErrores());
      return false;
    }
    // Before the series is begun there is no volume to find.
    const QString iniciada = m_principal
                                 .Escalar(QStringLiteral("select valor from pargenerales where "
                                                         "idpar=1000"))
                                 .toString();
    if (iniciada == QLatin1String("1") && EsNumero(actual)) {
      m_actual = int(ValorNumero(actual));
      m_volumenes.insert(m_actual);
    }
    if (!bd::EsRutaServidor(m_carpeta)) {
      const QStringList nombres =
          QDir(m_carpeta).entryList({QStringLiteral("*.mdb")}, QDir::Files | QDir::Hidden);
      for (const QString& n : nombres)
        if (const int k = NumeroDeVolumen(n); k >= 0) m_volumenes.insert(k);
    } else {
      // On a server the volumes below the current one are tables that may still be there.
      for (int k = 0; k <= m_actual && k <= VolumenMaximo; ++k) {
        bd::Conexion c;
        if (c.Abrir(LocalizarVolumen(m_carpeta + NombreVolumen(k))) == bd::Apertura::Abierta)
          m_volumenes.insert(k);
      }
    }
    return true;
  }

  bool ComprobarVolumen(int k) {
    FicheroComprobado f;
    f.Nombre = NombreVolumen(k);
    f.Ruta = LocalizarVolumen(m_carpeta + f.Nombre);
    if (!Avisar(m_base, M(27).arg(f.Nombre))) return false;
    bd::Conexion c;
    const bd::Apertura a = c.Abrir(f.Ruta);
    if (a == bd::Apertura::NoExiste) {
      f.Resultado = FicheroComprobado::NoExiste;
      m_r.Ficheros.append(f);
      return true;
    }
    if (a != bd::Apertura::Abierta) {
      f.Resultado = Sobrante(k) && !c.EsServidor() ? FicheroComprobado::Sobrante
                                                    : FicheroComprobado::Ilegible;
      f.Detalle = a == bd::Apertura::NoEsBaseDatos ? M(36) : c.TextoErrores();
      m_r.Ficheros.append(f);
      return true;
    }
    if (!ComprobarFichero(c, f, {QStringLiteral("imgpedidos")}, true)) return false;
    // The rows are read even from a damaged file: what can be read tells which documents are
    // still whole.
    // An image's size is its own, also where the server keeps it sealed.
    bd::Consulta filas = c.Seleccionar(
        c.EsServidor()
            ? QStringLiteral("select iddocumento, idimagen, length(datos) - case when "
                             "substring(datos from 1 for 4) = 'KVS1'::bytea then %1 else 0 end "
                             "from imgpedidos")
                  .arg(SobrecargaSellado)
            : QStringLiteral("select iddocumento, idimagen, length(datos) from imgpedidos"));
    qint64 leidas = 0;
    for (; filas.Valida() && !filas.Fin(); filas.Siguiente()) {
      const qint64 id = filas.Valor(0).toLongLong();
      const qint64 imagen = filas.Valor(1).toLongLong();
      auto d = m_documentos.find(id);
      if (d != m_documentos.end() && d->Volumen == k) {
        if (imagen == 1) d->Resuelto = true;
      } else {
        const qint64 bytes = filas.Valor(2).toLongLong();
        m_r.Huerfanas.append({f.Nombre, id, imagen, bytes});
        m_r.BytesHuerfanos += bytes;
      }
      if (++leidas % 5000 == 0 && !Avisar(m_base + m_tramo / 2, M(27).arg(f.Nombre))) return false;
    }
    if (!filas.Valida() && f.Resultado == FicheroComprobado::Correcto) {
      f.Resultado = FicheroComprobado::Ilegible;
      f.Detalle = c.TextoErrores();
      if (!c.EsServidor() && Sobrante(k)) f.Resultado = FicheroComprobado::Sobrante;
    }
    if (f.Resultado == FicheroComprobado::Correcto || filas.Valida()) m_legibles.insert(k);
    m_r.Ficheros.append(f);
    return true;
  }

  // A volume above the current number that no document names is what a roll-over left when it
  // was cut between making the file and making its table (an empty file, a first page half
  // written): the current-volume number moves on only once the table exists, so nothing was
  // ever stored there, and the next roll-over makes the file anew.
  bool Sobrante(int k) const { return k > m_actual && !m_referidos.count(k); }

  void ResolverDocumentos() {
    for (auto d = m_documentos.cbegin(); d != m_documentos.cend(); ++d) {
      if (d->Volumen < 0) continue;
      if (d->Resuelto) {
        ++m_r.ConImagen;
        continue;
      }
      m_r.SinImagen.append({d.key(), NombreVolumen(d->Volumen),
                            m_legibles.count(d->Volumen) ? DocumentoSinImagen::SinFila
                                                         : DocumentoSinImagen::VolumenPerdido});
    }
    std::sort(m_r.SinImagen.begin(), m_r.SinImagen.end(),
              [](const auto& a, const auto& b) { return a.IdDocumento < b.IdDocumento; });
    // A missing volume that nothing needs is no fault: a series begun anew leaves numbers
    // behind. Only the ones a document or the current-volume parameter names are listed.
    m_r.Ficheros.removeIf([this](const FicheroComprobado& f) {
      const int k = NumeroDeVolumen(f.Nombre);
      return f.Resultado == FicheroComprobado::NoExiste && k != m_actual && !m_referidos.count(k);
    });
  }

  bd::Conexion& m_principal;
  QString m_carpeta;
  const AvisoComprobacion& m_aviso;
  InformeComprobacion m_r;
  QHash<qint64, Documento> m_documentos;
  std::set<int> m_referidos, m_volumenes, m_legibles;
  int m_actual = -1;
  int m_base = 0, m_tramo = 0;
};

}  // namespace

int InformeComprobacion::Fallos() const {
  int n = 0;
  for (const FicheroComprobado& f : Ficheros)
    if (f.Resultado != FicheroComprobado::Correcto && f.Resultado != FicheroComprobado::Sobrante)
      ++n;
  n += int(SinImagen.size()) + int(Contadores.size());
  if (RestauracionInterrumpida) ++n;
  if (!Completa && !Parada) ++n;
  return n;
}

int NumeroDeVolumen(const QString& nombre) {
  static const QRegularExpression patron(QStringLiteral("^imagen(\\d{1,5})\\.mdb$"),
                                         QRegularExpression::CaseInsensitiveOption);
  const auto m = patron.match(nombre.trimmed());
  if (!m.hasMatch()) return -1;
  const int k = m.captured(1).toInt();
  // Only the spelling the program writes: "Imagen007.mdb" is some other file.
  if (NombreVolumen(k).compare(nombre.trimmed(), Qt::CaseInsensitive) != 0 || k > VolumenMaximo)
    return -1;
  return k;
}

InformeComprobacion ComprobarArchivo(bd::Conexion& principal, const QString& carpetaVolumenes,
                                     const AvisoComprobacion& aviso) {
  InformeComprobacion r = Comprobacion(principal, carpetaVolumenes, aviso).Ejecutar();
  if (!principal.EsServidor())
    r.RestauracionInterrumpida = HayRestauracionInterrumpida(principal.Ruta(), &r.CopiaInterrumpida);
  return r;
}

QString TextoTamano(qint64 bytes) {
  if (bytes < 1000 * 1000) return M(38).arg(bytes);
  return M(39).arg(QLocale().toString(double(bytes) / 1e6, 'f', 1));
}

QString TextoInforme(const InformeComprobacion& r) {
  QStringList l;
  l.append(M(10).arg(QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat)));
  l.append(QString());
  for (const FicheroComprobado& f : r.Ficheros) {
    switch (f.Resultado) {
      case FicheroComprobado::Correcto: l.append(M(11).arg(Nativa(f.Ruta))); break;
      case FicheroComprobado::Danado: l.append(M(12).arg(Nativa(f.Ruta), f.Detalle)); break;
      case FicheroComprobado::NoExiste: l.append(M(13).arg(Nativa(f.Ruta))); break;
      case FicheroComprobado::Ilegible: l.append(M(14).arg(Nativa(f.Ruta), f.Detalle)); break;
      case FicheroComprobado::Sobrante: l.append(M(41).arg(Nativa(f.Ruta))); break;
    }
  }
  if (r.Servidor) l.append(M(26));
  if (r.RestauracionInterrumpida)
    l.append(Traduccion.SustMen(320, 22).arg(Nativa(r.CopiaInterrumpida)));
  l.append(QString());
  l.append(M(15).arg(r.Documentos).arg(r.ConImagen));
  for (const DocumentoSinImagen& d : r.SinImagen) {
    const int n = d.Causa == DocumentoSinImagen::SinFila          ? 16
                  : d.Causa == DocumentoSinImagen::VolumenPerdido ? 17
                                                                  : 18;
    l.append(M(n).arg(d.IdDocumento).arg(d.BaseDocumento));
  }
  for (const TraspasoEncontrado& t : r.Traspasos) l.append(M(19).arg(t.Fichero).arg(t.Documentos));
  for (const ContadorBajo& c : r.Contadores)
    l.append(M(22).arg(c.Tabla).arg(c.Contador).arg(c.Maximo));
  l.append(QString());
  l.append(M(20).arg(r.Huerfanas.size()).arg(TextoTamano(r.BytesHuerfanos)));
  std::map<QString, std::pair<qint64, qint64>> porVolumen;
  for (const FilaHuerfana& f : r.Huerfanas) {
    auto& [filas, bytes] = porVolumen[f.Volumen];
    ++filas;
    bytes += f.Bytes;
  }
  for (const auto& [volumen, v] : porVolumen)
    l.append(M(21).arg(volumen).arg(v.first).arg(TextoTamano(v.second)));
  l.append(QString());
  if (r.Parada) {
    l.append(M(25));
  } else if (!r.Completa) {
    l.append(r.Fallo);
    l.append(M(24).arg(r.Fallos()));
  } else if (r.Sano()) {
    l.append(M(23));
  } else {
    l.append(M(24).arg(r.Fallos()));
  }
  return l.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

ResultadoLimpieza BorrarFilasHuerfanas(bd::Conexion& principal, const QString& carpetaVolumenes,
                                       const QList<FilaHuerfana>& filas) {
  ResultadoLimpieza r;
  std::map<QString, QList<FilaHuerfana>> porVolumen;
  for (const FilaHuerfana& f : filas) porVolumen[f.Volumen].append(f);
  const auto fallar = [&r](const bd::Conexion& c, const QString& ruta) {
    r.Fallo = M(37).arg(Nativa(ruta), c.TextoErrores());
    return r;
  };
  for (const auto& [nombre, lista] : porVolumen) {
    const int k = NumeroDeVolumen(nombre);
    if (k < 0) continue;
    const QString ruta = LocalizarVolumen(carpetaVolumenes + nombre);
    bd::Conexion volumen;
    if (volumen.Abrir(ruta) != bd::Apertura::Abierta) return fallar(volumen, ruta);
    // The main database's lock first: while it is held no save can make one of these rows a
    // document's image, so what is read under it stays true until the rows are gone.
    bool tomado = false;
    for (int intento = 0; intento < 3 && !tomado; ++intento) {
      tomado = principal.Bloquear();
      if (!tomado && HayBloqueo(principal)) Esperar(1);
      else if (!tomado) return fallar(principal, principal.Ruta());
    }
    if (!tomado) {
      r.Ocupado = true;
      return r;
    }
    QList<FilaHuerfana> borrables;
    bool ok = true;
    for (const FilaHuerfana& f : lista) {
      ok = principal.BloquearClave(QStringLiteral("Documentos"), f.IdDocumento);
      if (!ok) break;
      const QVariant base = principal.Escalar(
          QStringLiteral("select BaseDocumento from Documentos where IdDocumento=?"),
          {f.IdDocumento}, &ok);
      if (!ok) break;
      const bool suya = base.isValid() && !base.isNull() &&
                        NumeroDeVolumen(base.toString()) == k;
      if (!suya) borrables.append(f);
    }
    if (!ok) {
      const bool ocupado = principal.HayConflictoBloqueo();
      ResultadoLimpieza fallo = r;
      if (!ocupado) fallo = fallar(principal, principal.Ruta());
      principal.Deshacer();
      fallo.Ocupado = ocupado;
      return fallo;
    }
    ok = volumen.IniciarTransaccion();
    for (int i = 0; ok && i < borrables.size(); ++i)
      ok = volumen.Ejecutar(
          QStringLiteral("delete from imgpedidos where iddocumento=? and idimagen=?"),
          {borrables.at(i).IdDocumento, borrables.at(i).IdImagen});
    if (ok) ok = volumen.Confirmar();
    if (!ok) {
      ResultadoLimpieza fallo = fallar(volumen, ruta);
      volumen.Deshacer();
      principal.Deshacer();
      return fallo;
    }
    principal.Deshacer();
    for (const FilaHuerfana& f : borrables) {
      ++r.Filas;
      r.Bytes += f.Bytes;
    }
  }
  return r;
}
