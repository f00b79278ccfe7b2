#include "transfer/MudanzaArchivo.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <map>
#include <optional>

#include "base/Carpetas.h"
#include "base/Errores.h"
#include "base/Estado.h"
#include "base/Registro.h"
#include "data/Contadores.h"
#include "data/Conversiones.h"
#include "data/EsquemaBDD.h"
#include "data/HuellasImagenes.h"
#include "data/TextosDocumentos.h"
#include "data/ValoresSellados.h"
#include "platform/Durabilidad.h"
#include "platform/FicherosPrivados.h"
#include "platform/PresenciaArchivo.h"
#include "platform/db/Conexion.h"
#include "platform/db/ConexionesGuardadas.h"
#include "platform/db/UriServidor.h"
#include "volumes/IdentidadArchivo.h"
#include "volumes/VolumenesImagen.h"

namespace {

// The main database's tables whose rows are copied first, in this order; every other table of
// the source follows, by name. The text's tables go their own way (CopiarTextos): their values
// are sealed or not by each side, and each engine has its own index of them.
const QStringList TablasPrimeras{QStringLiteral("contadores"), QStringLiteral("categorias"),
                                 QStringLiteral("documentos"), QStringLiteral("pargenerales")};
const QStringList TablasTextosPropias{QStringLiteral("textosdocumentos"),
                                      QStringLiteral("textospendientes")};

// The key of the server's lock a move holds on the destination database while it works.
const QString CerrojoMudanza = QStringLiteral("select pg_try_advisory_lock(hashtext('%1'))::int")
                                   .arg(QLatin1String(EsquemaMudanza));

QString Nativa(const QString& ruta) { return QDir::toNativeSeparators(ruta); }

// The files of a move into files: each file under its name and the move's suffix, and beside
// the main database the list of volumes the last step renames.
QString Obra(const QString& ruta) { return ruta + QLatin1String(SufijoMudanza); }
QString ListaObra(const UbicacionArchivo& u) {
  return Obra(u.RutaPrincipal()) + QStringLiteral("-volumenes");
}

// A move into files, or the clearing of what one left, has the destination to itself: the
// archive's own exclusive presence there, which the system lets go when the process ends, also
// when it is killed. The presence file it makes where there is no archive goes with it.
class CerrojoFicheros {
 public:
  explicit CerrojoFicheros(const UbicacionArchivo& u)
      : m_principal(u.RutaPrincipal()),
        m_nuevo(!QFileInfo::exists(RutaPresencia(m_principal))),
        m_cerrojo(m_principal) {}
  ~CerrojoFicheros() {
    m_cerrojo.Soltar();
    if (m_nuevo && !QFileInfo::exists(m_principal)) QFile::remove(RutaPresencia(m_principal));
  }
  CerrojoFicheros(const CerrojoFicheros&) = delete;
  CerrojoFicheros& operator=(const CerrojoFicheros&) = delete;
  bool Tomado() const { return m_cerrojo.Tomado(); }
  bool Ocupado() const { return m_cerrojo.Estado() == EstadoPresencia::Ocupada; }
  // Why it could not be taken, in the user's language.
  QString Texto(const QString& descrito) const {
    return Ocupado() ? Traduccion.SustMen(305, 21).arg(descrito)
                     : Traduccion.SustMen(305, 25).arg(Nativa(RutaPresencia(m_principal))) +
                           QStringLiteral(": ") + m_cerrojo.Error();
  }

