/*
 * Runs an export without a window and turns its result into words and an exit code.
 * ExportarDesdeOrdenes opens the shared connection, builds the filter from the options, hands both
 * folder and filter to ExportarArchivo and closes the connection before it reports.
 * TextoResultadoExportacion depends on the result and the folder alone, apart from the catalogue's
 * language, so it works with the archive already closed.
 */
#include "app/ExportacionOrdenes.h"

#include <QDir>
#include <QTextStream>

#include "app/CopiaOrdenes.h"
#include "app/LineaOrdenes.h"
#include "base/Estado.h"
#include "documents/ExportacionArchivo.h"
#include "platform/db/Conexion.h"

namespace {

QString M(int n) { return Traduccion.SustMen(323, qint16(n)); }

}  // namespace

// Day first: 5/3/2024 is 5 March. 2024-03-05 does not fit that pattern and is read by the second
// attempt. An empty text fails both and comes back as an invalid date.
QDate LeerFechaOrdenes(const QString& texto) {
  const QString t = texto.trimmed();
  QDate fecha = QDate::fromString(t, QStringLiteral("d/M/yyyy"));
  if (!fecha.isValid()) fecha = QDate::fromString(t, Qt::ISODate);
  return fecha;
}

QString TextoResultadoExportacion(const ResultadoExportacion& r, const QString& carpeta) {
  const QString donde = QDir::toNativeSeparators(carpeta);
  const QLocale l;
  switch (r.Estado) {
    case EstadoExportacion::Completa: {
      // The first call fills the five lowest markers together; the second puts the number of files
      // in the one left.
      QString texto = M(10)
                          .arg(donde, l.toString(r.Seleccionados), l.toString(r.Exportados),
                               l.toString(r.SinImagen), l.toString(r.Ausentes))
                          .arg(l.toString(r.Ficheros));
      // Missing documents do not make the export a failure: the outcome stays Completa and their
      // codes follow on a second line.
      if (r.Ausentes > 0) {
        QStringList codigos;
        for (const DocumentoExportado& d : r.Documentos)
          if (d.Estado == EstadoDocumentoExportado::Ausente)
            codigos.append(QString::number(d.IdDocumento));
        texto += QLatin1Char('\n') + M(30) + QLatin1Char(' ') + codigos.join(QStringLiteral(", "));
      }
      return texto;
    }
    case EstadoExportacion::Parada:
      return M(12).arg(l.toString(qsizetype(r.Documentos.size())));
    case EstadoExportacion::SinEspacio:
      return M(11).arg(r.Fallido).arg(r.FicheroFallido).arg(l.toString(r.Exportados));
    case EstadoExportacion::Error:
      switch (r.Motivo) {
        case MotivoExportacion::CarpetaNoVacia: return M(13).arg(donde);
        case MotivoExportacion::CarpetaNoCreada: return M(16).arg(donde);
        case MotivoExportacion::Lectura: return M(15).arg(r.Detalle);
        case MotivoExportacion::Comprobacion:
        // An error without a reason shares this text, so it still shows the detail.
        case MotivoExportacion::Ninguno: return M(14).arg(r.Detalle);
      }
  }
  return {};
}

int ExportarDesdeOrdenes(const OrdenesPrograma& ordenes) {
  // Goes before any message, because it also sets the language M answers in.
  const QString ruta = PrepararArchivoOrdenes();
  QTextStream salida(stdout), errores(stderr);
  const bd::Apertura a = Conexion.Abrir(ruta);
  if (a != bd::Apertura::Abierta) {
    errores << M(15).arg(Conexion.Errores().isEmpty() ? QDir::toNativeSeparators(ruta)
                                                      : Conexion.Errores().first().Descripcion)
            << Qt::endl;
    return 1;
  }
  FiltroExportacion filtro;
  // Without a range of codes the filter keeps its own default bounds.
  if (!ordenes.ExportarCodigos.isEmpty())
    LeerRangoCodigos(ordenes.ExportarCodigos, filtro.CodigoDesde, filtro.CodigoHasta);
  filtro.Categoria = ordenes.ExportarCategoria;
  filtro.FechaDesde = LeerFechaOrdenes(ordenes.ExportarDesde);
  filtro.FechaHasta = LeerFechaOrdenes(ordenes.ExportarHasta);
  // No part is ever -1, so the first document gets a line.
  int ultimo = -1;
  const ResultadoExportacion r =
      ExportarArchivo(ordenes.ExportarEn, filtro, [&](int hechos, int total, qint64 id) {
        // One line per twentieth of the work, and the first document.
        const int parte = total > 0 ? hechos * 20 / total : 0;
        // With 200 documents the part changes at 0, 10, 20 and so on, one line in ten; with 5 it
        // changes at each document. The division drops the remainder, and a total of 0 counts as
        // part 0.
        if (parte != ultimo) {
          errores << M(9).arg(id).arg(hechos + 1).arg(total) << Qt::endl;
          ultimo = parte;
        }
        return true;
      });
  Conexion.Cerrar();
  const QString texto = TextoResultadoExportacion(r, ordenes.ExportarEn);
  if (r.Estado == EstadoExportacion::Completa) {
    salida << texto << Qt::endl;
    return 0;
  }
  errores << texto << Qt::endl;
  // Only a file that could not be written has a code of its own; a stop or any other error gives
  // 1.
  return r.Estado == EstadoExportacion::SinEspacio ? CodigoExportacionSinEspacio : 1;
}
