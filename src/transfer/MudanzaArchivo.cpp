#include "transfer/MudanzaArchivo.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <map>

#include "base/Carpetas.h"
#include "base/Errores.h"
#include "base/Estado.h"
#include "base/Registro.h"
#include "data/Contadores.h"
#include "data/Conversiones.h"
#include "data/EsquemaBDD.h"
#include "platform/FicherosPrivados.h"
#include "platform/db/Conexion.h"
#include "platform/db/ConexionesGuardadas.h"
#include "platform/db/UriServidor.h"
#include "data/TextosDocumentos.h"
#include "data/ValoresSellados.h"
#include "volumes/VolumenesImagen.h"

namespace {

// The main database's tables in the order their rows are copied.
const QStringList TablasPrincipales{QStringLiteral("contadores"), QStringLiteral("categorias"),
                                    QStringLiteral("documentos"), QStringLiteral("pargenerales")};

QString Nativa(const QString& ruta) { return QDir::toNativeSeparators(ruta); }

QString TextoEngine(const bd::Conexion& c) {
  return c.Errores().isEmpty() ? QString() : c.Errores().first().Descripcion;
}

QString TextoErrorEjecucion() {
  const ErrorEjecucion& e = ErrorEjecucionActual();
  const MensajeError& m = MensajeErrorActual();
  if (m.Clase != ClaseMensaje::Ninguno && !m.Texto.isEmpty()) return m.Texto;
  return e.Descripcion.isEmpty() ? TextoErrores() : e.Descripcion;
}

// The server side of the move is reached through the process's server setting; it is set for
// the move and given back afterwards.
class ServidorDeLaMudanza {
 public:
  explicit ServidorDeLaMudanza(const QString& uri) : m_anterior(bd::Servidor()) {
    bd::SoltarConexiones();
    bd::PonerServidor(uri);
  }
  ~ServidorDeLaMudanza() {
    bd::SoltarConexiones();
    bd::PonerServidor(m_anterior);
  }
  ServidorDeLaMudanza(const ServidorDeLaMudanza&) = delete;
  ServidorDeLaMudanza& operator=(const ServidorDeLaMudanza&) = delete;

 private:
  QString m_anterior;
};

struct Volumen {
  int Numero = 0;
  bool Referido = false;  // a document names it
  bool Existe = false;
  QHash<qlonglong, QByteArray> Huellas;  // (iddocumento, idimagen) key -> SHA-256 of the image
  QSet<qlonglong> ConPrimera;            // documents whose image 1 is there
};

qlonglong Clave(qlonglong documento, qlonglong imagen) { return (documento << 16) | imagen; }

// An image row's value in the clear (opened where the archive seals it); *hay false for a
// NULL. A value that does not open fails, with the damaged page in the connection's list.
bool LeerImagenFila(bd::Conexion& c, ModoValores modo, qlonglong documento, qlonglong imagen,
                    QByteArray& datos, bool& hay) {
  if (modo == ModoValores::Claro && !c.EsServidor())
    return c.LeerValorBinario(QStringLiteral("select datos from imgpedidos where iddocumento=? "
                                             "and idimagen=? and datos is not null"),
                              {documento, imagen}, datos, &hay);
  QByteArray guardado;
  return c.LeerValorBinario(QStringLiteral("select datos from imgpedidos where iddocumento=? and "
                                           "idimagen=? and datos is not null"),
                            {documento, imagen}, guardado, &hay) &&
         (!hay || AbrirValor(c, modo, ClaseValor::Imagen, documento, imagen, guardado, datos));
}

// A NULL's mark is empty; any value's, even empty bytes', is its SHA-256.
QByteArray Huella(bool hay, const QByteArray& datos) {
  return hay ? QCryptographicHash::hash(datos, QCryptographicHash::Sha256) : QByteArray();
}

class Mudanza {
 public:
  Mudanza(const UbicacionArchivo& origen, const UbicacionArchivo& destino,
          const AvisoMudanza& avisar)
      : m_origen(origen), m_destino(destino), m_avisar(avisar) {}