 private:
  const QString m_principal;
  const bool m_nuevo;
  ArchivoExclusivo m_cerrojo;
};

QString TextoEngine(const bd::Conexion& c) {
  return c.Errores().isEmpty() ? QString() : TextoErrorMotor(c.Errores().first());
}

QString TextoErroresMotor(const QList<bd::ErrorMotor>& errores) {
  return errores.isEmpty() ? QString() : TextoErrorMotor(errores.first());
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
  explicit ServidorDeLaMudanza(const QString& uri)
      : m_anterior(bd::Servidor()), m_esquema(bd::EsquemaServidor()) {
    bd::SoltarConexiones();
    bd::PonerServidor(uri);
  }
  ~ServidorDeLaMudanza() {
    bd::SoltarConexiones();
    bd::PonerServidor(m_anterior);
    bd::PonerEsquemaServidor(m_esquema);
  }
  ServidorDeLaMudanza(const ServidorDeLaMudanza&) = delete;
  ServidorDeLaMudanza& operator=(const ServidorDeLaMudanza&) = delete;

 private:
  QString m_anterior, m_esquema;
};

// What a move cut short left in files: the move's files, the list of its last step and its
// lock, beside the main database and among the volumes.
QStringList FicherosObra(const UbicacionArchivo& u) {
  QStringList r;
  const QString principal = u.RutaPrincipal();
  // The list of a move killed after its main database took its name, before the list went: the
  // move was done, and the list names nothing left to clear. It goes without a word.
  if (QFileInfo::exists(principal) && QFileInfo::exists(ListaObra(u))) QFile::remove(ListaObra(u));
  for (const QString& f :
       {Obra(principal), Obra(principal) + QStringLiteral("-journal"), ListaObra(u)})
    if (QFileInfo::exists(f)) r.append(f);
  static const QRegularExpression nombre(
      QStringLiteral("^imagen\\d{1,5}\\.mdb%1(-journal)?$")
          .arg(QRegularExpression::escape(QLatin1String(SufijoMudanza))),
      QRegularExpression::CaseInsensitiveOption);
  const QDir carpeta(u.CarpetaVolumenes);
  for (const QString& f : carpeta.entryList(QDir::Files | QDir::Hidden))
    if (nombre.match(f).hasMatch()) r.append(carpeta.filePath(f));
  return r;
}

// Clears what a move into files left, the lock being this process's. The volumes its last step
// renamed into place go too while the main database has not its own name: then no archive is
// there yet, and those volumes are the move's. With the main database in place the archive is
// finished, and only the move's own names go.
bool BorrarObraFicheros(const UbicacionArchivo& u, QString& texto) {
  bd::SoltarConexiones();
  const bool terminado = QFileInfo::exists(u.RutaPrincipal());
  QStringList quitar = FicherosObra(u);
  QFile lista(ListaObra(u));
  if (!terminado && lista.open(QIODevice::ReadOnly)) {
    for (const QByteArray& linea : lista.readAll().split('\n')) {
      const QString nombre = QFileInfo(QString::fromUtf8(linea.trimmed())).fileName();
      if (nombre.isEmpty()) continue;
      const QString ruta = PonerBarra(u.CarpetaVolumenes) + nombre;
      quitar << ruta << ruta + QStringLiteral("-journal");
    }
    lista.close();
  }
  // The list last: while any of what it names is left, a second clearing still finds it.
  quitar.removeAll(ListaObra(u));
  quitar.append(ListaObra(u));
  for (const QString& f : std::as_const(quitar)) {
    if ((QFileInfo::exists(f) || QFileInfo(f).isSymLink()) && !QFile::remove(f)) {
      texto = Traduccion.SustMen(305, 24).arg(Nativa(f));
      return false;
    }
  }
  CarpetaADisco(u.CarpetaVolumenes);
  CarpetaADisco(u.Carpeta);
  return true;
}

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
    if (!ComprobarOrigen() || !TomarCerrojo() || !LimpiarSobrante() || !ComprobarDestino())
      return m_r;
    // From here on everything the move writes is its unfinished copy.
    if (DestinoServidor()) bd::PonerEsquemaServidor(QLatin1String(EsquemaMudanza));
    bool ok = CopiarPrincipal() && CopiarVolumenes() && Verificar();
    m_origenPrincipal.Cerrar();
    ok = ok && Instalar();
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

