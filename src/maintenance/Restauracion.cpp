#include "maintenance/Restauracion.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "base/Estado.h"
#include "maintenance/ComprobacionArchivo.h"
#include "platform/Durabilidad.h"
#include "platform/FicherosPrivados.h"
#include "platform/db/Conexion.h"
#include "platform/db/ConexionesGuardadas.h"
#include "volumes/VolumenesImagen.h"

namespace {

// The backup screen's texts: restoring began as part of it.
QString M(int n) { return Traduccion.SustMen(309, qint16(n)); }

QString Nativa(const QString& ruta) { return QDir::toNativeSeparators(ruta); }

// What is read and written at a time: large enough that the disk, not the calls, sets the pace.
constexpr qint64 Trozo = 8 * 1024 * 1024;

// The volume files of a folder (top level), by number.
std::map<int, QString> VolumenesDeCarpeta(const QString& carpeta) {
  std::map<int, QString> r;
  const QStringList nombres =
      QDir(carpeta).entryList({QStringLiteral("*.mdb")}, QDir::Files | QDir::Hidden);
  for (const QString& n : nombres)
    if (const int k = NumeroDeVolumen(n); k >= 0) r.emplace(k, QDir(carpeta).filePath(n));
  return r;
}

// Copies a backup's file (which nothing writes) to a new file that is on the disk when it
// answers true; a copy that failed or was stopped is removed.
bool CopiarFichero(const QString& origen, const QString& destino,
                   const std::function<bool(qint64)>& seguir) {
  QFile f(origen);
  if (!f.open(QIODevice::ReadOnly)) return false;
  QFile d(destino);
  if (!d.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
  // A file of the archive: the user's alone, or the shared folder's, before its first byte.
  AplicarPermisosCarpeta(d);
  QByteArray trozo(int(Trozo), Qt::Uninitialized);
  qint64 hechos = 0;
  for (;;) {
    const qint64 n = f.read(trozo.data(), Trozo);
    if (n < 0 || (n > 0 && d.write(trozo.constData(), n) != n)) {
      d.close();
      d.remove();
      return false;
    }
    if (n == 0) break;
    hechos += n;
    if (seguir && !seguir(hechos)) {
      d.close();
      d.remove();
      return false;
    }
  }
  const bool ok = d.flush();
  d.close();
  if (!ok || d.error() != QFileDevice::NoError || !FicheroADisco(destino)) {
    QFile::remove(destino);
    return false;
  }
  return true;
}

struct Sustitucion {
  QString Destino;  // the archive's file
  QString Nuevo;    // the restored file beside it, before it takes the name
  QString Aparte;   // where the file it replaces is kept, "" when there was none
};

bool Renombrar(const QString& de, const QString& a) {
  std::error_code ec;
  std::filesystem::rename(std::filesystem::path(de.toStdU16String()),
                          std::filesystem::path(a.toStdU16String()), ec);
  return !ec;
}

class Restauracion {
 public:
  Restauracion(const QString& copia, const QString& principal, const QString& volumenes,
               const AvisoCopia& aviso)
      : m_copia(copia), m_principal(principal), m_volumenes(volumenes), m_aviso(aviso) {}

  ResultadoRestauracion Ejecutar() {
    if (bd::EsRutaServidor(m_principal)) return Fallar(M(36));
    QString fallo;
    if (!LeerManifiesto(m_copia, m_entradas, &fallo)) return Fallar(fallo);
    if (!ComprobarCopia()) return m_r;
    m_sello = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (!PrepararFicheros()) {
      QuitarNuevos();
      return m_r;
    }
    if (!Sustituir()) {
      QuitarNuevos();
      return m_r;
    }
    bd::SoltarConexiones();
    if (!ComprobarRestaurado()) {
      Reponer();
      return m_r;
    }
    for (const QString& carpeta : std::as_const(m_carpetasAparte)) QDir(carpeta).removeRecursively();
    m_r.Hecha = true;
    m_r.Informe = M(33).arg(Nativa(m_copia));
    return m_r;
  }

 private:
  ResultadoRestauracion Fallar(const QString& texto) {
    m_r.Informe = texto;
    return m_r;
  }
  bool Avisar(int porcentaje, const QString& detalle) {
    if (!m_aviso || m_aviso(porcentaje, detalle)) return true;
    m_r.Parada = true;
    m_r.Informe = M(35);
    return false;
  }

  // Every file of the manifest, whole and the same, before anything is touched.
  bool ComprobarCopia() {
    qint64 total = 0, hechos = 0;
    for (const EntradaManifiesto& e : m_entradas) total += e.Tamano;
    for (const EntradaManifiesto& e : m_entradas) {
      const QString ruta = QDir(m_copia).filePath(e.Fichero);
      if (!QFileInfo(ruta).isFile()) {
        m_r.Informe = M(29).arg(Nativa(ruta));
        return false;
      }
      if (QFileInfo(ruta).size() != e.Tamano) {
        m_r.Informe = M(30).arg(Nativa(ruta));
        return false;
      }
      const qint64 antes = hechos;
      const QByteArray h = HuellaFichero(ruta, [&](qint64 leidos) {
        hechos = antes + leidos;
        return Avisar(total > 0 ? int(30 * hechos / total) : -1, M(21).arg(e.Fichero));
      });
      if (m_r.Parada) return false;
      if (h != e.Sha256) {
        m_r.Informe = M(30).arg(Nativa(ruta));
        return false;
      }
    }
    return true;
  }

  QString CarpetaAparte(const QString& carpeta) {
    const QString r = QDir(carpeta).filePath(QStringLiteral("Karvolenta-reemplazados-") + m_sello);
    if (!m_carpetasAparte.contains(r)) m_carpetasAparte.append(r);
    return r;
  }

  // The restored files are written beside the ones they replace, under a name of their own, so
  // that taking their place is a rename.
  bool PrepararFicheros() {
    qint64 total = 0, hechos = 0;
    for (const EntradaManifiesto& e : m_entradas) total += e.Tamano;
    for (const EntradaManifiesto& e : m_entradas) {
      Sustitucion s;
      if (e.Fichero.compare(QFileInfo(m_principal).fileName(), Qt::CaseInsensitive) == 0) {
        s.Destino = m_principal;
      } else if (NumeroDeVolumen(e.Fichero) >= 0) {
        s.Destino = LocalizarVolumen(m_volumenes + e.Fichero);
      } else {
        continue;
      }
      s.Nuevo = s.Destino + QStringLiteral(".restaurando");
      QFile::remove(s.Nuevo);
      const qint64 antes = hechos;
      if (!CopiarFichero(QDir(m_copia).filePath(e.Fichero), s.Nuevo, [&](qint64 n) {
            hechos = antes + n;
            return Avisar(30 + (total > 0 ? int(40 * hechos / total) : 0), M(31).arg(e.Fichero));
          })) {
        if (!m_r.Parada) m_r.Informe = M(26).arg(Nativa(s.Nuevo));
        return false;
      }
      m_sustituciones.append(s);
    }
    // Volumes the backup does not have are newer than it: kept aside with the rest, since the
    // restored series will make files of those numbers again.
    for (const auto& [k, ruta] : VolumenesDeCarpeta(m_volumenes)) {
      const bool enCopia = std::any_of(m_sustituciones.cbegin(), m_sustituciones.cend(),
                                       [&](const Sustitucion& s) { return s.Destino == ruta; });
      if (!enCopia) m_sustituciones.append({ruta, QString(), QString()});
    }
    return true;
  }

  // The swap itself, under the main database's exclusive lock: no workstation is in the middle
  // of anything while the files change.
  bool Sustituir() {
    bd::Conexion guardia;
    const bool habia = QFileInfo::exists(m_principal);
    if (habia) {
      const bd::Apertura a = guardia.Abrir(m_principal);
      // A workstation's lock can also make the opening itself fail, once the wait runs out.
      if (guardia.HayConflictoBloqueo() || (a == bd::Apertura::Abierta &&
                      !guardia.Ejecutar(QStringLiteral("BEGIN EXCLUSIVE")))) {
        m_r.Informe = M(32);
        return false;
      }
      // A main database that cannot be opened is what a restore is for: it is replaced.
    }
    for (Sustitucion& s : m_sustituciones) {
      if (QFileInfo::exists(s.Destino)) {
        const QString aparte = CarpetaAparte(QFileInfo(s.Destino).absolutePath());
        if (!QDir().mkpath(aparte)) {
          m_r.Informe = M(24).arg(Nativa(aparte));
          Deshacer();
          return false;
        }
        AplicarPermisosCarpeta(aparte);
        s.Aparte = QDir(aparte).filePath(QFileInfo(s.Destino).fileName());
        if (!Renombrar(s.Destino, s.Aparte)) {
          m_r.Informe = M(39).arg(Nativa(s.Destino), QString());
          s.Aparte.clear();
          Deshacer();
          return false;
        }
        // A journal of the replaced file belongs to it, never to the restored one.
        const QString diario = s.Destino + QStringLiteral("-journal");
        if (QFileInfo::exists(diario)) Renombrar(diario, s.Aparte + QStringLiteral("-journal"));
      }
      if (!s.Nuevo.isEmpty() && !Renombrar(s.Nuevo, s.Destino)) {
        m_r.Informe = M(39).arg(Nativa(s.Destino), QString());
        Deshacer();
        return false;
      }
      if (!s.Nuevo.isEmpty()) s.Nuevo.clear();
      m_hechas.append(s);
    }
    guardia.Deshacer();
    for (const QString& carpeta : {QFileInfo(m_principal).absolutePath(), m_volumenes})
      CarpetaADisco(carpeta);
    return true;
  }

  bool ComprobarRestaurado() {
    bd::Conexion c;
    if (c.Abrir(m_principal) != bd::Apertura::Abierta) {
      m_r.Informe = M(34).arg(M(42).arg(Nativa(m_principal)));
      return false;
    }
    const InformeComprobacion informe =
        ComprobarArchivo(c, m_volumenes, [this](int porcentaje, const QString& detalle) {
          return Avisar(70 + 30 * porcentaje / 100, detalle);
        });
    c.Cerrar();
    if (informe.Parada) return false;
    if (!informe.Sano()) {
      m_r.Informe = M(34).arg(TextoInforme(informe));
      return false;
    }
    return true;
  }

  // Puts back what was replaced: the restored files go, the kept ones return to their names.
  void Deshacer() {
    for (auto s = m_hechas.crbegin(); s != m_hechas.crend(); ++s) {
      if (QFileInfo::exists(s->Destino) && !s->Aparte.isEmpty()) QFile::remove(s->Destino);
      if (!s->Aparte.isEmpty()) {
        Renombrar(s->Aparte, s->Destino);
        if (QFileInfo::exists(s->Aparte + QStringLiteral("-journal")))
          Renombrar(s->Aparte + QStringLiteral("-journal"), s->Destino + QStringLiteral("-journal"));
      } else {
        QFile::remove(s->Destino);
      }
    }
    m_hechas.clear();
    for (const QString& carpeta : std::as_const(m_carpetasAparte)) QDir().rmdir(carpeta);
  }

  void Reponer() {
    bd::SoltarConexiones();
    Deshacer();
    bd::SoltarConexiones();
  }

  void QuitarNuevos() {
    for (const Sustitucion& s : std::as_const(m_sustituciones))
      if (!s.Nuevo.isEmpty()) QFile::remove(s.Nuevo);
  }

  QString m_copia, m_principal, m_volumenes;
  const AvisoCopia& m_aviso;
  QList<EntradaManifiesto> m_entradas;
  QList<Sustitucion> m_sustituciones, m_hechas;
  QStringList m_carpetasAparte;
  QString m_sello;
  ResultadoRestauracion m_r;
};

}  // namespace

ResultadoRestauracion RestaurarCopia(const QString& copia, const QString& rutaPrincipal,
                                     const QString& carpetaVolumenes, const AvisoCopia& aviso) {
  return Restauracion(copia, rutaPrincipal, carpetaVolumenes, aviso).Ejecutar();
}