  ResultadoMudanza Hacer() {
    if (m_origen.Servidor.isEmpty() == m_destino.Servidor.isEmpty()) {
      m_r.Informe = TextoIdioma(
          QStringLiteral("Un arxiu es mou d'uns fitxers a un servidor o d'un servidor a fitxers."),
          QStringLiteral("Un archivo se mueve de ficheros a un servidor o de un servidor a "
                         "ficheros."));
      return m_r;
    }
    if (bd::UriLlevaClave(m_origen.Servidor) || bd::UriLlevaClave(m_destino.Servidor)) {
      m_r.Informe = Traduccion.SustMen(314, 4);
      return m_r;
    }
    ServidorDeLaMudanza servidor(m_origen.Servidor.isEmpty() ? m_destino.Servidor
                                                             : m_origen.Servidor);
    LimpiarErrorEjecucion();
    if (!ComprobarOrigen() || !ComprobarDestino()) return m_r;
    const bool ok = CopiarPrincipal() && CopiarVolumenes() && Verificar();
    m_origenPrincipal.Cerrar();
    if (!ok) {
      Avisar(FaseMudanza::Deshaciendo, -1, QString());
      Deshacer();
      return m_r;
    }
    m_r.Hecha = true;
    return m_r;
  }

 private:
  bool Avisar(FaseMudanza fase, int porcentaje, const QString& detalle) {
    if (m_r.Parada) return false;
    if (m_avisar && !m_avisar(fase, porcentaje, detalle)) {
      m_r.Parada = true;
      m_r.Informe = TextoIdioma(QStringLiteral("S'ha aturat el trasllat; el destí ha quedat com "
                                               "era."),
                                QStringLiteral("Se ha detenido el traslado; el destino ha quedado "
                                               "como estaba."));
      return false;
    }
    return true;
  }

  bool Fallar(const QString& texto) {
    if (m_r.Informe.isEmpty()) m_r.Informe = texto;
    return false;
  }

  bool FallarApertura(const QString& ruta, bd::Apertura a, const bd::Conexion& c) {
    PonerErrorFichero(c.Errores(), a, ruta);
    return Fallar(TextoErrorEjecucion());
  }

  // Every database of the source opens and is sound, and every volume a document names is
  // among them: checked before anything is written.
  bool ComprobarOrigen() {
    if (!Avisar(FaseMudanza::Comprobando, -1, m_origen.Describir())) return false;
    const QString ruta = m_origen.RutaPrincipal();
    const bd::Apertura a = m_origenPrincipal.Abrir(ruta);
    if (a != bd::Apertura::Abierta) return FallarApertura(ruta, a, m_origenPrincipal);
    if (!Sana(m_origenPrincipal, ruta)) return false;
    // The copy keeps the archive's key: the files' own key, when this process holds none yet,
    // is the one the server's copy records and seals its values under.
    const bd::cifrado::Llave llaveOrigen = m_origenPrincipal.LlaveFichero();
    if (!bd::cifrado::HayLlaveActual() && llaveOrigen.Valida() && !llaveOrigen.Antigua())
      bd::cifrado::PonerLlaveActual(llaveOrigen);

    bool ok = false;
    const QVariant ultimo = m_origenPrincipal.Escalar(
        QStringLiteral("select valor from pargenerales where idpar=1001"), {}, &ok);
    if (!ok || !ultimo.isValid())
      return Fallar(TextoIdioma(QStringLiteral("L'arxiu d'origen no té el paràmetre 1001."),
                                QStringLiteral("El archivo de origen no tiene el parámetro 1001.")));
    const int n = int(ValorNumero(ultimo.toString()));
    for (int k = 0; k <= n && k <= VolumenMaximo; ++k) m_volumenes[k].Numero = k;

    static const QRegularExpression nombre(QStringLiteral("^imagen(\\d{1,5})\\.mdb$"),
                                           QRegularExpression::CaseInsensitiveOption);
    bd::Consulta bases = m_origenPrincipal.Seleccionar(
        QStringLiteral("select distinct basedocumento from documentos where basedocumento is "
                       "not null and basedocumento <> '' and basedocumento not like '$$$%'"));
    for (; bases.Valida() && !bases.Fin(); bases.Siguiente()) {
      const QString base = bases.Valor(0).toString();
      const auto m = nombre.match(QFileInfo(base).fileName());
      if (!m.hasMatch())
        return Fallar(TextoIdioma(QStringLiteral("Un document de l'origen nomena el volum «%1», "
                                                 "que no és cap volum d'imatges."),
                                  QStringLiteral("Un documento del origen nombra el volumen «%1», "
                                                 "que no es ningún volumen de imágenes."))
                          .arg(base));
      Volumen& v = m_volumenes[m.captured(1).toInt()];
      v.Numero = m.captured(1).toInt();
      v.Referido = true;
    }
    if (!bases.Valida()) return Fallar(TextoEngine(m_origenPrincipal));
    bases.Cerrar();
    m_r.Documentos = int(m_origenPrincipal.Escalar(QStringLiteral("select count(*) from "
                                                                  "documentos"))
                             .toLongLong());

    int hechos = 0;
    for (auto& [k, v] : m_volumenes) {
      const QString rv = m_origen.RutaVolumen(k);
      if (!Avisar(FaseMudanza::Comprobando, 100 * hechos++ / int(m_volumenes.size()),
                  NombreVolumen(k)))
        return false;
      bd::Conexion c;
      const bd::Apertura av = c.Abrir(rv);
      if (av == bd::Apertura::NoExiste && !v.Referido) continue;  // never made, or long gone
      if (av != bd::Apertura::Abierta) return FallarApertura(rv, av, c);
      if (!Sana(c, rv)) return false;
      v.Existe = true;
    }
    return true;
  }

