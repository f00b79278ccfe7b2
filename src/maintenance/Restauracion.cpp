#include "maintenance/Restauracion.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "base/Estado.h"
#include "data/TextosDocumentos.h"
#include "maintenance/ComprobacionArchivo.h"
#include "platform/Durabilidad.h"
#include "platform/FicherosPrivados.h"
#include "platform/PresenciaArchivo.h"
#include "platform/db/Conexion.h"
#include "platform/db/ConexionesGuardadas.h"
#include "volumes/VolumenesImagen.h"

namespace {

// The backup screen's texts, where restoring began, and the restore's own.
QString M(int n) { return Traduccion.SustMen(309, qint16(n)); }
QString R(int n) { return Traduccion.SustMen(320, qint16(n)); }

QString Nativa(const QString& ruta) { return QDir::toNativeSeparators(ruta); }

// What is read and written at a time: large enough that the disk, not the calls, sets the pace.
constexpr qint64 Trozo = 8 * 1024 * 1024;

const QString NombreDiario = QStringLiteral("Karvolenta-restauracion.txt");
const QString LineaDiario = QStringLiteral("# Karvolenta restauracion 1");
const QString PrefijoApartado = QStringLiteral("Karvolenta-reemplazados-");
// The restored file beside the one it replaces, before it takes the name: a copy of the
// backup's, the one kind of file a restore may remove.
const QString SufijoNuevo = QStringLiteral(".restaurando");
const QString SufijoDiarioMotor = QStringLiteral("-journal");

std::function<void(int)> antesDeRenombrar;
int renombrados = 0;

bool Existe(const QString& ruta) { return QFileInfo::exists(ruta) || QFileInfo(ruta).isSymLink(); }

// One rename that never takes the place of an existing file: nothing set aside is ever
// overwritten, whatever the state a cut restore left.
bool Renombrar(const QString& de, const QString& a) {
  if (Existe(a)) return false;
  if (antesDeRenombrar) antesDeRenombrar(++renombrados);
  std::error_code ec;
  std::filesystem::rename(std::filesystem::path(de.toStdU16String()),
                          std::filesystem::path(a.toStdU16String()), ec);
  return !ec;
}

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
                   const std::function<bool(qint64)>& seguir, QString* error) {
  QFile f(origen);
  if (!f.open(QIODevice::ReadOnly)) {
    if (error) *error = f.errorString();
    return false;
  }
  QFile d(destino);
  if (!d.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    if (error) *error = d.errorString();
    return false;
  }
  // A file of the archive: the user's alone, or the shared folder's, before its first byte.
  AplicarPermisosCarpeta(d);
  QByteArray trozo(int(Trozo), Qt::Uninitialized);
  qint64 hechos = 0;
  const auto quitar = [&](const QString& por) {
    if (error) *error = por;
    d.close();
    d.remove();
    return false;
  };
  for (;;) {
    const qint64 n = f.read(trozo.data(), Trozo);
    if (n < 0) return quitar(f.errorString());
    if (n == 0) break;
    if (d.write(trozo.constData(), n) != n) return quitar(d.errorString());
    hechos += n;
    if (seguir && !seguir(hechos)) return quitar(QString());
  }
  if (!d.flush()) return quitar(d.errorString());
  d.close();
  if (d.error() != QFileDevice::NoError || !FicheroADisco(destino)) return quitar(d.errorString());
  return true;
}

// One step of a restore: the archive's file Destino is set aside as Aparte (when there is one)
// and the restored file Nuevo takes its name (when there is one). Which of the three files exist
// tells what the step has done: Nuevo still there means its rename has not happened, so a file at
// Destino is still the archive's own.
struct Paso {
  QString Destino;
  QString Nuevo;
  QString Aparte;
};

struct Diario {
  QString Copia;    // the backup restored (or the kept folder put back)
  bool Reposicion = false;  // a kept archive put back: no check undoes it
  QStringList Apartados;
  QList<Paso> Pasos;
};

bool EscribirDiario(const QString& ruta, const Diario& d, QString* error) {
  const QString provisional = ruta + QStringLiteral(".nuevo");
  QFile::remove(provisional);
  QFile f(provisional);
  if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Text)) {
    if (error) *error = f.errorString();
    return false;
  }
  AplicarPermisosCarpeta(f);
  {
    QTextStream s(&f);
    s << LineaDiario << '\n';
    s << (d.Reposicion ? "reposicion" : "copia") << '\t' << d.Copia << '\n';
    for (const QString& a : d.Apartados) s << "apartado\t" << a << '\n';
    for (const Paso& p : d.Pasos) s << "paso\t" << p.Destino << '\t' << p.Nuevo << '\t' << p.Aparte << '\n';
    s << "fin\n";
    s.flush();
  }
  const bool escrito = f.error() == QFileDevice::NoError;
  f.close();
  if (!escrito || f.error() != QFileDevice::NoError) {
    if (error) *error = f.errorString();
    QFile::remove(provisional);
    return false;
  }
  if (!SustituirFichero(provisional, ruta, error)) {
    QFile::remove(provisional);
    return false;
  }
  return true;
}

