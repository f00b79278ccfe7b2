#include "maintenance/CambioClave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <map>

#include "base/Errores.h"
#include "base/Estado.h"
#include "data/ClavesArchivo.h"
#include "data/HuellasImagenes.h"
#include "data/TextosDocumentos.h"
#include "maintenance/ComprobacionArchivo.h"
#include "platform/Durabilidad.h"
#include "platform/PresenciaArchivo.h"
#include "platform/db/Conexion.h"
#include "platform/db/ConexionesGuardadas.h"
#include "platform/db/Recifrado.h"
#include "volumes/VolumenesImagen.h"

namespace {

// The change of key's own texts, in the catalogue.
QString T318(int n) { return Traduccion.SustMen(318, qint16(n)); }

using bd::cifrado::Llave;

// The copy under the new key is written beside the file it replaces: the rename is then one
// step on one file system.
const QString SufijoCopiaClave = QStringLiteral(".clau-nova");

QString Nativa(const QString& ruta) { return QDir::toNativeSeparators(ruta); }

QString TextoParado() {
  return T318(1);
}

// The volume files of the archive's image folder, by number.
std::map<int, QString> Volumenes(const QString& carpeta) {
  std::map<int, QString> r;
  if (carpeta.isEmpty()) return r;
  const QStringList nombres =
      QDir(carpeta).entryList({QStringLiteral("*.mdb")}, QDir::Files | QDir::Hidden);
  for (const QString& n : nombres)
    if (const int k = NumeroDeVolumen(n); k >= 0) r.emplace(k, QDir(carpeta).filePath(n));
  return r;
}

class Cambio {
 public:
  Cambio(const QString& rutaBDD, const QString& carpeta, const bd::cifrado::Llave& actual,
         const bd::cifrado::Llave& nueva, const AvisoCambioClave& aviso)
      : m_ruta(rutaBDD), m_carpeta(carpeta), m_actual(actual), m_nueva(nueva), m_aviso(aviso) {}

  ResultadoCambioClave Ejecutar(bool reanudando) {
    if (!m_nueva.Valida() || m_nueva.Antigua())
      return Fallar(T318(2));
    // Files already under the new key (a change cut short) are known by it.
    bd::cifrado::AnadirLlaveConocida(m_nueva);
    if (bd::EsRutaServidor(m_ruta)) return EjecutarServidor(reanudando);

    if (m_principal.Abrir(m_ruta) != bd::Apertura::Abierta)
      return Fallar(T318(3)
                        .arg(Nativa(m_ruta), m_principal.TextoErrores()));
    if (m_principal.LlaveFichero() == m_nueva) {
      // The main database goes last: under the new key, the change was already complete.
      m_principal.Cerrar();
      bd::cifrado::PonerLlaveActual(m_nueva);
      m_resultado.Hecho = true;
      m_resultado.Informe = TextoHecho();
      return m_resultado;
    }
    if (!(m_principal.LlaveFichero() == m_actual))
      return Fallar(T318(4));

    // No workstation saves while files change keys: every save takes this lock first.
    const auto ocupado = [this] {
      return Fallar(
          T318(5));
    };
    if (!m_principal.Bloquear()) return ocupado();
    // The change is recorded, and committed, before any file is touched: a cut from here on
    // is finished by whoever opens the archive next with its current key. The lock is taken
    // again at once; should another save slip in between, the change is only recorded.
    if (!reanudando && !(GrabarCambioPendiente(m_principal, m_actual, m_nueva) &&
                         m_principal.Confirmar()))
      return Fallar(T318(6)
                        .arg(m_principal.TextoErrores()));
    if (!reanudando && !m_principal.Bloquear()) return ocupado();
    QList<Llave> anteriores;
    LeerLlavesAnteriores(m_principal, m_actual, anteriores);

    const std::map<int, QString> volumenes = Volumenes(m_carpeta);
    m_total = qint64(volumenes.size()) + 1;
    for (const auto& [numero, ruta] : volumenes) {
      Q_UNUSED(numero);
      if (!CambiarFichero(ruta, nullptr)) return Terminar();
      ++m_hechos;
    }
    // Last, the main database, with its record of keys rewritten under the new key.
    anteriores.prepend(m_actual);
    if (!CambiarFichero(m_ruta, &anteriores)) return Terminar();
    m_principal.Deshacer();
    m_principal.Cerrar();
    bd::cifrado::PonerLlaveActual(m_nueva);
    for (const Llave& l : anteriores) bd::cifrado::AnadirLlaveConocida(l);
    m_resultado.Hecho = true;
    m_resultado.Informe = TextoHecho();
    return m_resultado;
  }