  // The engine's own check of a file; a server checks its own pages.
  bool Sana(bd::Conexion& c, const QString& ruta) {
    if (c.EsServidor()) return true;
    bool ok = false;
    const QString r = c.Escalar(QStringLiteral("PRAGMA quick_check"), {}, &ok).toString();
    if (ok && r == QLatin1String("ok")) return true;
    return Fallar(TextoIdioma(QStringLiteral("El fitxer %1 és malmès: %2"),
                              QStringLiteral("El fichero %1 está dañado: %2"))
                      .arg(Nativa(ruta), ok ? r : TextoEngine(c)));
  }

  bool ComprobarDestino() {
    const QString ruta = m_destino.RutaPrincipal();
    if (!m_destino.Servidor.isEmpty()) {
      bd::Conexion c;
      const bd::Apertura a = c.Abrir(ruta);
      if (a == bd::Apertura::NoExiste) return true;
      if (a == bd::Apertura::Abierta || a == bd::Apertura::NoEsBaseDatos)
        return Fallar(TextoIdioma(QStringLiteral("La base de dades del servidor %1 no és buida."),
                                  QStringLiteral("La base de datos del servidor %1 no está "
                                                 "vacía."))
                          .arg(m_destino.Describir()));
      return FallarApertura(ruta, a, c);
    }
    QStringList presentes;
    if (QFileInfo::exists(ruta)) presentes.append(ruta);
    for (const auto& [k, v] : m_volumenes)
      if (v.Existe && QFileInfo::exists(m_destino.RutaVolumen(k)))
        presentes.append(m_destino.RutaVolumen(k));
    if (presentes.isEmpty()) {
      const bool carpetaNueva = !QFileInfo::exists(m_destino.Carpeta);
      const bool volumenesNueva = !QFileInfo::exists(m_destino.CarpetaVolumenes);
      if (!QDir().mkpath(m_destino.Carpeta) || !QDir().mkpath(m_destino.CarpetaVolumenes))
        return Fallar(TextoIdioma(QStringLiteral("No es pot crear la carpeta %1"),
                                  QStringLiteral("No se puede crear la carpeta %1"))
                          .arg(Nativa(m_destino.Carpeta)));
      // Folders made for the archive are the user's alone, or as the shared folder they are in.
      if (carpetaNueva) AplicarPermisosCarpeta(m_destino.Carpeta);
      if (volumenesNueva) AplicarPermisosCarpeta(m_destino.CarpetaVolumenes);
      return true;
    }
    return Fallar(TextoIdioma(QStringLiteral("A la carpeta de destí ja hi ha un arxiu: %1"),
                              QStringLiteral("En la carpeta de destino ya hay un archivo: %1"))
                      .arg(Nativa(presentes.join(QStringLiteral(", ")))));
  }

