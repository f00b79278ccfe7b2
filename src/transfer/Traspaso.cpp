#include "transfer/Traspaso.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <memory>

#include "app/Errores.h"
#include "app/ModuloMain.h"
#include "data/Compactacion.h"
#include "platform/db/Conexion.h"
#include "volumes/VolumenesImagen.h"

namespace {

// The main database's write lock is held for one batch of marks at a time, so that other
// workstations wait only briefly, and a failure leaves at most one batch of rows in the
// volumes with nobody referring to them.
constexpr int LoteApunte = 100;

QString Nativa(const QString& ruta) { return QDir::toNativeSeparators(ruta); }

// A failure found here, as the current run-time error; the shared connection's older errors
// would otherwise be shown in its place.
void PonerErrorPropio(int numero, const QString& texto) {
  Conexion.LimpiarErrores();
  PonerErrorEjecucion(numero, texto);
}

// The failure of a file's own connection, told in the user's words; any engine failure after
// the open keeps the engine's number and text after the file's name.
void PonerErrorFichero(const bd::Conexion& c, bd::Apertura apertura, const QString& ruta) {
  const int numero = c.Errores().isEmpty() ? int(ErrorBaseDatos) : c.Errores().first().Numero;
  switch (apertura) {
    case bd::Apertura::NoExiste:
      PonerErrorPropio(ErrorFicheroNoEncontrado,
                       TextoIdioma(QStringLiteral("No es troba el fitxer %1"),
                                   QStringLiteral("No se encuentra el fichero %1"))
                           .arg(Nativa(ruta)));
      return;
    case bd::Apertura::NoEsBaseDatos:
      PonerErrorPropio(numero, TextoIdioma(QStringLiteral("El fitxer %1 no és una base de dades "
                                                          "d'imatges o la contrasenya no és la "
                                                          "correcta"),
                                           QStringLiteral("El fichero %1 no es una base de datos "
                                                          "de imágenes o la contraseña no es la "
                                                          "correcta"))
                                   .arg(Nativa(ruta)));
      return;
    case bd::Apertura::SinAcceso:
      PonerErrorPropio(numero, TextoIdioma(QStringLiteral("No es pot obrir el fitxer %1"),
                                           QStringLiteral("No se puede abrir el fichero %1"))
                                   .arg(Nativa(ruta)));
      return;
    default: {
      QString texto = TextoIdioma(QStringLiteral("Error al fitxer %1"),
                                  QStringLiteral("Error en el fichero %1"))
                          .arg(Nativa(ruta));
      if (!c.Errores().isEmpty()) texto += QStringLiteral(": ") + c.Errores().first().Descripcion;
      PonerErrorPropio(numero, texto);
      return;
    }
  }
}

bool EsNombreVolumen(const QString& nombre) {
  static const QRegularExpression patron(QStringLiteral("^imagen\\d+\\.mdb$"),
                                         QRegularExpression::CaseInsensitiveOption);
  return patron.match(nombre).hasMatch();
}

// The statement that lists the documents to move, by code.
QString SentenciaDocumentos(const CondicionSql& condiciones) {
  QString sql = QStringLiteral(
      " select iddocumento,basedocumento from documentos "
      " where (basedocumento is null or basedocumento not like '$$$%')");
  if (!condiciones.Vacia()) sql += QStringLiteral(" and ") + condiciones.Texto;
  return sql + QStringLiteral(" order by iddocumento ");
}

// The volume of the document in hand, kept open while the next documents come from the same
// volume: codes grow with time as volumes do, so a selection reads one volume after another.
class VolumenAbierto {
 public:
  bd::Conexion* Abrir(const QString& ruta) {
    if (m_conexion && m_ruta == ruta) return m_conexion.get();
    m_conexion.reset();
    auto c = std::make_unique<bd::Conexion>();
    const bd::Apertura apertura = c->Abrir(ruta);
    if (apertura != bd::Apertura::Abierta) {
      PonerErrorFichero(*c, apertura, ruta);
      return nullptr;
    }
    m_conexion = std::move(c);
    m_ruta = ruta;
    return m_conexion.get();
  }