// False for a missing journal and for one that is not whole (never the case for one written
// by SustituirFichero; a file edited by hand).
bool LeerDiario(const QString& ruta, Diario& d) {
  QFile f(ruta);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  QTextStream s(&f);
  if (s.readLine() != LineaDiario) return false;
  bool fin = false;
  while (!s.atEnd()) {
    const QStringList p = s.readLine().split(QLatin1Char('\t'));
    if (p.at(0) == QLatin1String("fin")) {
      fin = true;
    } else if (p.size() == 2 && (p.at(0) == QLatin1String("copia") || p.at(0) == QLatin1String("reposicion"))) {
      d.Copia = p.at(1);
      d.Reposicion = p.at(0) == QLatin1String("reposicion");
    } else if (p.size() == 2 && p.at(0) == QLatin1String("apartado")) {
      d.Apartados.append(p.at(1));
    } else if (p.size() == 4 && p.at(0) == QLatin1String("paso")) {
      d.Pasos.append({p.at(1), p.at(2), p.at(3)});
    } else {
      return false;
    }
  }
  return fin && !d.Copia.isEmpty();
}

QString Carpeta(const QString& ruta) { return QFileInfo(ruta).absolutePath(); }

// Why the folder cannot be written, or "" when it can: tried by making a file in it, which also
// finds a full disk's and a read-only mount's refusal before anything is touched.
QString CarpetaNoEscribible(const QString& carpeta) {
  QFile prueba(QDir(carpeta).filePath(QStringLiteral(".karvolenta-prueba")));
  QFile::remove(prueba.fileName());
  if (!prueba.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return prueba.errorString();
  prueba.close();
  prueba.remove();
  return {};
}

class Restauracion {
 public:
  Restauracion(const QString& principal, const QString& volumenes, const AvisoCopia& aviso)
      : m_principal(bd::EsRutaServidor(principal) ? principal : QFileInfo(principal).absoluteFilePath()),
        m_volumenes(volumenes),
        m_aviso(aviso),
        m_rutaDiario(RutaDiarioRestauracion(m_principal)) {}

  // A backup over the archive.
  ResultadoRestauracion Restaurar(const QString& copia, const OpcionesRestauracion& opciones) {
    m_opciones = opciones;
    if (bd::EsRutaServidor(m_principal)) return Fallar(M(36));
    if (Existe(m_rutaDiario)) {
      Diario d;
      const bool leido = LeerDiario(m_rutaDiario, d);
      if (leido && !d.Reposicion &&
          QFileInfo(d.Copia).absoluteFilePath() == QFileInfo(copia).absoluteFilePath())
        return Terminar();
      // Another backup asked for: the interrupted restore is undone first, which puts back the
      // archive it had replaced; that one is then set aside as any other.
      const AvisoCopia ninguno;
      const ResultadoRestauracion deshecha = leido ? Restauracion(m_principal, m_volumenes, ninguno).Deshacer()
                                                   : ResultadoRestauracion{};
      if (!deshecha.Hecha) {
        m_r = deshecha;
        m_r.Interrumpida = true;
        return Fallar(R(5).arg(Nativa(d.Copia)));
      }
    }
    if (!Solo()) return m_r;
    m_diario.Copia = QFileInfo(copia).absoluteFilePath();
    QString fallo;
    if (!LeerManifiesto(copia, m_entradas, &fallo)) return Fallar(fallo);
    if (!ComprobarCopia(copia)) return m_r;
    if (!Escribible()) return m_r;
    if (!HayEspacio(copia)) return m_r;
    if (!PrepararFicheros(copia)) {
      QuitarNuevos();
      return m_r;
    }
    PlanearApartes();
    return Sustituir();
  }

  // The interrupted restore the journal names, carried to its end.
  ResultadoRestauracion Terminar() {
    if (!LeerDiario(m_rutaDiario, m_diario)) return Fallar(R(16));
    if (!Solo()) return m_r;
    // The damaged volumes of a backup restored without them: what the check may miss.
    if (!m_diario.Reposicion) {
      QList<EntradaManifiesto> entradas;
      if (LeerManifiesto(m_diario.Copia, entradas)) {
        m_entradas = entradas;
        for (const EntradaManifiesto& e : entradas) {
          const bool restaurado = std::any_of(m_diario.Pasos.cbegin(), m_diario.Pasos.cend(), [&](const Paso& p) {
            return !p.Nuevo.isEmpty() && QFileInfo(p.Destino).fileName().compare(e.Fichero, Qt::CaseInsensitive) == 0;
          });
          if (!restaurado && NumeroDeVolumen(e.Fichero) >= 0) m_r.Danados.append(e.Fichero);
        }
        if (!m_r.Danados.isEmpty()) CalcularPerdidos(m_diario.Copia);
      }
    }
    return Sustituir();
  }

  ResultadoRestauracion Deshacer() {
    if (!LeerDiario(m_rutaDiario, m_diario)) return Fallar(R(16));
    if (!Solo()) return m_r;
    bd::SoltarConexiones();
    if (!Retroceder()) return m_r;
    if (!BorrarDiario()) return m_r;
    m_r.Hecha = true;
    m_r.Informe = R(9).arg(Nativa(m_diario.Copia));
    return m_r;
  }

  // A kept archive back in place: its files are the steps' new ones.
  ResultadoRestauracion Reponer(const ArchivoApartado& a) {
    if (Existe(m_rutaDiario)) {
      Diario d;
      LeerDiario(m_rutaDiario, d);
      m_r.Interrumpida = true;
      return Fallar(R(5).arg(Nativa(d.Copia)));
    }
    if (!Solo()) return m_r;
    if (!Escribible()) return m_r;
    m_diario.Copia = a.Carpetas.value(0);
    m_diario.Reposicion = true;
    QSet<QString> destinos;
    for (const QString& carpeta : a.Carpetas) {
      for (const QString& n : QDir(carpeta).entryList(QDir::Files | QDir::Hidden)) {
        QString destino;
        if (n.compare(QFileInfo(m_principal).fileName(), Qt::CaseInsensitive) == 0)
          destino = m_principal;
        else if (NumeroDeVolumen(n) >= 0)
          destino = LocalizarVolumen(m_volumenes + n);
        else
          continue;
        if (destinos.contains(destino)) continue;
        destinos.insert(destino);
        m_diario.Pasos.append({destino, QDir(carpeta).filePath(n), QString()});
      }
    }
    if (m_diario.Pasos.isEmpty()) return Fallar(R(16));
    for (const auto& [k, ruta] : VolumenesDeCarpeta(m_volumenes))
      if (!destinos.contains(ruta)) m_diario.Pasos.append({ruta, QString(), QString()});
    PlanearApartes();
    return Sustituir();
  }

  ResultadoRestauracion& Resultado() { return m_r; }

  // A backup into a folder of its own: nothing is replaced, so no journal is needed; what a
  // cut copy leaves is its ".restaurando" files, which the next try removes.
  ResultadoRestauracion EnCarpeta(const QString& copia, const OpcionesRestauracion& opciones) {
    m_opciones = opciones;
    if (!QDir().mkpath(Carpeta(m_principal))) return Fallar(M(24).arg(Nativa(Carpeta(m_principal))));
    if (Existe(m_principal) || !VolumenesDeCarpeta(m_volumenes).empty())
      return Fallar(R(15).arg(Nativa(Carpeta(m_principal))));
    QString fallo;
    if (!LeerManifiesto(copia, m_entradas, &fallo)) return Fallar(fallo);
    if (!ComprobarCopia(copia)) return m_r;
    if (!Escribible()) return m_r;
    for (const QString& n : QDir(m_volumenes).entryList({QStringLiteral("*") + SufijoNuevo}, QDir::Files))
      QFile::remove(QDir(m_volumenes).filePath(n));
    if (!HayEspacio(copia)) return m_r;
    if (!PrepararFicheros(copia)) {
      QuitarNuevos();
      return m_r;
    }
    for (const Paso& p : std::as_const(m_diario.Pasos)) {
      if (!p.Nuevo.isEmpty() && !Renombrar(p.Nuevo, p.Destino)) {
        m_r.Informe = M(39).arg(Nativa(p.Destino), QString());
        QuitarNuevos();
        return m_r;
      }
    }
    CarpetaADisco(Carpeta(m_principal));
    if (!ComprobarRestaurado()) {
      // Only copies of the backup: they go, the folder is left as it was.
      for (const Paso& p : std::as_const(m_diario.Pasos)) QFile::remove(p.Destino);
      return m_r;
    }
    m_r.Hecha = true;
    m_r.Informe = R(14).arg(Nativa(copia), Nativa(Carpeta(m_principal))) + Perdidas();
    return m_r;
  }

  ResultadoRestauracion Fallar(const QString& texto) {
    m_r.Informe = texto;
    return m_r;
  }

 private:
  bool Avisar(int porcentaje, const QString& detalle) {
    if (!m_aviso || m_aviso(porcentaje, detalle)) return true;
    m_r.Parada = true;
    m_r.Informe = M(35);
    return false;
  }

  // The archive to this process alone, for as long as the restore runs.
  bool Solo() {
    m_solo = std::make_unique<ArchivoExclusivo>(m_principal);
    if (m_solo->Tomado()) return true;
    if (m_solo->Estado() == EstadoPresencia::Ocupada) {
      m_r.OtrosPuestos = true;
      m_r.Informe = R(6);
    } else {
      m_r.Informe = R(7).arg(Nativa(Carpeta(m_principal)), m_solo->Error());
    }
    return false;
  }

  bool Escribible() {
    for (const QString& c : {Carpeta(m_principal), QFileInfo(m_volumenes).absolutePath()}) {
      const QString por = CarpetaNoEscribible(c);
      if (!por.isEmpty()) {
        m_r.Informe = R(7).arg(Nativa(c), por);
        return false;
      }
    }
    return true;
  }

  // Every file of the manifest, whole and the same, before anything is touched. A volume that
  // is not may be left out when the caller accepts its documents' loss; the main database may not.
  bool ComprobarCopia(const QString& copia) {
    qint64 total = 0, hechos = 0;
    for (const EntradaManifiesto& e : m_entradas) total += e.Tamano;
    QString primerFallo;
    for (const EntradaManifiesto& e : m_entradas) {
      const QString ruta = QDir(copia).filePath(e.Fichero);
      QString fallo;
      if (!QFileInfo(ruta).isFile()) {
        fallo = M(29).arg(Nativa(ruta));
      } else if (QFileInfo(ruta).size() != e.Tamano) {
        fallo = M(30).arg(Nativa(ruta));
      } else {
        const qint64 antes = hechos;
        const QByteArray h = HuellaFichero(ruta, [&](qint64 leidos) {
          hechos = antes + leidos;
          return Avisar(total > 0 ? int(30 * hechos / total) : -1, M(21).arg(e.Fichero));
        });
        if (m_r.Parada) return false;
        if (h != e.Sha256) fallo = M(30).arg(Nativa(ruta));
      }
      if (fallo.isEmpty()) continue;
      if (NumeroDeVolumen(e.Fichero) < 0) {
        m_r.Informe = fallo;
        return false;
      }
      m_r.Danados.append(e.Fichero);
      if (primerFallo.isEmpty()) primerFallo = fallo;
    }
    if (m_r.Danados.isEmpty()) return true;
    CalcularPerdidos(copia);
    if (m_opciones.SinDanados) return true;
    m_r.Informe = primerFallo + QLatin1Char('\n') +
                  R(11).arg(m_r.Danados.join(QStringLiteral(", ")), TextoCodigos(m_r.Perdidos));
    return false;
  }

  static QString TextoCodigos(const QList<qint64>& codigos) {
    QStringList t;
    for (qint64 c : codigos) t.append(QString::number(c));
    return t.isEmpty() ? QStringLiteral("-") : t.join(QStringLiteral(", "));
  }

  // The documents of the backup's main database (verified) whose BaseDocumento names a damaged
  // volume.
  void CalcularPerdidos(const QString& copia) {
    m_r.Perdidos.clear();
    bd::Conexion c;
    if (c.Abrir(QDir(copia).filePath(QFileInfo(m_principal).fileName())) != bd::Apertura::Abierta)
      return;
    for (const QString& v : std::as_const(m_r.Danados)) {
      bd::Consulta q = c.Seleccionar(
          QStringLiteral("select iddocumento from documentos where basedocumento = ? order by 1"), {v});
      for (; q.Valida() && !q.Fin(); q.Siguiente()) m_r.Perdidos.append(q.Valor(0).toLongLong());
    }
    std::sort(m_r.Perdidos.begin(), m_r.Perdidos.end());
  }

  QString Perdidas() const {
    if (m_r.Danados.isEmpty()) return {};
    return QLatin1Char('\n') + R(13).arg(m_r.Danados.join(QStringLiteral(", ")), TextoCodigos(m_r.Perdidos));
  }

  bool Restaurable(const EntradaManifiesto& e) const {
    return !m_r.Danados.contains(e.Fichero) &&
           (e.Fichero.compare(QFileInfo(m_principal).fileName(), Qt::CaseInsensitive) == 0 ||
            NumeroDeVolumen(e.Fichero) >= 0);
  }

  // The restored files are written beside the ones they replace: taking their place is a rename,
  // which needs the room for the whole backup there first.
  bool HayEspacio(const QString& copia) {
    std::map<QString, qint64> porVolumen;  // by the file system's root
    std::map<QString, QString> carpetas;
    for (const EntradaManifiesto& e : m_entradas) {
      if (!Restaurable(e)) continue;
      const bool principal = NumeroDeVolumen(e.Fichero) < 0;
      const QString carpeta = principal ? Carpeta(m_principal) : QFileInfo(m_volumenes).absolutePath();
      const QStorageInfo info(carpeta);
      porVolumen[info.rootPath()] += QFileInfo(QDir(copia).filePath(e.Fichero)).size();
      carpetas[info.rootPath()] = carpeta;
    }
    for (const auto& [raiz, bytes] : porVolumen) {
      QStorageInfo info(carpetas[raiz]);
      info.refresh();
      if (info.isValid() && info.bytesAvailable() >= 0 && info.bytesAvailable() < bytes) {
        m_r.Informe = R(8).arg(Nativa(carpetas[raiz]), TextoTamano(bytes), TextoTamano(info.bytesAvailable()));
        return false;
      }
    }
    return true;
  }

  bool PrepararFicheros(const QString& copia) {
    qint64 total = 0, hechos = 0;
    for (const EntradaManifiesto& e : m_entradas) total += e.Tamano;
    QSet<QString> destinos;
    for (const EntradaManifiesto& e : m_entradas) {
      if (!Restaurable(e)) continue;
      Paso p;
      p.Destino = NumeroDeVolumen(e.Fichero) < 0 ? m_principal : LocalizarVolumen(m_volumenes + e.Fichero);
      p.Nuevo = p.Destino + SufijoNuevo;
      // Only ever a copy of a backup's file, left by a try that did not get to its journal.
      QFile::remove(p.Nuevo);
      const qint64 antes = hechos;
      QString error;
      if (!CopiarFichero(QDir(copia).filePath(e.Fichero), p.Nuevo, [&](qint64 n) {
            hechos = antes + n;
            return Avisar(30 + (total > 0 ? int(40 * hechos / total) : 0), M(31).arg(e.Fichero));
          }, &error)) {
        if (!m_r.Parada) m_r.Informe = R(17).arg(Nativa(p.Nuevo), error);
        return false;
      }
      m_diario.Pasos.append(p);
      destinos.insert(p.Destino);
    }
    // Volumes the backup does not have (or had damaged) are newer than it: set aside with the
    // rest, since the restored series will make files of those numbers again.
    for (const auto& [k, ruta] : VolumenesDeCarpeta(m_volumenes))
      if (!destinos.contains(ruta)) m_diario.Pasos.append({ruta, QString(), QString()});
    return true;
  }

  // The folder of the files set aside, beside them: a name no folder has had, so that nothing
  // kept by an earlier restore is ever in the way.
  QString CarpetaAparte(const QString& carpeta) {
    if (auto i = m_carpetas.find(carpeta); i != m_carpetas.end()) return i->second;
    const QString sello = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString r = QDir(carpeta).filePath(PrefijoApartado + sello);
    for (int i = 2; Existe(r); ++i) r = QDir(carpeta).filePath(PrefijoApartado + sello + QLatin1Char('-') + QString::number(i));
    m_carpetas[carpeta] = r;
    m_diario.Apartados.append(r);
    return r;
  }

  void PlanearApartes() {
    for (Paso& p : m_diario.Pasos)
      if (Existe(p.Destino))
        p.Aparte = QDir(CarpetaAparte(Carpeta(p.Destino))).filePath(QFileInfo(p.Destino).fileName());
  }

  // The swap, from the journal, under the main database's exclusive lock; then the check.
  ResultadoRestauracion Sustituir() {
    const bool nuevo = !Existe(m_rutaDiario);
    if (nuevo) {
      QString error;
      if (!EscribirDiario(m_rutaDiario, m_diario, &error)) {
        QuitarNuevos();
        return Fallar(R(17).arg(Nativa(m_rutaDiario), error));
      }
    }
    bd::SoltarConexiones();
    {
      bd::Conexion guardia;
      // A workstation's lock can also make the opening itself fail, once the wait runs out; a
      // main database that cannot be opened otherwise is what a restore is for.
      const bd::Apertura a = Existe(m_principal) ? guardia.Abrir(m_principal) : bd::Apertura::NoExiste;
      if (guardia.HayConflictoBloqueo() ||
          (a == bd::Apertura::Abierta && !guardia.Ejecutar(QStringLiteral("BEGIN EXCLUSIVE")))) {
        // The presence is the rule; the engine's lock keeps out a program of before it.
        m_r.OtrosPuestos = true;
        m_r.Informe = M(32);
        guardia.Cerrar();
        if (nuevo) {
          Retroceder();
          BorrarDiario();
        }
        return m_r;
      }
      if (!Avanzar()) {
        guardia.Deshacer();
        guardia.Cerrar();
        const QString por = m_r.Informe;
        if (Retroceder() && BorrarDiario()) m_r.Informe = por;
        return m_r;
      }
      guardia.Deshacer();
    }
    for (const QString& c : {Carpeta(m_principal), QFileInfo(m_volumenes).absolutePath()}) CarpetaADisco(c);
    bd::SoltarConexiones();
    if (!ComprobarRestaurado() && !m_diario.Reposicion) {
      // Stopped during the check: what is not checked is not kept.
      const QString por = m_r.Parada ? M(35) : m_r.Informe;
      bd::SoltarConexiones();
      if (Retroceder() && BorrarDiario()) m_r.Informe = por;
      return m_r;
    }
    if (!BorrarDiario()) return m_r;
    m_r.Hecha = true;
    QStringList apartados;
    for (const QString& a : std::as_const(m_diario.Apartados))
      if (QFileInfo(a).isDir()) {
        m_r.Apartados.append(a);
        apartados.append(Nativa(a));
      }
    m_r.Informe = (m_diario.Reposicion ? R(21).arg(Nativa(m_diario.Copia)) : M(33).arg(Nativa(m_diario.Copia))) +
                  Perdidas();
    if (m_diario.Reposicion && !m_r.Informe.isEmpty() && !m_informeComprobacion.isEmpty())
      m_r.Informe += QLatin1Char('\n') + m_informeComprobacion;
    if (!apartados.isEmpty()) m_r.Informe += QLatin1Char('\n') + R(10).arg(apartados.join(QStringLiteral(", ")));
    // What a put-back emptied of its files is no kept archive any more.
    if (m_diario.Reposicion)
      for (const Paso& p : std::as_const(m_diario.Pasos))
        if (!p.Nuevo.isEmpty()) QDir().rmdir(Carpeta(p.Nuevo));
    return m_r;
  }

  bool Fallo(const QString& ruta) {
    m_r.Informe = M(39).arg(Nativa(ruta), QString());
    return false;
  }

  // Each step carried forward from whatever it had done.
  bool Avanzar() {
    for (const QString& a : std::as_const(m_diario.Apartados)) {
      if (!QFileInfo(a).isDir() && !QDir().mkpath(a)) {
        m_r.Informe = M(24).arg(Nativa(a));
        return false;
      }
      AplicarPermisosCarpeta(a);
    }
    for (const Paso& p : std::as_const(m_diario.Pasos)) {
      const bool pendiente = p.Nuevo.isEmpty() || Existe(p.Nuevo);
      if (pendiente && Existe(p.Destino)) {
        if (p.Aparte.isEmpty()) return Fallo(p.Destino);
        // A journal of the replaced file belongs to it, never to the restored one: it goes
        // first, so that no moment pairs the restored file with it.
        const QString diario = p.Destino + SufijoDiarioMotor;
        if (Existe(diario) && !Renombrar(diario, p.Aparte + SufijoDiarioMotor)) return Fallo(diario);
        if (!Renombrar(p.Destino, p.Aparte)) return Fallo(p.Destino);
      }
      if (!p.Nuevo.isEmpty() && Existe(p.Nuevo)) {
        if (!Renombrar(p.Nuevo, p.Destino)) return Fallo(p.Destino);
      } else if (!p.Nuevo.isEmpty() && !Existe(p.Destino)) {
        // Neither the restored file nor its place: something outside the restore removed it.
        return Fallo(p.Destino);
      }
    }
    return true;
  }

  // Each step taken back, the last first: the restored file returns to its own name, the file
  // set aside to its place. Only copies of the backup are removed, at the end.
  bool Retroceder() {
    bool ok = true;
    for (auto p = m_diario.Pasos.crbegin(); p != m_diario.Pasos.crend(); ++p) {
      if (!p->Nuevo.isEmpty() && !Existe(p->Nuevo) && Existe(p->Destino)) {
        if (Existe(p->Destino + SufijoDiarioMotor))
          Renombrar(p->Destino + SufijoDiarioMotor, p->Nuevo + SufijoDiarioMotor);
        if (!Renombrar(p->Destino, p->Nuevo)) {
          ok = Fallo(p->Destino);
          continue;
        }
      }
      if (!p->Aparte.isEmpty() && Existe(p->Aparte)) {
        if (Existe(p->Destino) || !Renombrar(p->Aparte, p->Destino)) {
          ok = Fallo(p->Destino);
          continue;
        }
      }
      if (!p->Aparte.isEmpty() && Existe(p->Aparte + SufijoDiarioMotor) &&
          !Existe(p->Destino + SufijoDiarioMotor))
        Renombrar(p->Aparte + SufijoDiarioMotor, p->Destino + SufijoDiarioMotor);
    }
    if (!ok) return false;
    for (const QString& c : {Carpeta(m_principal), QFileInfo(m_volumenes).absolutePath()}) CarpetaADisco(c);
    QuitarNuevos();
    // Empty now: what was kept there is back in its place.
    for (const QString& a : std::as_const(m_diario.Apartados)) QDir().rmdir(a);
    return true;
  }

  void QuitarNuevos() {
    for (const Paso& p : std::as_const(m_diario.Pasos))
      if (p.Nuevo.endsWith(SufijoNuevo)) {
        QFile::remove(p.Nuevo);
        QFile::remove(p.Nuevo + SufijoDiarioMotor);
      }
  }

  bool BorrarDiario() {
    if (Existe(m_rutaDiario) && !QFile::remove(m_rutaDiario)) {
      m_r.Informe = R(17).arg(Nativa(m_rutaDiario), QString());
      return false;
    }
    CarpetaADisco(Carpeta(m_rutaDiario));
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
    // What the damaged volumes' loss makes: no fault of the restore, it was accepted.
    // The restore's own journal, still there while it checks.
    int aceptados = informe.RestauracionInterrumpida ? 1 : 0;
    for (const FicheroComprobado& f : informe.Ficheros)
      if (f.Resultado == FicheroComprobado::NoExiste && m_r.Danados.contains(f.Nombre, Qt::CaseInsensitive)) ++aceptados;
    for (const DocumentoSinImagen& d : informe.SinImagen)
      if (m_r.Perdidos.contains(d.IdDocumento)) ++aceptados;
    if (!informe.Completa || informe.Fallos() > aceptados) {
      m_informeComprobacion = TextoInforme(informe);
      m_r.Informe = M(34).arg(m_informeComprobacion);
      return false;
    }
    return true;
  }

  QString m_principal, m_volumenes;
  const AvisoCopia& m_aviso;
  QString m_rutaDiario;
  OpcionesRestauracion m_opciones;
  QList<EntradaManifiesto> m_entradas;
  Diario m_diario;
  std::map<QString, QString> m_carpetas;
  std::unique_ptr<ArchivoExclusivo> m_solo;
  QString m_informeComprobacion;
  ResultadoRestauracion m_r;
};

}  // namespace