  bool DestinoServidor() const { return !m_destino.Servidor.isEmpty(); }
  // Where the move writes the main database and each volume until the last step.
  QString ObraPrincipal() const {
    return DestinoServidor() ? m_destino.RutaPrincipal() : Obra(m_destino.RutaPrincipal());
  }
  QString ObraVolumen(int k) const {
    return DestinoServidor() ? m_destino.RutaVolumen(k)
                             : Obra(PonerBarra(m_destino.CarpetaVolumenes) + NombreVolumen(k));
  }

  // The destination is the move's alone while it works: on a server a lock of the database
  // held by the connection that also makes the last step (the server lets it go with that
  // session, which ends only once the server is done with the step, also when the process is
  // killed), in files the archive's exclusive presence there.
  bool TomarCerrojo() {
    if (DestinoServidor()) {
      const bd::Apertura a = bd::AbrirBaseServidor(m_cerrojoServidor);
      if (a != bd::Apertura::Abierta)
        return FallarApertura(m_destino.RutaPrincipal(), a, m_cerrojoServidor);
      bool ok = false;
      const qlonglong tomado = m_cerrojoServidor.Escalar(CerrojoMudanza, {}, &ok).toLongLong();
      if (!ok) return Fallar(TextoEngine(m_cerrojoServidor));
      if (tomado != 1) return Fallar(Traduccion.SustMen(305, 21).arg(m_destino.Describir()));
      return true;
    }
    if (!QFileInfo::exists(m_destino.Carpeta)) return true;  // made later, with no one in it
    m_cerrojoFicheros = std::make_unique<CerrojoFicheros>(m_destino);
    if (m_cerrojoFicheros->Tomado()) return true;
    const QString texto = m_cerrojoFicheros->Texto(m_destino.Describir());
    m_cerrojoFicheros.reset();
    return Fallar(texto);
  }

  // What a move cut short left here goes first, said through the phase Limpiando.
  bool LimpiarSobrante() {
    bool hay = false;
    if (DestinoServidor()) {
      QList<bd::ErrorMotor> errores;
      if (!bd::HayEsquemaServidor(m_destino.RutaPrincipal(), QLatin1String(EsquemaMudanza), hay,
                                  errores))
        return Fallar(TextoErroresMotor(errores));
      if (!hay) return true;
      if (!Avisar(FaseMudanza::Limpiando, -1, m_destino.Describir())) return false;
      if (!bd::BorrarEsquemaServidor(m_destino.RutaPrincipal(), QLatin1String(EsquemaMudanza),
                                     errores))
        return Fallar(
            Traduccion.SustMen(305, 22).arg(m_destino.Describir(), TextoErroresMotor(errores)));
      return true;
    }
    QStringList obra = FicherosObra(m_destino);
    if (obra.isEmpty()) return true;
    if (!Avisar(FaseMudanza::Limpiando, -1, m_destino.Describir())) return false;
    QString texto;
    if (!BorrarObraFicheros(m_destino, texto))
      return Fallar(Traduccion.SustMen(305, 22).arg(m_destino.Describir(), texto));
    return true;
  }