 private:
  std::unique_ptr<bd::Conexion> m_conexion;
  QString m_ruta;
};

}  // namespace

QString NombreFichero(const QString& Ruta) {
  const qsizetype i = qMax(Ruta.lastIndexOf(u'/'), Ruta.lastIndexOf(QDir::separator()));
  return Ruta.mid(i + 1);
}

QString ComprobarDestinoTraspaso(const QString& ruta) {
  const QString nombre = NombreFichero(ruta);
  if (nombre.isEmpty())
    return TextoIdioma(QStringLiteral("Ha d'escollir un fitxer"),
                       QStringLiteral("Tiene que escoger un fichero"));
  if (MarcaCDROM.size() + nombre.size() > LongitudBaseDocumento)
    return TextoIdioma(QStringLiteral("El nom del fitxer %1 té %2 caràcters; n'ha de tenir com a "
                                      "màxim %3. Escolliu un nom més curt."),
                       QStringLiteral("El nombre del fichero %1 tiene %2 caracteres; debe tener "
                                      "como máximo %3. Escoja un nombre más corto."))
        .arg(nombre)
        .arg(nombre.size())
        .arg(LongitudBaseDocumento - MarcaCDROM.size());

  const QFileInfo info(ruta);
  if (EsBaseDatosAbierta(ruta) ||
      (!RutaBDD.isEmpty() && MismoFichero(ruta, PonerBarra(RutaBDD) + NombreFicheroBDD)) ||
      (nombre.compare(NombreFicheroBDD, Qt::CaseInsensitive) == 0 &&
       MismoFichero(info.absolutePath(), RutaBDD)))
    return TextoIdioma(QStringLiteral("El fitxer %1 és la base de dades principal: no es pot fer "
                                      "servir per treure documents. Escolliu un altre nom."),
                       QStringLiteral("El fichero %1 es la base de datos principal: no se puede "
                                      "usar para sacar documentos. Escoja otro nombre."))
        .arg(Nativa(ruta));
  // A volume, or a name the series will take later, or a scratch file of the compaction: each
  // would be destroyed, now or later, by the file made here.
  if (MismoFichero(info.absolutePath(), RutaVolumenes())) {
    if (EsNombreVolumen(nombre))
      return TextoIdioma(QStringLiteral("El fitxer %1 és un volum d'imatges: no es pot fer servir "
                                        "per treure documents. Escolliu un altre nom."),
                         QStringLiteral("El fichero %1 es un volumen de imágenes: no se puede "
                                        "usar para sacar documentos. Escoja otro nombre."))
          .arg(Nativa(ruta));
    if (EsNombreFicheroTrabajo(nombre))
      return TextoIdioma(QStringLiteral("El fitxer %1 és un fitxer de treball de la compactació: "
                                        "no es pot fer servir per treure documents. Escolliu un "
                                        "altre nom."),
                         QStringLiteral("El fichero %1 es un fichero de trabajo de la "
                                        "compactación: no se puede usar para sacar documentos. "
                                        "Escoja otro nombre."))
          .arg(Nativa(ruta));
  }
  if (info.isDir())
    return TextoIdioma(QStringLiteral("%1 és una carpeta, no un fitxer"),
                       QStringLiteral("%1 es una carpeta, no un fichero"))
        .arg(Nativa(ruta));
  return {};
}