QString RutaDiarioRestauracion(const QString& rutaPrincipal) {
  if (bd::EsRutaServidor(rutaPrincipal)) return {};
  return QDir(Carpeta(rutaPrincipal)).filePath(NombreDiario);
}

bool HayRestauracionInterrumpida(const QString& rutaPrincipal, QString* copia) {
  const QString ruta = RutaDiarioRestauracion(rutaPrincipal);
  if (ruta.isEmpty() || !Existe(ruta)) return false;
  Diario d;
  LeerDiario(ruta, d);
  if (copia) *copia = d.Copia;
  return true;
}

ResultadoRestauracion RestaurarCopia(const QString& copia, const QString& rutaPrincipal,
                                     const QString& carpetaVolumenes, const AvisoCopia& aviso,
                                     const OpcionesRestauracion& opciones) {
  return Restauracion(rutaPrincipal, carpetaVolumenes, aviso).Restaurar(copia, opciones);
}

ResultadoRestauracion TerminarRestauracion(const QString& rutaPrincipal,
                                           const QString& carpetaVolumenes, const AvisoCopia& aviso) {
  return Restauracion(rutaPrincipal, carpetaVolumenes, aviso).Terminar();
}

ResultadoRestauracion DeshacerRestauracion(const QString& rutaPrincipal,
                                           const QString& carpetaVolumenes) {
  const AvisoCopia ninguno;
  return Restauracion(rutaPrincipal, carpetaVolumenes, ninguno).Deshacer();
}