  bool CopiarPrincipal() {
    if (!Avisar(FaseMudanza::Principal, -1, m_destino.Describir())) return false;
    const QString ruta = m_destino.RutaPrincipal();
    m_escritoPrincipal = true;
    if (!CrearBDD(ruta)) return Fallar(TextoErrorEjecucion());
    bd::Conexion d;
    const bd::Apertura a = d.Abrir(ruta);
    if (a != bd::Apertura::Abierta) return FallarApertura(ruta, a, d);
    if (!d.IniciarTransaccion() ||
        !d.Ejecutar(QStringLiteral("delete from pargenerales")))
      return Fallar(TextoEngine(d));
    for (const QString& tabla : TablasPrincipales) {
      bd::Consulta filas = m_origenPrincipal.Seleccionar(QStringLiteral("select * from ") + tabla);
      if (!filas.Valida()) return Fallar(TextoEngine(m_origenPrincipal));
      QStringList columnas;
      for (int i = 0; i < filas.NumCampos(); ++i) columnas.append(filas.Nombre(i).toLower());
      const QString sql = QStringLiteral("insert into ") + tabla + QStringLiteral(" (") +
                          columnas.join(u',') + QStringLiteral(") values (") +
                          QStringList(columnas.size(), QStringLiteral("?")).join(u',') +
                          QStringLiteral(")");
      int copiadas = 0;
      for (; !filas.Fin(); filas.Siguiente()) {
        QVariantList valores;
        for (int i = 0; i < columnas.size(); ++i) valores.append(filas.Valor(i));
        if (!d.Ejecutar(sql, valores)) {
          const QString texto = TextoEngine(d);
          d.Deshacer();
          return Fallar(TextoIdioma(QStringLiteral("No es pot copiar una fila de la taula %1: %2"),
                                    QStringLiteral("No se puede copiar una fila de la tabla %1: "
                                                   "%2"))
                            .arg(tabla, texto));
        }
        if (++copiadas % 500 == 0 && !Avisar(FaseMudanza::Principal, -1, tabla)) {
          d.Deshacer();
          return false;
        }
      }
      if (!filas.Valida()) {
        d.Deshacer();
        return Fallar(TextoEngine(m_origenPrincipal));
      }
      if (!Avisar(FaseMudanza::Principal, -1, tabla)) {
        d.Deshacer();
        return false;
      }
    }
    // The recognised text goes with its documents, so the new place need not read them again.
    if (!CopiarTextos(m_origenPrincipal, d)) {
      const QString texto =
          TextoEngine(d).isEmpty() ? TextoEngine(m_origenPrincipal) : TextoEngine(d);
      d.Deshacer();
      return Fallar(TextoIdioma(QStringLiteral("No es pot copiar una fila de la taula %1: %2"),
                                QStringLiteral("No se puede copiar una fila de la tabla %1: %2"))
                        .arg(QStringLiteral("textosdocumentos"), texto));
    }
    if (!d.Confirmar()) return Fallar(TextoEngine(d));
    return true;
  }

  bool CopiarVolumenes() {
    qint64 total = 0;
    for (const auto& [k, v] : m_volumenes)
      if (v.Existe) total += 1;
    int hechos = 0;
    for (auto& [k, v] : m_volumenes) {
      if (!v.Existe) continue;
      const QString detalle = NombreVolumen(k);
      if (!Avisar(FaseMudanza::Volumenes, int(100 * hechos / qMax<qint64>(total, 1)), detalle))
        return false;
      if (!CopiarVolumen(v, int(100 * hechos / qMax<qint64>(total, 1)),
                         int(100 * (hechos + 1) / qMax<qint64>(total, 1))))
        return false;
      ++hechos;
      ++m_r.Volumenes;
    }
    return true;
  }