bool DocumentosATraspasar(const CondicionSql& condiciones, QList<DocumentoTraspaso>& documentos) {
  documentos.clear();
  // Read whole and let go at once: a cursor left open would keep every other workstation from
  // saving while the images are copied.
  bd::Consulta c = Conexion.Seleccionar(SentenciaDocumentos(condiciones), condiciones.Parametros);
  const QString carpeta = RutaVolumenes();
  for (; c.Valida() && !c.Fin(); c.Siguiente()) {
    DocumentoTraspaso d;
    d.IdDocumento = c.Valor(0).toLongLong();
    d.BaseDocumento = c.Valor(1).toString();
    if (!d.BaseDocumento.isEmpty()) d.RutaVolumen = LocalizarVolumen(carpeta + d.BaseDocumento);
    documentos.append(d);
  }
  const bool ok = c.Valida();
  c.Cerrar();
  if (!ok) documentos.clear();
  return ok;
}

ResultadoCopia CopiarDocumentos(const QList<DocumentoTraspaso>& documentos,
                                const QString& rutaDestino, const AvisoTraspaso& aviso) {
  bd::Conexion destino;
  const bd::Apertura apertura = destino.Abrir(rutaDestino);
  if (apertura != bd::Apertura::Abierta) {
    PonerErrorFichero(destino, apertura, rutaDestino);
    return {EstadoCopia::Error, 0};
  }
  // Field by field in the target's column order, as many fields as the target has.
  int campos = 0;
  {
    bd::Consulta c = destino.Seleccionar(QStringLiteral("select * from imgpedidos where 0=1"));
    if (!c.Valida()) {
      PonerErrorFichero(destino, bd::Apertura::Fallida, rutaDestino);
      return {EstadoCopia::Error, 0};
    }
    campos = c.NumCampos();
  }
  QStringList marcas;
  for (int i = 0; i < campos; ++i) marcas.append(QStringLiteral("?"));
  const QString insercion =
      QStringLiteral("insert into imgpedidos values (") + marcas.join(u',') + QLatin1Char(')');

  // One transaction for every row: far quicker than one per image, and a transfer that does
  // not finish leaves the file without rows instead of a part of the selection.
  if (!destino.IniciarTransaccion()) {
    PonerErrorFichero(destino, bd::Apertura::Fallida, rutaDestino);
    return {EstadoCopia::Error, 0};
  }
  VolumenAbierto volumen;
  for (const DocumentoTraspaso& doc : documentos) {
    if (aviso && !aviso(FaseTraspaso::Copiando, doc.IdDocumento)) {
      destino.Deshacer();
      return {EstadoCopia::Parado, 0};
    }
    const auto fallo = [&] {
      destino.Deshacer();
      return ResultadoCopia{EstadoCopia::Fallo, doc.IdDocumento};
    };
    if (doc.BaseDocumento.isEmpty()) {
      PonerErrorPropio(ErrorFicheroNoEncontrado,
                       TextoIdioma(QStringLiteral("El document %1 no té cap imatge desada"),
                                   QStringLiteral("El documento %1 no tiene ninguna imagen "
                                                  "guardada"))
                           .arg(doc.IdDocumento));
      return fallo();
    }
    bd::Conexion* origen = volumen.Abrir(doc.RutaVolumen);
    if (!origen) return fallo();
    bd::Consulta filas = origen->Seleccionar(
        QStringLiteral("select * from imgpedidos where iddocumento=?"), {doc.IdDocumento});
    if (!filas.Valida()) {
      PonerErrorFichero(*origen, bd::Apertura::Fallida, doc.RutaVolumen);
      return fallo();
    }
    if (filas.Fin()) {
      PonerErrorPropio(ErrorFicheroNoEncontrado,
                       TextoIdioma(QStringLiteral("El volum %1 no conté la imatge del document %2"),
                                   QStringLiteral("El volumen %1 no contiene la imagen del "
                                                  "documento %2"))
                           .arg(Nativa(doc.RutaVolumen))
                           .arg(doc.IdDocumento));
      return fallo();
    }
    for (; !filas.Fin(); filas.Siguiente()) {
      QVariantList valores;
      valores.reserve(campos);
      for (int i = 0; i < campos; ++i) valores.append(filas.Valor(i));
      if (!destino.Ejecutar(insercion, valores)) {
        PonerErrorFichero(destino, bd::Apertura::Fallida, rutaDestino);
        return fallo();
      }
    }
    if (!filas.Valida()) {
      PonerErrorFichero(*origen, bd::Apertura::Fallida, doc.RutaVolumen);
      return fallo();
    }
  }
  if (!destino.Confirmar()) {
    PonerErrorFichero(destino, bd::Apertura::Fallida, rutaDestino);
    return {EstadoCopia::Error, 0};
  }
  return {EstadoCopia::Copiado, 0};
}

