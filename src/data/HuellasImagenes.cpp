#include "data/HuellasImagenes.h"

#include "platform/Huella.h"
#include "platform/db/Conexion.h"

QStringList SentenciasHuellas() {
  return {
      QStringLiteral("CREATE TABLE HuellasImagenes ("
                     "IdDocumento INTEGER NOT NULL, "
                     "IdImagen INTEGER NOT NULL, "
                     "Huella VARCHAR(64) NOT NULL, "
                     "CONSTRAINT Unica PRIMARY KEY (IdDocumento, IdImagen)) WITHOUT ROWID")};
}

bool TablaHuellas(bd::Conexion& conexion) {
  bool ok = false;
  const qlonglong n =
      conexion
          .Escalar(conexion.EsServidor()
                       ? QStringLiteral("select (to_regclass('huellasimagenes') is not null)::int")
                       : QStringLiteral("select count(*) from sqlite_master where type='table' "
                                        "and name='HuellasImagenes'"),
                   {}, &ok)
          .toLongLong();
  conexion.LimpiarErrores();
  return ok && n > 0;
}

bool PrepararHuellas(bd::Conexion& conexion) {
  if (TablaHuellas(conexion)) return true;
  if (!conexion.Bloquear()) {
    if (conexion.HayConflictoBloqueo()) conexion.LimpiarErrores();
    return false;
  }
  // Looked at again under the lock: another workstation may have just made it.
  bool ok = true;
  if (!TablaHuellas(conexion)) {
    const QStringList sentencias = SentenciasHuellas();
    for (int i = 0; ok && i < sentencias.size(); ++i) ok = conexion.Ejecutar(sentencias.at(i));
  }
  if (ok) ok = conexion.Confirmar();
  if (!ok) {
    conexion.Deshacer();
    if (conexion.HayConflictoBloqueo()) conexion.LimpiarErrores();
  }
  return ok;
}

QString HuellaDe(const QByteArray& datos) { return QString::fromLatin1(Sha256(datos).toHex()); }

bool GrabarHuella(bd::Conexion& conexion, qint64 IdDocumento, qint64 pagina,
                  const QString& huella) {
  if (!TablaHuellas(conexion)) return true;
  return conexion.Ejecutar(
      conexion.EsServidor()
          ? QStringLiteral("insert into HuellasImagenes (IdDocumento, IdImagen, Huella) values "
                           "(?, ?, ?) on conflict (IdDocumento, IdImagen) do update set Huella = "
                           "excluded.Huella")
          : QStringLiteral("insert or replace into HuellasImagenes (IdDocumento, IdImagen, "
                           "Huella) values (?, ?, ?)"),
      {IdDocumento, pagina, huella});
}

bool BorrarHuellas(bd::Conexion& conexion, qint64 IdDocumento, qint64 ultima) {
  if (!TablaHuellas(conexion)) return true;
  return conexion.Ejecutar(
      QStringLiteral("delete from HuellasImagenes where IdDocumento = ? and IdImagen > ?"),
      {IdDocumento, ultima});
}

bool LeerHuellas(bd::Conexion& conexion, QHash<quint64, HuellaGuardada>& huellas) {
  huellas.clear();
  if (!TablaHuellas(conexion)) return true;
  bd::Consulta c = conexion.Seleccionar(
      QStringLiteral("select IdDocumento, IdImagen, Huella from HuellasImagenes"));
  for (; c.Valida() && !c.Fin(); c.Siguiente()) {
    HuellaGuardada h{c.Entero(0), c.Entero(1), c.Valor(2).toString()};
    huellas.insert(ClaveHuella(h.IdDocumento, h.Pagina), h);
  }
  return c.Valida();
}

bool AnotarHuellaNueva(bd::Conexion& conexion, qint64 IdDocumento, qint64 pagina,
                       const QString& base, const QString& huella, bool* hecho) {
  if (hecho) *hecho = false;
  if (!TablaHuellas(conexion)) return true;
  qint64 filas = 0;
  const bool ok = conexion.Ejecutar(
      QStringLiteral("insert into HuellasImagenes (IdDocumento, IdImagen, Huella) select ?, ?, ? "
                     "where exists (select 1 from Documentos where IdDocumento = ? and "
                     "BaseDocumento = ?) and not exists (select 1 from HuellasImagenes where "
                     "IdDocumento = ? and IdImagen = ?)"),
      {IdDocumento, pagina, huella, IdDocumento, base, IdDocumento, pagina}, &filas);
  if (hecho) *hecho = ok && filas > 0;
  return ok;
}

bool CopiarHuellas(bd::Conexion& origen, bd::Conexion& destino) {
  QHash<quint64, HuellaGuardada> huellas;
  if (!LeerHuellas(origen, huellas)) return false;
  for (const HuellaGuardada& h : std::as_const(huellas))
    if (!GrabarHuella(destino, h.IdDocumento, h.Pagina, h.Huella)) return false;
  return true;
}