 private:
  // On a server the files are the server's; what this archive's key guards there is every
  // sealed value, each sealed again under the new key, volume by volume and then the texts.
  // Values other workstations store meanwhile are sealed under the key they have, which stays
  // known as an earlier key: nothing is lost, and a second change takes them too.
  ResultadoCambioClave EjecutarServidor(bool reanudando) {
    if (m_principal.Abrir(m_ruta) != bd::Apertura::Abierta)
      return Fallar(T318(7)
                        .arg(m_principal.TextoErrores()));
    const EstadoClaves estado = LeerEstadoClaves(m_principal);
    if (!estado.Leido)
      return Fallar(m_principal.TextoErrores());
    if (EsLlaveDelArchivo(estado, m_nueva) && !estado.CambioPendiente) {
      m_principal.Cerrar();
      bd::cifrado::PonerLlaveActual(m_nueva);
      m_resultado.Hecho = true;
      m_resultado.Informe = TextoHecho();
      return m_resultado;
    }
    if (estado.Propia ? !EsLlaveDelArchivo(estado, m_actual) : !m_actual.Antigua())
      return Fallar(T318(8));
    if (!reanudando && !GrabarCambioPendiente(m_principal, m_actual, m_nueva))
      return Fallar(T318(6)
                        .arg(m_principal.TextoErrores()));
    QList<Llave> anteriores;
    if (!m_actual.Antigua()) LeerLlavesAnteriores(m_principal, m_actual, anteriores);
    for (const Llave& l : anteriores) bd::cifrado::AnadirLlaveConocida(l);
    bd::cifrado::AnadirLlaveConocida(m_actual);

    QStringList tablas;
    {
      bd::Consulta q = m_principal.Seleccionar(QStringLiteral(
          "select tablename from pg_tables where schemaname = current_schema() and tablename ~ "
          "'^imagen[0-9]+$' order by length(tablename), tablename"));
      for (; q.Valida() && !q.Fin(); q.Siguiente()) tablas.append(q.Valor(0).toString());
      if (!q.Valida()) return Fallar(m_principal.TextoErrores());
    }
    // Values in the clear are sealed only for an archive getting its first key of its own.
    const bool claro = m_actual.Antigua();
    qint64 danados = 0;
    m_total = tablas.size() + 1;
    const auto avisar = [this](const QString& que) {
      return [this, que](qint64 hechos, qint64 total) {
        m_resultado.Ficheros = int(m_valores + hechos);
        if (hechos >= total) m_valores += total;
        return Avisar(int(hechos * 100 / qMax<qint64>(1, total)), que);
      };
    };
    for (const QString& tabla : tablas) {
      bd::Conexion volumen;
      const QString nombre = QStringLiteral("Imagen%1.mdb").arg(tabla.mid(6));
      qint64 malos = 0;
      if (volumen.Abrir(bd::RutaServidor(nombre)) != bd::Apertura::Abierta ||
          !ResellarVolumenServidor(volumen, m_nueva, avisar(nombre), claro, &malos)) {
        m_error = volumen.TextoErrores();
        return Terminar();
      }
      danados += malos;
      ++m_hechos;
    }
    qint64 malos = 0;
    if (!ResellarTextosServidor(m_principal, m_nueva, avisar(QStringLiteral("textos")), claro,
                                &malos)) {
      m_error = m_principal.TextoErrores();
      return Terminar();
    }
    danados += malos;
    malos = 0;
    if (!ResellarHuellasServidor(m_principal, m_nueva, claro, &malos)) {
      m_error = m_principal.TextoErrores();
      return Terminar();
    }
    danados += malos;
    // The key it had stays for the CD-ROM files made under it (the old shared key too).
    anteriores.prepend(m_actual);
    if (!GrabarClaves(m_principal, m_nueva, anteriores))
      return Fallar(T318(9)
                        .arg(m_principal.TextoErrores()));
    m_principal.Cerrar();
    bd::cifrado::PonerLlaveActual(m_nueva);
    for (const Llave& l : anteriores) bd::cifrado::AnadirLlaveConocida(l);
    m_resultado.Hecho = true;
    m_resultado.Informe = TextoHecho();
    if (danados > 0)
      m_resultado.Informe +=
          QLatin1Char(' ') +
          T318(10)
              .arg(danados);
    return m_resultado;
  }

  QString TextoHecho() const {
    if (bd::EsRutaServidor(m_ruta))
      return T318(11)
          .arg(m_resultado.Ficheros);
    return T318(12)
        .arg(m_resultado.Ficheros);
  }

  ResultadoCambioClave Fallar(const QString& texto) {
    m_principal.Deshacer();
    m_principal.Cerrar();
    m_resultado.Hecho = false;
    m_resultado.Informe = texto;
    return m_resultado;
  }

  ResultadoCambioClave Terminar() {
    if (m_parado) {
      m_resultado.Parado = true;
      return Fallar(TextoParado());
    }
    return Fallar(m_error);
  }

  bool Avisar(int porcentajeFichero, const QString& ruta) {
    if (!m_aviso) return true;
    const int porcentaje =
        int((m_hechos * 100 + qBound(0, porcentajeFichero, 100)) / qMax<qint64>(1, m_total));
    if (!m_aviso(qMin(99, porcentaje), QFileInfo(ruta).fileName())) m_parado = true;
    return !m_parado;
  }