ResultadoApunte ApuntaNewBDD(const QList<DocumentoTraspaso>& copiados, const QString& NewRutaBDD,
                             const AvisoTraspaso& aviso) {
  const QString marcador = MarcaCDROM + NewRutaBDD;
  ResultadoApunte r;
  for (qsizetype inicio = 0; inicio < copiados.size(); inicio += LoteApunte) {
    const qsizetype fin = qMin(copiados.size(), inicio + LoteApunte);

    // First the marks, committed: from then on each document reads its image from the new
    // file, which already holds it.
    if (!Conexion.IniciarTransaccion()) {
      r.Error = true;
      return r;
    }
    QList<const DocumentoTraspaso*> marcados;
    const DocumentoTraspaso* cambiado = nullptr;
    for (qsizetype i = inicio; i < fin; ++i) {
      const DocumentoTraspaso& doc = copiados.at(i);
      if (aviso) aviso(FaseTraspaso::Apuntando, doc.IdDocumento);
      qint64 filas = 0;
      // Only while BaseDocumento still names the volume the image was copied from: another
      // workstation may have given the document a new image, or deleted it, meanwhile.
      if (!Conexion.Ejecutar(QStringLiteral("update documentos set basedocumento=? "
                                            "where iddocumento=? and basedocumento=?"),
                             {marcador, doc.IdDocumento, doc.BaseDocumento}, &filas)) {
        // The failed statement's errors stay in the list for the report.
        Conexion.Deshacer();
        r.Error = true;
        return r;
      }
      if (filas == 0) {
        cambiado = &doc;
        break;
      }
      marcados.append(&doc);
    }
    if (!Conexion.Confirmar()) {
      r.Error = true;
      return r;
    }
    r.Movidos += int(marcados.size());

    // Then the volumes give up the rows. A failure here leaves a row nobody refers to.
    QStringList rutas;
    for (const DocumentoTraspaso* doc : std::as_const(marcados))
      if (!rutas.contains(doc->RutaVolumen)) rutas.append(doc->RutaVolumen);
    for (const QString& ruta : std::as_const(rutas)) {
      bd::Conexion volumen;
      const bd::Apertura apertura = volumen.Abrir(ruta);
      if (apertura != bd::Apertura::Abierta) {
        PonerErrorFichero(volumen, apertura, ruta);
        r.Error = true;
        continue;
      }
      bool ok = volumen.IniciarTransaccion();
      for (const DocumentoTraspaso* doc : std::as_const(marcados)) {
        if (!ok) break;
        if (doc->RutaVolumen != ruta) continue;
        if (aviso) aviso(FaseTraspaso::Apuntando, doc->IdDocumento);
        ok = volumen.Ejecutar(QStringLiteral("delete from imgpedidos where iddocumento=?"),
                              {doc->IdDocumento});
      }
      if (ok) ok = volumen.Confirmar();
      if (!ok) {
        PonerErrorFichero(volumen, bd::Apertura::Fallida, ruta);
        volumen.Deshacer();
        r.Error = true;
      }
    }
    if (cambiado) {
      PonerErrorPropio(ErrorAccesoFichero, Traduccion.SustMen(101, 22) + QStringLiteral(" (") +
                                               QString::number(cambiado->IdDocumento) +
                                               QLatin1Char(')'));
      r.Error = true;
    }
    if (r.Error) return r;
  }
  return r;
}