ResultadoRestauracion RestaurarEnCarpeta(const QString& copia, const QString& carpeta,
                                         const AvisoCopia& aviso,
                                         const OpcionesRestauracion& opciones) {
  const QString destino = QDir(carpeta).absolutePath();
  QList<EntradaManifiesto> entradas;
  QString principal = QStringLiteral("BDDKarvolenta.mdb");
  if (LeerManifiesto(copia, entradas))
    for (const EntradaManifiesto& e : entradas)
      if (NumeroDeVolumen(e.Fichero) < 0 && e.Fichero.endsWith(QStringLiteral(".mdb"), Qt::CaseInsensitive))
        principal = e.Fichero;
  return Restauracion(QDir(destino).filePath(principal), destino + QLatin1Char('/'), aviso)
      .EnCarpeta(copia, opciones);
}

QList<ArchivoApartado> ArchivosApartados(const QString& rutaPrincipal,
                                         const QString& carpetaVolumenes) {
  std::map<QString, ArchivoApartado> porSello;
  QStringList carpetas{Carpeta(rutaPrincipal)};
  const QString volumenes = QFileInfo(carpetaVolumenes).absolutePath();
  if (!carpetas.contains(volumenes)) carpetas.append(volumenes);
  for (const QString& c : std::as_const(carpetas)) {
    for (const QString& n : QDir(c).entryList({PrefijoApartado + QStringLiteral("*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
      ArchivoApartado& a = porSello[n.mid(PrefijoApartado.size())];
      a.Sello = n.mid(PrefijoApartado.size());
      a.Carpetas.append(QDir(c).filePath(n));
      QDirIterator i(QDir(c).filePath(n), QDir::Files | QDir::Hidden);
      while (i.hasNext()) {
        i.next();
        a.Bytes += i.fileInfo().size();
      }
    }
  }
  QList<ArchivoApartado> r;
  for (const auto& [sello, a] : porSello) r.append(a);
  return r;
}

bool DescartarApartado(const ArchivoApartado& apartado, const QString& rutaPrincipal, QString* fallo) {
  Diario d;
  if (LeerDiario(RutaDiarioRestauracion(rutaPrincipal), d)) {
    for (const QString& c : apartado.Carpetas)
      if (d.Apartados.contains(c) || d.Copia == c) {
        if (fallo) *fallo = R(5).arg(Nativa(d.Copia));
        return false;
      }
  }
  for (const QString& c : apartado.Carpetas) {
    if (!QDir(c).removeRecursively()) {
      if (fallo) *fallo = R(17).arg(Nativa(c), QString());
      return false;
    }
  }
  return true;
}

ResultadoRestauracion ReponerApartado(const ArchivoApartado& apartado,
                                      const QString& rutaPrincipal,
                                      const QString& carpetaVolumenes) {
  const AvisoCopia ninguno;
  return Restauracion(rutaPrincipal, carpetaVolumenes, ninguno).Reponer(apartado);
}

void PonerAntesDeRenombrar(std::function<void(int)> llamada) {
  antesDeRenombrar = std::move(llamada);
  renombrados = 0;
}

ResultadoRestauracion RestaurarDocumentos(const QString& copia, const QList<qint64>& codigos,
                                          bool reemplazar) {
  ResultadoRestauracion r;
  const auto fallar = [&r](const QString& texto) {
    r.Informe = texto;
    return r;
  };
  QList<EntradaManifiesto> entradas;
  QString fallo;
  if (!LeerManifiesto(copia, entradas, &fallo)) return fallar(fallo);
  const auto verificado = [&](const QString& nombre) {
    for (const EntradaManifiesto& e : entradas)
      if (e.Fichero.compare(nombre, Qt::CaseInsensitive) == 0) {
        const QString ruta = QDir(copia).filePath(e.Fichero);
        return QFileInfo(ruta).size() == e.Tamano && HuellaFichero(ruta) == e.Sha256 ? ruta : QString();
      }
    return QString();
  };
  QString principal;
  for (const EntradaManifiesto& e : entradas)
    if (NumeroDeVolumen(e.Fichero) < 0 && e.Fichero.endsWith(QStringLiteral(".mdb"), Qt::CaseInsensitive))
      principal = verificado(e.Fichero);
  if (principal.isEmpty()) return fallar(M(30).arg(Nativa(QDir(copia).filePath(QStringLiteral("BDDKarvolenta.mdb")))));
  bd::Conexion origen;
  if (origen.Abrir(principal) != bd::Apertura::Abierta) return fallar(M(42).arg(Nativa(principal)));

  // Each document's row as the backup has it, and its pages read out of a volume that verifies.
  struct Documento {
    qint64 Codigo = 0;
    QStringList Campos;
    QVariantList Valores;
    QString Base;
    QStringList Paginas;  // files in the private folder
    QList<TextoPagina> Textos;  // the pages' recognised text, as the backup has it
  };
  QList<Documento> documentos;
  QTemporaryDir temporal;  // the owner's alone: the pages pass through it deciphered
  if (!temporal.isValid()) return fallar(R(17).arg(Nativa(temporal.path()), temporal.errorString()));
  std::map<QString, QString> volumenes;  // by name: the verified path, "" for one that does not
  for (qint64 codigo : codigos) {
    Documento d;
    d.Codigo = codigo;
    bd::Consulta q = origen.Seleccionar(QStringLiteral("select * from documentos where iddocumento = ?"), {codigo});
    if (!q.Valida() || q.Fin()) return fallar(R(27).arg(codigo));
    for (int i = 0; i < q.NumCampos(); ++i) {
      d.Campos.append(q.Nombre(i));
      d.Valores.append(q.Valor(i));
    }
    d.Base = q.Valor(QStringLiteral("basedocumento")).toString();
    q.Cerrar();
    if (NumeroDeVolumen(d.Base) >= 0) {
      if (!volumenes.count(d.Base.toLower())) volumenes[d.Base.toLower()] = verificado(d.Base);
      const QString volumen = volumenes[d.Base.toLower()];
      if (volumen.isEmpty()) return fallar(R(39).arg(codigo).arg(d.Base));
      const int paginas = ContarPaginas(QString::number(codigo), volumen);
      if (paginas <= 0) return fallar(R(39).arg(codigo).arg(d.Base));
      for (int p = 1; p <= paginas; ++p) {
        QByteArray datos;
        if (LeerImagen(QString::number(codigo), volumen, datos, nullptr, p) != LecturaImagen::Leida)
          return fallar(R(39).arg(codigo).arg(d.Base));
        const QString fichero = temporal.filePath(QStringLiteral("%1-%2").arg(codigo).arg(p));
        QFile f(fichero);
        if (!f.open(QIODevice::WriteOnly) || !HacerPrivado(f) || f.write(datos) != datos.size() || !f.flush())
          return fallar(R(17).arg(Nativa(fichero), f.errorString()));
        d.Paginas.append(fichero);
        TextoPagina t;
        t.Pagina = p;
        if (LeerTextoPagina(origen, codigo, p, &t.Texto, &t.Palabras)) d.Textos.append(t);
      }
    }
    documentos.append(d);
  }
  origen.Cerrar();
  for (const auto& [nombre, ruta] : volumenes)
    if (!ruta.isEmpty()) bd::SoltarConexiones(ruta);

  for (const Documento& d : std::as_const(documentos)) {
    bool ok = false;
    const qlonglong n = Conexion.Escalar(QStringLiteral("select count(*) from documentos where iddocumento = ?"),
                                         {d.Codigo}, &ok).toLongLong();
    if (!ok) return fallar(Conexion.TextoErrores());
    if (n > 0) r.Existentes.append(d.Codigo);
  }
  if (!r.Existentes.isEmpty() && !reemplazar) {
    QStringList t;
    for (qint64 c : std::as_const(r.Existentes)) t.append(QString::number(c));
    return fallar(R(26).arg(t.join(QStringLiteral(", "))));
  }

  // As a save: the main database's write lock first, each image stored before the row that
  // names it, the rows committed together.
  if (!Conexion.Bloquear()) return fallar(Conexion.HayConflictoBloqueo() ? M(32) : Conexion.TextoErrores());
  for (const Documento& d : std::as_const(documentos)) {
    // On a server, the record's own lock as a save takes it (the file's write lock covers it).
    if (!Conexion.BloquearClave(QStringLiteral("Documentos"), d.Codigo)) {
      const QString por = Conexion.HayConflictoBloqueo() ? M(32) : Conexion.TextoErrores();
      Conexion.Deshacer();
      return fallar(por);
    }
    QString base = d.Base;
    if (!d.Paginas.isEmpty() &&
        !GrabarPaginas(QString::number(d.Codigo), base, !r.Existentes.contains(d.Codigo), d.Paginas)) {
      Conexion.Deshacer();
      return fallar(R(39).arg(d.Codigo).arg(d.Base));
    }
    QStringList marcas;
    QVariantList valores = d.Valores;
    for (int i = 0; i < d.Campos.size(); ++i) {
      marcas.append(QStringLiteral("?"));
      if (d.Campos.at(i).compare(QStringLiteral("basedocumento"), Qt::CaseInsensitive) == 0) valores[i] = base;
    }
    if (!Conexion.Ejecutar(QStringLiteral("delete from documentos where iddocumento = ?"), {d.Codigo}) ||
        !Conexion.Ejecutar(QStringLiteral("insert into documentos (%1) values (%2)")
                               .arg(d.Campos.join(QStringLiteral(", ")), marcas.join(QStringLiteral(", "))),
                           valores) ||
        !EncolarTexto(Conexion, d.Codigo) ||
        (!d.Textos.isEmpty() && !EscribirTextosPropios(Conexion, d.Codigo, d.Textos))) {
      const QString por = Conexion.TextoErrores();
      Conexion.Deshacer();
      return fallar(por);
    }
    // The counter never hands out a code a restored document has.
    if (!Conexion.Ejecutar(QStringLiteral("update contadores set contador = ? where nomtabla = 'Documentos' and contador <= ?"),
                           {d.Codigo + 1, d.Codigo})) {
      const QString por = Conexion.TextoErrores();
      Conexion.Deshacer();
      return fallar(por);
    }
    r.Restaurados.append(d.Codigo);
  }
  if (!Conexion.Confirmar()) {
    const QString por = Conexion.TextoErrores();
    Conexion.Deshacer();
    r.Restaurados.clear();
    return fallar(por);
  }
  QStringList t;
  for (qint64 c : std::as_const(r.Restaurados)) t.append(QString::number(c));
  r.Hecha = true;
  r.Informe = R(24).arg(Nativa(copia), t.join(QStringLiteral(", ")));
  return r;
}