  bool CopiarVolumen(Volumen& v, int desde, int hasta) {
    const QString rutaOrigen = m_origen.RutaVolumen(v.Numero);
    const QString rutaDestino = m_destino.RutaVolumen(v.Numero);
    bd::Conexion o, d;
    bd::Apertura a = o.Abrir(rutaOrigen);
    if (a != bd::Apertura::Abierta) return FallarApertura(rutaOrigen, a, o);
    m_volumenesEscritos.append(v.Numero);
    if (!CrearVolumenImagen(rutaDestino)) return Fallar(TextoErrorEjecucion());
    a = d.Abrir(rutaDestino);
    if (a != bd::Apertura::Abierta) return FallarApertura(rutaDestino, a, d);
    // Large rows written once: no need to overwrite what a rolled-back move deletes.
    d.PonerBorradoSeguro(false);

    // The keys first (small), then each image on its own: a volume never has to fit in memory.
    QList<QPair<qlonglong, qlonglong>> claves;
    {
      bd::Consulta c = o.Seleccionar(QStringLiteral(
          "select iddocumento, idimagen from imgpedidos order by iddocumento, idimagen"));
      for (; c.Valida() && !c.Fin(); c.Siguiente())
        claves.append({c.Valor(0).toLongLong(), c.Valor(1).toLongLong()});
      if (!c.Valida()) return Fallar(TextoEngine(o));
    }
    // Each side as its archive keeps its images: opened from a server that seals them, sealed
    // for one; the fingerprints are of the images in the clear, which both sides must give.
    const ModoValores modoOrigen = ModoValoresArchivo(o);
    const ModoValores modoDestino = ModoValoresArchivo(d);
    if (!d.IniciarTransaccion()) return Fallar(TextoEngine(d));
    for (qsizetype i = 0; i < claves.size(); ++i) {
      const auto [documento, imagen] = claves.at(i);
      QByteArray bytes, guardado;
      bool hay = false;
      if (!LeerImagenFila(o, modoOrigen, documento, imagen, bytes, hay)) {
        d.Deshacer();
        return Fallar(TextoEngine(o));
      }
      if (hay && !SellarValor(d, modoDestino, ClaseValor::Imagen, documento, imagen, bytes,
                              guardado)) {
        const QString texto = TextoEngine(d);
        d.Deshacer();
        return Fallar(texto);
      }
      if (!d.Ejecutar(QStringLiteral("insert into imgpedidos(iddocumento, idimagen, datos) "
                                     "values (?, ?, ?)"),
                      {documento, imagen, hay ? QVariant(guardado) : QVariant()})) {
        const QString texto = TextoEngine(d);
        d.Deshacer();
        return Fallar(texto);
      }
      v.Huellas.insert(Clave(documento, imagen), Huella(hay, bytes));
      if (imagen == 1) v.ConPrimera.insert(documento);
      m_r.Bytes += bytes.size();
      if (!Avisar(FaseMudanza::Volumenes,
                  desde + int((hasta - desde) * (i + 1) / qMax<qsizetype>(claves.size(), 1)),
                  NombreVolumen(v.Numero))) {
        d.Deshacer();
        return false;
      }
    }
    if (!d.Confirmar()) return Fallar(TextoEngine(d));
    return true;
  }

  // The copy as a reader finds it, read back through new connections.
  bool Verificar() {
    if (!Avisar(FaseMudanza::Verificando, 0, m_destino.Describir())) return false;
    bd::Conexion d;
    const QString ruta = m_destino.RutaPrincipal();
    const bd::Apertura a = d.Abrir(ruta);
    if (a != bd::Apertura::Abierta) return FallarApertura(ruta, a, d);
    QStringList tablas = TablasPrincipales;
    if (TablasTextos(m_origenPrincipal)) tablas << QStringLiteral("textosdocumentos");
    m_origenPrincipal.LimpiarErrores();
    for (const QString& tabla : tablas) {
      // The schema's version is the copy's own, said even when the origin said nothing.
      const QString sql = QStringLiteral("select count(*) from ") + tabla +
                          (tabla == QLatin1String("pargenerales")
                               ? QStringLiteral(" where idpar <> %1").arg(ParametroVersionEsquema)
                               : QString());
      const qlonglong antes = m_origenPrincipal.Escalar(sql).toLongLong();
      bool ok = false;
      const qlonglong despues = d.Escalar(sql, {}, &ok).toLongLong();
      if (!ok || antes != despues) return FallarVerificacion(tabla);
    }
    // Every document's volume holds its image.
    bd::Consulta docs = d.Seleccionar(
        QStringLiteral("select iddocumento, basedocumento from documentos where basedocumento is "
                       "not null and basedocumento <> '' and basedocumento not like '$$$%'"));
    static const QRegularExpression nombre(QStringLiteral("^imagen(\\d{1,5})\\.mdb$"),
                                           QRegularExpression::CaseInsensitiveOption);
    for (; docs.Valida() && !docs.Fin(); docs.Siguiente()) {
      const auto m = nombre.match(QFileInfo(docs.Valor(1).toString()).fileName());
      const auto it = m.hasMatch() ? m_volumenes.find(m.captured(1).toInt()) : m_volumenes.end();
      if (it == m_volumenes.end() || !it->second.ConPrimera.contains(docs.Valor(0).toLongLong()))
        return FallarVerificacion(docs.Valor(1).toString());
    }
    if (!docs.Valida()) return Fallar(TextoEngine(d));
    docs.Cerrar();

    int hechos = 0;
    for (const auto& [k, v] : m_volumenes) {
      if (!v.Existe) continue;
      if (!Avisar(FaseMudanza::Verificando, 100 * hechos++ / qMax(m_r.Volumenes, 1),
                  NombreVolumen(k)))
        return false;
      bd::Conexion c;
      const QString rv = m_destino.RutaVolumen(k);
      const bd::Apertura av = c.Abrir(rv);
      if (av != bd::Apertura::Abierta) return FallarApertura(rv, av, c);
      bool ok = false;
      if (c.Escalar(QStringLiteral("select count(*) from imgpedidos"), {}, &ok).toLongLong() !=
              v.Huellas.size() ||
          !ok)
        return FallarVerificacion(NombreVolumen(k));
      const ModoValores modo = ModoValoresArchivo(c);
      for (auto h = v.Huellas.cbegin(); h != v.Huellas.cend(); ++h) {
        QByteArray bytes;
        bool hay = false;
        ok = LeerImagenFila(c, modo, h.key() >> 16, h.key() & 0xFFFF, bytes, hay);
        if (!ok || Huella(hay, bytes) != h.value()) return FallarVerificacion(NombreVolumen(k));
        if (!Avisar(FaseMudanza::Verificando, -2, NombreVolumen(k))) return false;
      }
    }
    return true;
  }