  // Rewrites one file under the new key: a checked copy beside it, renamed over it. A file
  // already under the new key is left as it is. With `claves`, the copy's record of keys is
  // rewritten under the new key with those earlier keys, and the pending change dropped.
  bool CambiarFichero(const QString& ruta, const QList<Llave>* claves) {
    if (!Avisar(0, ruta)) return false;
    const QString copia = ruta + SufijoCopiaClave;
    // What a cut left of an earlier attempt is only ever a copy that never took the place of
    // the file.
    QFile::remove(copia);
    QFile::remove(copia + QStringLiteral("-journal"));
    {
      bd::Conexion fichero;
      const bd::Apertura a = fichero.Abrir(ruta);
      if (a != bd::Apertura::Abierta) {
        m_error = T318(13)
                      .arg(Nativa(ruta), fichero.TextoErrores());
        return false;
      }
      if (fichero.LlaveFichero() == m_nueva && !claves) return true;
    }
    QList<bd::ErrorMotor> errores;
    quint32 danada = 0;
    const bool copiado = bd::RecifrarFichero(
        ruta, copia, m_nueva, [&](int porcentaje) { return Avisar(porcentaje, ruta); }, errores,
        &danada);
    if (!copiado) {
      if (danada) {
        m_error = T318(30).arg(danada).arg(Nativa(ruta));
      } else if (!m_parado) {
        QStringList textos;
        for (const bd::ErrorMotor& e : errores) textos.append(e.Descripcion);
        m_error = T318(14).arg(Nativa(ruta), textos.join(QStringLiteral("; ")));
      }
      return false;
    }
    if (claves) {
      bd::Conexion nueva;
      const bool ok = nueva.Abrir(copia) == bd::Apertura::Abierta &&
                      nueva.LlaveFichero() == m_nueva && GrabarClaves(nueva, m_nueva, *claves);
      const QString detalle = nueva.TextoErrores();
      nueva.Cerrar();
      if (!ok) {
        QFile::remove(copia);
        m_error = T318(15)
                      .arg(Nativa(ruta), detalle);
        return false;
      }
    }
    QFile::setPermissions(copia, QFile::permissions(ruta));
    // A connection this process keeps for reading the file would go on reading the old one.
    bd::SoltarConexiones(ruta);
    QString error;
    if (!SustituirFichero(copia, ruta, &error)) {
      QFile::remove(copia);
      m_error = T318(16)
                    .arg(Nativa(ruta), error);
      return false;
    }
    ++m_resultado.Ficheros;
    m_resultado.Bytes += QFileInfo(ruta).size();
    return true;
  }

  const QString m_ruta, m_carpeta;
  const Llave m_actual, m_nueva;
  const AvisoCambioClave& m_aviso;
  bd::Conexion m_principal;
  ResultadoCambioClave m_resultado;
  QString m_error;
  bool m_parado = false;
  qint64 m_hechos = 0, m_total = 1;
  qint64 m_valores = 0;  // on a server, values sealed again in the tables done
};

// Other workstations with the archive open would be left with files replaced under them. A
// presence that cannot be told (a folder where its file cannot be made) keeps the rule of
// before: the main database's write lock, held throughout, keeps the others from saving.
bool SoloEnArchivo(const ArchivoExclusivo& solo) { return solo.Estado() != EstadoPresencia::Ocupada; }

ResultadoCambioClave Rechazo(const ArchivoExclusivo&) {
  ResultadoCambioClave r;
  r.Informe = Traduccion.SustMen(320, 6);
  return r;
}

}  // namespace

ResultadoCambioClave CambiarClaveArchivo(const QString& rutaBDD, const QString& carpetaVolumenes,
                                         const bd::cifrado::Llave& nueva,
                                         const AvisoCambioClave& aviso) {
  bd::Conexion propia;
  const auto solo = ArchivoParaSi(rutaBDD, &Conexion, propia);
  if (!SoloEnArchivo(*solo)) return Rechazo(*solo);
  Cambio cambio(rutaBDD, carpetaVolumenes, bd::cifrado::LlaveActual(), nueva, aviso);
  return cambio.Ejecutar(false);
}

bool HayCambioClavePendiente(bd::Conexion& principal) {
  return LeerEstadoClaves(principal).CambioPendiente;
}

ResultadoCambioClave ReanudarCambioClave(const QString& rutaBDD, const QString& carpetaVolumenes,
                                         const bd::cifrado::Llave& siguiente,
                                         const AvisoCambioClave& aviso) {
  bd::Conexion propia;
  const auto solo = ArchivoParaSi(rutaBDD, &Conexion, propia);
  if (!SoloEnArchivo(*solo)) return Rechazo(*solo);
  const Llave actual = bd::cifrado::LlaveActual();
  Llave nueva = siguiente;
  if (!nueva.Valida()) {
    bd::Conexion principal;
    if (principal.Abrir(rutaBDD) == bd::Apertura::Abierta)
      LeerCambioPendiente(principal,
                          principal.EsServidor() ? actual : principal.LlaveFichero(), nueva);
  }
  Cambio cambio(rutaBDD, carpetaVolumenes, actual, nueva, aviso);
  return cambio.Ejecutar(true);
}