  // The last step: the checked copy becomes the archive at once. On a server one transaction
  // moves the move's schema into the database's own; in files each volume takes its name and
  // then the main database takes its own, each by one rename flushed with its folder, after the
  // list of the volumes is on the disk for a clearing to find.
  bool Instalar() {
    if (!Avisar(FaseMudanza::Instalando, -1, m_destino.Describir())) return false;
    bd::SoltarConexiones();
    if (DestinoServidor()) {
      bd::PonerEsquemaServidor(QString());
      QList<bd::ErrorMotor> errores;
      if (!bd::ConsolidarEsquemaServidor(m_cerrojoServidor, QLatin1String(EsquemaMudanza), errores))
        return Fallar(TextoErroresMotor(errores));
      return true;
    }
    QByteArray lista;
    for (int k : std::as_const(m_volumenesEscritos)) lista += NombreVolumen(k).toUtf8() + '\n';
    {
      QSaveFile f(ListaObra(m_destino));
      if (!f.open(QIODevice::WriteOnly) || f.write(lista) != lista.size() || !f.commit())
        return Fallar(Traduccion.SustMen(305, 26).arg(Nativa(ListaObra(m_destino))));
    }
    if (!FicheroADisco(ListaObra(m_destino)) || !CarpetaADisco(m_destino.Carpeta))
      return Fallar(Traduccion.SustMen(305, 26).arg(Nativa(ListaObra(m_destino))));
    QString error;
    for (int k : std::as_const(m_volumenesEscritos))
      if (!SustituirFichero(ObraVolumen(k),
                            PonerBarra(m_destino.CarpetaVolumenes) + NombreVolumen(k), &error))
        return Fallar(error);
    if (!SustituirFichero(ObraPrincipal(), m_destino.RutaPrincipal(), &error)) return Fallar(error);
    // Done: what is left of the move's own is no longer needed by anyone.
    QFile::remove(ListaObra(m_destino));
    CarpetaADisco(m_destino.Carpeta);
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
      return Fallar(
          TextoIdioma(QStringLiteral("L'arxiu d'origen no té el paràmetre 1001."),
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
    m_r.Documentos = int(m_origenPrincipal
                             .Escalar(QStringLiteral("select count(*) from "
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
      // A folder made just now: its lock is taken now.
      return m_cerrojoFicheros || TomarCerrojo();
    }
    return Fallar(TextoIdioma(QStringLiteral("A la carpeta de destí ja hi ha un arxiu: %1"),
                              QStringLiteral("En la carpeta de destino ya hay un archivo: %1"))
                      .arg(Nativa(presentes.join(QStringLiteral(", ")))));
  }

  // The tables of the source's main database to copy, the first ones in their order and the
  // rest by name: every table but the engine's own, the text's (copied apart) and, on a server,
  // the volumes' tables.
  bool ListarTablas() {
    QStringList todas;
    bd::Consulta c = m_origenPrincipal.Seleccionar(
        m_origenPrincipal.EsServidor()
            ? QStringLiteral("select lower(tablename) from pg_tables where schemaname = "
                             "current_schema() and tablename !~ '^imagen[0-9]+$'")
            : QStringLiteral("select lower(name), sql from sqlite_master where type = 'table' "
                             "and name not like 'sqlite%'"));
    QStringList virtuales;
    for (; c.Valida() && !c.Fin(); c.Siguiente()) {
      todas.append(c.Valor(0).toString());
      if (!m_origenPrincipal.EsServidor() &&
          c.Valor(1).toString().startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive))
        virtuales.append(c.Valor(0).toString());
    }
    if (!c.Valida()) return Fallar(TextoEngine(m_origenPrincipal));
    // A virtual table (the text's index) and its own tables are the engine's, made with it.
    todas.erase(std::remove_if(todas.begin(), todas.end(),
                               [&](const QString& t) {
                                 if (TablasTextosPropias.contains(t)) return true;
                                 for (const QString& v : virtuales)
                                   if (t == v || t.startsWith(v + u'_')) return true;
                                 return false;
                               }),
                todas.end());
    m_tablas.clear();
    for (const QString& t : TablasPrimeras)
      if (todas.contains(t)) m_tablas.append(t);
    std::sort(todas.begin(), todas.end());
    for (const QString& t : std::as_const(todas))
      if (!m_tablas.contains(t)) m_tablas.append(t);
    return true;
  }

  // Whether the destination has the table; *ok false when it cannot tell.
  bool HayTablaDestino(bd::Conexion& d, const QString& tabla, bool* ok) {
    return (d.EsServidor()
                ? d.Escalar(QStringLiteral("select count(*) from pg_tables where schemaname = "
                                           "current_schema() and tablename = ?"),
                            {tabla}, ok)
                : d.Escalar(QStringLiteral("select count(*) from sqlite_master where type = "
                                           "'table' and lower(name) = ?"),
                            {tabla}, ok))
               .toLongLong() > 0;
  }

  // The statements that make a table of the source in the destination, when the destination's
  // schema has not made it: a table another part of the program adds to the archive when it
  // first needs it. From a file, the table's own statements, which the server's side of the
  // engine takes in the file engine's words; from a server, the columns and key as the server
  // describes them, in those words.
  bool SentenciasTabla(const QString& tabla, QStringList& sentencias) {
    sentencias.clear();
    if (!m_origenPrincipal.EsServidor()) {
      bd::Consulta c = m_origenPrincipal.Seleccionar(
          QStringLiteral("select sql from sqlite_master where lower(tbl_name) = ? and sql is not "
                         "null and type in ('table', 'index') order by type = 'index'"),
          {tabla});
      for (; c.Valida() && !c.Fin(); c.Siguiente()) sentencias.append(c.Valor(0).toString());
      return c.Valida() || Fallar(TextoEngine(m_origenPrincipal));
    }
    QStringList columnas;
    bd::Consulta c = m_origenPrincipal.Seleccionar(
        QStringLiteral("select column_name, data_type, character_maximum_length, is_nullable "
                       "from information_schema.columns where table_schema = current_schema() "
                       "and table_name = ? order by ordinal_position"),
        {tabla});
    for (; c.Valida() && !c.Fin(); c.Siguiente()) {
      const QString tipo = c.Valor(1).toString().toLower();
      QString declarado;
      if (tipo == QLatin1String("smallint"))
        declarado = QStringLiteral("TINYINT");
      else if (tipo.contains(QLatin1String("int")) || tipo == QLatin1String("boolean"))
        declarado = QStringLiteral("INTEGER");
      else if (tipo == QLatin1String("character varying") && c.Valor(2).toInt() > 0)
        declarado = QStringLiteral("VARCHAR(%1) COLLATE NOCASE").arg(c.Valor(2).toInt());
      else if (tipo == QLatin1String("text") || tipo.startsWith(QLatin1String("char")))
        declarado = QStringLiteral("TEXT COLLATE NOCASE");
      else if (tipo == QLatin1String("bytea"))
        declarado = QStringLiteral("BLOB");
      else if (tipo.startsWith(QLatin1String("timestamp")) || tipo == QLatin1String("date"))
        declarado = QStringLiteral("DATETIME");
      else
        declarado = QStringLiteral("REAL");
      columnas.append(
          c.Valor(0).toString() + u' ' + declarado +
          (c.Valor(3).toString() == QLatin1String("NO") ? QStringLiteral(" NOT NULL") : QString()));
    }
    if (!c.Valida()) return Fallar(TextoEngine(m_origenPrincipal));
    QStringList clave;
    bd::Consulta k = m_origenPrincipal.Seleccionar(
        QStringLiteral("select a.attname from pg_index i join pg_attribute a on a.attrelid = "
                       "i.indrelid and a.attnum = any(i.indkey) where i.indrelid = "
                       "to_regclass(?) and i.indisprimary order by array_position(i.indkey, "
                       "a.attnum)"),
        {tabla});
    for (; k.Valida() && !k.Fin(); k.Siguiente()) clave.append(k.Valor(0).toString());
    if (!k.Valida()) return Fallar(TextoEngine(m_origenPrincipal));
    if (!clave.isEmpty())
      columnas.append(QStringLiteral("CONSTRAINT Unica PRIMARY KEY (%1)").arg(clave.join(u',')));
    sentencias.append(QStringLiteral("CREATE TABLE %1 (%2)").arg(tabla, columnas.join(u',')));
    return true;
  }

  // One table's rows, in the transaction open on `d`. A table the destination's schema made
  // with rows of its own (the general parameters, the record of keys) takes the source's
  // instead, when the source has any.
  bool CopiarTabla(bd::Conexion& d, const QString& tabla) {
    bool ok = false;
    if (!HayTablaDestino(d, tabla, &ok)) {
      if (!ok) return Fallar(TextoEngine(d));
      QStringList sentencias;
      if (!SentenciasTabla(tabla, sentencias)) return false;
      for (const QString& sql : std::as_const(sentencias))
        if (!d.Ejecutar(sql)) return FallarFila(tabla, TextoEngine(d));
    }
    bd::Consulta filas = m_origenPrincipal.Seleccionar(QStringLiteral("select * from ") + tabla);
    if (!filas.Valida()) return Fallar(TextoEngine(m_origenPrincipal));
    QStringList columnas;
    for (int i = 0; i < filas.NumCampos(); ++i) columnas.append(filas.Nombre(i).toLower());
    const QString sql = QStringLiteral("insert into ") + tabla + QStringLiteral(" (") +
                        columnas.join(u',') + QStringLiteral(") values (") +
                        QStringList(columnas.size(), QStringLiteral("?")).join(u',') +
                        QStringLiteral(")");
    if (!filas.Fin() && !d.Ejecutar(QStringLiteral("delete from ") + tabla))
      return FallarFila(tabla, TextoEngine(d));
    int copiadas = 0;
    for (; !filas.Fin(); filas.Siguiente()) {
      QVariantList valores;
      for (int i = 0; i < columnas.size(); ++i) valores.append(filas.Valor(i));
      if (!d.Ejecutar(sql, valores)) return FallarFila(tabla, TextoEngine(d));
      if (++copiadas % 500 == 0 && !Avisar(FaseMudanza::Principal, -1, tabla)) return false;
    }
    if (!filas.Valida()) return Fallar(TextoEngine(m_origenPrincipal));
    return Avisar(FaseMudanza::Principal, -1, tabla);
  }

  bool FallarFila(const QString& tabla, const QString& texto) {
    return Fallar(TextoIdioma(QStringLiteral("No es pot copiar una fila de la taula %1: %2"),
                              QStringLiteral("No se puede copiar una fila de la tabla %1: %2"))
                      .arg(tabla, texto));
  }

  bool CopiarPrincipal() {
    if (!Avisar(FaseMudanza::Principal, -1, m_destino.Describir())) return false;
    if (!ListarTablas()) return false;
    const QString ruta = ObraPrincipal();
    m_escritoPrincipal = true;
    if (!CrearBDD(ruta)) return Fallar(TextoErrorEjecucion());
    bd::Conexion d;
    const bd::Apertura a = d.Abrir(ruta);
    if (a != bd::Apertura::Abierta) return FallarApertura(ruta, a, d);
    if (!d.IniciarTransaccion()) return Fallar(TextoEngine(d));
    for (const QString& tabla : std::as_const(m_tablas)) {
      if (!CopiarTabla(d, tabla)) {
        d.Deshacer();
        return false;
      }
    }
    // The recognised text goes with its documents, so the new place need not read them again.
    if (!CopiarTextos(m_origenPrincipal, d)) {
      const QString texto =
          TextoEngine(d).isEmpty() ? TextoEngine(m_origenPrincipal) : TextoEngine(d);
      d.Deshacer();
      return FallarFila(QStringLiteral("textosdocumentos"), texto);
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
    const QString rutaDestino = ObraVolumen(v.Numero);
    bd::Conexion o, d;
    bd::Apertura a = o.Abrir(rutaOrigen);
    if (a != bd::Apertura::Abierta) return FallarApertura(rutaOrigen, a, o);
    m_volumenesEscritos.append(v.Numero);
    // The volume carries the identity of the archive it belongs to: the origin's, which the
    // copied general parameters keep.
    if (!CrearVolumenImagen(rutaDestino, bd::EsRutaServidor(rutaDestino)
                                             ? QString()
                                             : LeerIdentidadArchivo(m_origenPrincipal)))
      return Fallar(TextoErrorEjecucion());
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
      if (hay &&
          !SellarValor(d, modoDestino, ClaseValor::Imagen, documento, imagen, bytes, guardado)) {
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
    const QString ruta = ObraPrincipal();
    const bd::Apertura a = d.Abrir(ruta);
    if (a != bd::Apertura::Abierta) return FallarApertura(ruta, a, d);
    QStringList tablas = m_tablas;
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
      const QString rv = ObraVolumen(k);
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
    if (!m_escritoPrincipal && m_volumenesEscritos.isEmpty()) return;
    if (DestinoServidor()) {
      bd::PonerEsquemaServidor(QString());
      QList<bd::ErrorMotor> errores;
      bd::BorrarEsquemaServidor(m_destino.RutaPrincipal(), QLatin1String(EsquemaMudanza), errores);
      return;
    }
    QString texto;
    BorrarObraFicheros(m_destino, texto);
  }

  const UbicacionArchivo m_origen, m_destino;
  const AvisoMudanza& m_avisar;
  ResultadoMudanza m_r;
  bd::Conexion m_origenPrincipal;
  std::map<int, Volumen> m_volumenes;
  QList<int> m_volumenesEscritos;
  QStringList m_tablas;  // the main database's tables copied, in their order
  bool m_escritoPrincipal = false;
  bd::Conexion m_cerrojoServidor;                      // holds the server's lock of the move
  std::unique_ptr<CerrojoFicheros> m_cerrojoFicheros;  // a move into files has it to itself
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

namespace {

// The process's server set to the place's while a leftover is looked at, when it is another.
struct ServidorDelLugar {
  explicit ServidorDelLugar(const QString& uri) {
    if (bd::Servidor() != uri) guardia.emplace(uri);
  }
  std::optional<ServidorDeLaMudanza> guardia;
};

// Looks for a leftover and, when `borrar`, clears it, holding the move's lock meanwhile.
ResultadoSobrante TratarSobrante(const UbicacionArchivo& lugar, bool borrar) {
  ResultadoSobrante r;
  const QString descrito = lugar.Describir();
  if (lugar.Servidor.isEmpty()) {
    if (FicherosObra(lugar).isEmpty()) return r;
    const CerrojoFicheros cerrojo(lugar);
    if (!cerrojo.Tomado()) {
      r.Estado = cerrojo.Ocupado() ? EstadoSobrante::EnCurso : EstadoSobrante::Fallido;
      r.Texto = cerrojo.Texto(descrito);
      return r;
    }
    if (!borrar) {
      r.Estado = EstadoSobrante::Hay;
      return r;
    }
    QString texto;
    if (!BorrarObraFicheros(lugar, texto)) {
      r.Estado = EstadoSobrante::Fallido;
      r.Texto = Traduccion.SustMen(305, 22).arg(descrito, texto);
    }
    return r;
  }
  ServidorDelLugar servidor(lugar.Servidor);
  const QString ruta = lugar.RutaPrincipal();
  QList<bd::ErrorMotor> errores;
  bool hay = false;
  if (!bd::HayEsquemaServidor(ruta, QLatin1String(EsquemaMudanza), hay, errores)) {
    r.Estado = EstadoSobrante::Fallido;
    r.Texto = TextoErroresMotor(errores);
    return r;
  }
  if (!hay) return r;
  bd::Conexion cerrojo;
  bool ok = bd::AbrirBaseServidor(cerrojo) == bd::Apertura::Abierta;
  const qlonglong tomado = ok ? cerrojo.Escalar(CerrojoMudanza, {}, &ok).toLongLong() : 0;
  if (!ok) {
    r.Estado = EstadoSobrante::Fallido;
    r.Texto = TextoEngine(cerrojo);
    return r;
  }
  if (tomado != 1) {
    r.Estado = EstadoSobrante::EnCurso;
    r.Texto = Traduccion.SustMen(305, 21).arg(descrito);
    return r;
  }
  if (!borrar) {
    r.Estado = EstadoSobrante::Hay;
    return r;
  }
  if (!bd::BorrarEsquemaServidor(ruta, QLatin1String(EsquemaMudanza), errores)) {
    r.Estado = EstadoSobrante::Fallido;
    r.Texto = Traduccion.SustMen(305, 22).arg(descrito, TextoErroresMotor(errores));
  }
  return r;
}

}  // namespace

ResultadoSobrante BuscarSobranteMudanza(const UbicacionArchivo& lugar) {
  return TratarSobrante(lugar, false);
}

ResultadoSobrante BorrarSobranteMudanza(const UbicacionArchivo& lugar) {
  return TratarSobrante(lugar, true);
}