  bool FallarVerificacion(const QString& que) {
    return Fallar(TextoIdioma(QStringLiteral("La còpia no coincideix amb l'origen (%1): no s'ha "
                                             "fet el trasllat."),
                              QStringLiteral("La copia no coincide con el origen (%1): no se ha "
                                             "hecho el traslado."))
                      .arg(que));
  }

  // Removes what the move wrote: the destination is left as it was found.
  void Deshacer() {
    bd::SoltarConexiones();
    for (int k : std::as_const(m_volumenesEscritos)) {
      const QString rv = m_destino.RutaVolumen(k);
      if (m_destino.Servidor.isEmpty()) {
        QFile::remove(rv);
        QFile::remove(rv + QStringLiteral("-journal"));
      } else {
        QList<bd::ErrorMotor> errores;
        bd::BorrarVolumenServidor(rv, errores);
      }
    }
    if (!m_escritoPrincipal) return;
    const QString ruta = m_destino.RutaPrincipal();
    if (m_destino.Servidor.isEmpty()) {
      QFile::remove(ruta);
      QFile::remove(ruta + QStringLiteral("-journal"));
      return;
    }
    QList<bd::ErrorMotor> errores;
    bd::VaciarServidor(ruta, errores);
  }

  const UbicacionArchivo m_origen, m_destino;
  const AvisoMudanza& m_avisar;
  ResultadoMudanza m_r;
  bd::Conexion m_origenPrincipal;
  std::map<int, Volumen> m_volumenes;
  QList<int> m_volumenesEscritos;
  bool m_escritoPrincipal = false;
};

}  // namespace

QString UbicacionArchivo::RutaPrincipal() const {
  return Servidor.isEmpty() ? PonerBarra(Carpeta) + NombreFicheroBDD
                            : bd::RutaServidor(NombreFicheroBDD);
}

QString UbicacionArchivo::RutaVolumen(int numero) const {
  return Servidor.isEmpty() ? LocalizarVolumen(PonerBarra(CarpetaVolumenes) + NombreVolumen(numero))
                            : bd::RutaServidor(NombreVolumen(numero));
}

QString UbicacionArchivo::Describir() const {
  return Servidor.isEmpty() ? Nativa(PonerBarra(Carpeta) + NombreFicheroBDD)
                            : bd::DescribirServidor(Servidor);
}

ResultadoMudanza MoverArchivo(const UbicacionArchivo& origen, const UbicacionArchivo& destino,
                              const AvisoMudanza& avisar) {
  // The recognition of this process writes to the archive being copied: it waits.
  PausaTextos pausa;
  Mudanza m(origen, destino, avisar);
  return m.Hacer();
}

UbicacionArchivo ArchivoActual() {
  UbicacionArchivo u;
  u.Servidor = bd::Servidor();
  if (u.Servidor.isEmpty()) {
    u.Carpeta = RutaBDD;
    u.CarpetaVolumenes = CarpetaImagenes();
  }
  return u;
}
