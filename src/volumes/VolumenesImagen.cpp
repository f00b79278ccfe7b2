#include "volumes/VolumenesImagen.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <cmath>
#include <filesystem>
#include <optional>

#include "base/Carpetas.h"
#include "base/Errores.h"
#include "base/Estado.h"
#include "data/Contadores.h"
#include "data/Conversiones.h"
#include "data/HuellasImagenes.h"
#include "data/ValoresSellados.h"
#include "platform/FicherosPrivados.h"
#include "platform/db/Conexion.h"
#include "platform/db/ConexionesGuardadas.h"
#include "platform/db/Sellado.h"
#include "volumes/IdentidadArchivo.h"
#include "volumes/OriginalesDocumento.h"

namespace {

constexpr qint32 ParNumeroVolumen = 1001;
constexpr qint32 ParLongitudVolumen = 1002;
// The run-time error of a picture that does not decode, as the viewer reports it.
constexpr int ErrorImagenNoValida = 481;

const QString SentenciaTablaImagenes = QStringLiteral(
    "CREATE TABLE imgpedidos ("
    "iddocumento INTEGER NOT NULL, "
    "idimagen INTEGER NOT NULL, "
    "datos BLOB, "
    "CONSTRAINT Unica PRIMARY KEY (iddocumento, idimagen))");

QString Nativa(const QString& ruta) { return QDir::toNativeSeparators(ruta); }

// Only a number reaches the engine: the one TextoANumero writes, 0 for an empty code.
qlonglong CodigoDocumento(const QString& IdDocumento) {
  bool ok = false;
  const qlonglong codigo = TextoANumero(IdDocumento).toLongLong(&ok);
  return ok ? codigo : qlonglong(std::llround(ValorNumero(IdDocumento)));
}

}  // namespace

void PonerErrorFichero(const QList<bd::ErrorMotor>& errores, bd::Apertura apertura,
                       const QString& ruta) {
  const int numero = errores.isEmpty() ? int(ErrorBaseDatos) : errores.first().Numero;
  switch (apertura) {
    case bd::Apertura::NoExiste:
      PonerErrorEjecucion(ErrorFicheroNoEncontrado,
                       TextoIdioma(QStringLiteral("No es troba el fitxer %1"),
                                   QStringLiteral("No se encuentra el fichero %1"))
                           .arg(Nativa(ruta)));
      return;
    case bd::Apertura::NoEsBaseDatos:
      PonerErrorEjecucion(numero, TextoIdioma(QStringLiteral("El fitxer %1 no és una base de dades "
                                                          "d'imatges o la contrasenya no és la "
                                                          "correcta"),
                                           QStringLiteral("El fichero %1 no es una base de datos "
                                                          "de imágenes o la contraseña no es la "
                                                          "correcta"))
                                   .arg(Nativa(ruta)));
      return;
    case bd::Apertura::SinAcceso:
      PonerErrorEjecucion(numero, TextoIdioma(QStringLiteral("No es pot obrir el fitxer %1"),
                                           QStringLiteral("No se puede abrir el fichero %1"))
                                   .arg(Nativa(ruta)));
      return;
    default: {
      // The engine's own number and text, after the file it happened on.
      QString texto = TextoIdioma(QStringLiteral("Error al fitxer %1"),
                                  QStringLiteral("Error en el fichero %1"))
                          .arg(Nativa(ruta));
      if (!errores.isEmpty()) texto += QStringLiteral(": ") + TextoErrorMotor(errores.first());
      PonerErrorEjecucion(numero, texto);
      return;
    }
  }
}

namespace {

bool CrearVolumenServidor(const QString& ruta);

void PonerErrorVolumen(const bd::Conexion& volumen, bd::Apertura apertura, const QString& ruta) {
  PonerErrorFichero(volumen.Errores(), apertura, ruta);
}

// The volume number of a parameter's text; false (with the error set) outside 0..32767.
bool NumeroVolumen(const QString& texto, qint32* numero) {
  const double valor = std::nearbyint(ValorNumero(texto));
  if (valor < 0 || valor > VolumenMaximo) {
    PonerErrorEjecucion(ErrorDesbordamiento,
                     TextoIdioma(QStringLiteral("El número de volum d'imatges %1 no és vàlid"),
                                 QStringLiteral("El número de volumen de imágenes %1 no es válido"))
                         .arg(texto));
    return false;
  }
  *numero = qint32(valor);
  return true;
}


// The roll-over, once volume n has reached the limit. Runs holding the lock of the row of
// parameter 1001 (on a file archive, the main database's write lock, which stands for it): its
// own, or the caller's when the caller already holds it.
QString CambiarVolumen(qint32 n, bool* aviso) {
  if (n >= VolumenMaximo) {
    PonerErrorEjecucion(ErrorDesbordamiento,
                     TextoIdioma(QStringLiteral("El volum d'imatges %1 és ple i és el darrer "
                                                "possible"),
                                 QStringLiteral("El volumen de imágenes %1 está lleno y es el "
                                                "último posible"))
                         .arg(n));
    return {};
  }
  const bool bloqueoPropio = !Conexion.EnTransaccion();
  // Without the lock this save goes into the full volume; the roll-over is left to whoever
  // holds the lock, or to a later save.
  bool ajeno = false;
  if (bloqueoPropio && !BloquearRegistro(Conexion, &ajeno)) {
    // Another workstation's lock is no fault; any other failure is told after the save.
    if (aviso && !ajeno) *aviso = true;
    return NombreVolumen(n);
  }
  const auto soltar = [bloqueoPropio] {
    if (bloqueoPropio) Conexion.Deshacer();
  };

  // Read again under the lock: another workstation may have rolled over since n was read,
  // and its new volume must not be replaced.
  // Where the engine locks rows, a row another save holds is passed over rather than waited
  // for: a failed statement would undo the caller's whole save. That save then goes into the
  // full volume, as it does when the lock cannot be had.
  bool ok = false;
  const QVariant actual = Conexion.Escalar(
      QStringLiteral("select valor from pargenerales where idpar=? for update skip locked"),
      {ParNumeroVolumen}, &ok);
  if (!ok) {
    soltar();
    return {};
  }
  if (!actual.isValid() && Conexion.EsServidor() &&
      Conexion.Escalar(QStringLiteral("select count(*) from pargenerales where idpar=?"),
                       {ParNumeroVolumen})
              .toLongLong() == 1) {
    soltar();
    return NombreVolumen(n);
  }
  if (!actual.isValid()) {
    soltar();
    PonerErrorEjecucion(ErrorArgumentoInvalido,
                     Traduccion.SustMen(0, 5) + QString::number(ParNumeroVolumen));
    return {};
  }
  qint32 m = 0;
  if (!NumeroVolumen(actual.toString(), &m)) {
    soltar();
    return {};
  }
  if (m != n) {
    soltar();
    return NombreVolumen(m);
  }

  // The number moves on only once its file exists, so that no save is ever sent to a volume
  // that is not there.
  const qint32 siguiente = n + 1;
  if (!CrearVolumenImagen(RutaVolumenes() + NombreVolumen(siguiente))) {
    soltar();
    if (aviso) *aviso = true;
    return NombreVolumen(n);
  }
  // Should the number not be stored, the new file stays behind empty and unreferenced; it is
  // not removed, because once the lock is gone another workstation may already have replaced
  // it with its own, and it is replaced anyway by the next roll-over to that number.
  if (!Conexion.Ejecutar(QStringLiteral("update pargenerales set valor=? where idpar=?"),
                         {QString::number(siguiente), ParNumeroVolumen})) {
    soltar();
    return {};
  }
  if (bloqueoPropio && !Conexion.Confirmar()) return {};
  return NombreVolumen(siguiente);
}

// Replaces FicheroImgTemp with the bytes: a new file is written beside it and renamed over it,
// so that nobody ever reads half an image and the old file's blocks are not rewritten in place.
// It is not flushed to the disk: it is a scratch copy, made again from the volume whenever it
// is needed. A write that fails leaves the earlier file as it was. The file is the owner's
// only: it holds a deciphered document.
bool EscribirTemporal(const QByteArray& datos) {
  if (FicheroImgTemp.isEmpty()) return false;
  const QString nuevo = FicheroImgTemp + QStringLiteral(".nuevo");
  QFile f(nuevo);
  f.remove();
  if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, PermisosPrivados) || !HacerPrivado(f)) {
    f.remove();
    return false;
  }
  const bool escrito = f.write(datos) == datos.size() && f.flush();
  f.close();
  std::error_code ec;
  if (escrito && f.error() == QFileDevice::NoError)
    std::filesystem::rename(std::filesystem::path(nuevo.toStdU16String()),
                            std::filesystem::path(FicheroImgTemp.toStdU16String()), ec);
  if (!escrito || ec) {
    f.remove();
    return false;
  }
  return true;
}

}  // namespace

QString NombreVolumen(qint32 numero) {
  return QStringLiteral("Imagen") + QString::number(numero) + QStringLiteral(".mdb");
}

QString LocalizarVolumen(const QString& ruta) {
  if (ruta.isEmpty() || bd::EsRutaServidor(ruta)) return ruta;
  const QFileInfo info(ruta);
  if (info.exists() || info.isSymLink()) return ruta;
  const QString nombre = info.fileName();
  if (nombre.isEmpty()) return ruta;
  const QDir carpeta = info.absoluteDir();
  const QStringList entradas =
      carpeta.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& entrada : entradas)
    if (entrada.compare(nombre, Qt::CaseInsensitive) == 0) return carpeta.filePath(entrada);
  return ruta;
}

bool CrearVolumenImagen(const QString& ruta) {
  return CrearVolumenImagen(ruta, bd::EsRutaServidor(ruta) ? QString() : IdentidadArchivo());
}

bool CrearVolumenImagen(const QString& ruta, const QString& identidad) {
  const QString anterior = LocalizarVolumen(ruta);
  bd::SoltarConexiones(anterior);
  if (bd::EsRutaServidor(ruta)) return CrearVolumenServidor(ruta);
  const QFileInfo infoAnterior(anterior);
  if ((infoAnterior.exists() || infoAnterior.isSymLink()) && !QFile::remove(anterior)) {
    PonerErrorEjecucion(ErrorAccesoFichero,
                     TextoIdioma(QStringLiteral("No es pot esborrar el fitxer %1"),
                                 QStringLiteral("No se puede borrar el fichero %1"))
                         .arg(Nativa(anterior)));
    return false;
  }
  // Crear refuses a file that exists: one that appeared since the removal belongs to someone
  // else and is left alone.
  bd::Conexion volumen;
  const bd::Apertura apertura = volumen.Crear(ruta);
  if (apertura != bd::Apertura::Abierta) {
    if (QFileInfo::exists(ruta))
      PonerErrorEjecucion(ErrorAccesoFichero, TextoIdioma(QStringLiteral("El fitxer %1 ja existeix"),
                                                       QStringLiteral("El fichero %1 ya existe"))
                                               .arg(Nativa(ruta)));
    else
      PonerErrorVolumen(volumen, apertura, ruta);
    return false;
  }
  if (!volumen.Ejecutar(SentenciaTablaImagenes) || !MarcarVolumen(volumen, identidad)) {
    PonerErrorVolumen(volumen, bd::Apertura::Fallida, ruta);
    volumen.Cerrar();
    // A file without the table would pass for a volume; nobody refers to it yet.
    QFile::remove(ruta);
    return false;
  }
  volumen.Cerrar();
  return true;
}

namespace {

bool CrearVolumenServidor(const QString& ruta) {
  // A table left by an earlier series under this number is no one's any more: the number
  // moves on only once its table exists.
  QList<bd::ErrorMotor> errores;
  if (!bd::BorrarVolumenServidor(ruta, errores)) {
    PonerErrorFichero(errores, bd::Apertura::Fallida, ruta);
    return false;
  }
  bd::Conexion volumen;
  const bd::Apertura apertura = volumen.Crear(ruta);
  if (apertura != bd::Apertura::Abierta) {
    PonerErrorVolumen(volumen, apertura, ruta);
    return false;
  }
  if (!volumen.Ejecutar(SentenciaTablaImagenes)) {
    PonerErrorVolumen(volumen, bd::Apertura::Fallida, ruta);
    return false;
  }
  return true;
}

}  // namespace

QString RutaVolumenes() {
  const QString carpeta = CarpetaImagenes();
  return PonerBarra(carpeta.isEmpty() ? QCoreApplication::applicationDirPath() : carpeta);
}

bool BloquearRegistro(bd::Conexion& conexion, bool* ajeno) {
  if (ajeno) *ajeno = false;
  if (conexion.Bloquear()) return true;
  if (HayBloqueo(conexion)) {
    if (ajeno) *ajeno = true;
    return false;
  }
  if (&conexion != &Conexion) {
    PonerErrorEjecucion(conexion);
    conexion.LimpiarErrores();
  } else {
    // Recorded as a run-time error: the shared connection's list is emptied by its next
    // statement, and the caller's work may go on before anything is shown.
    const auto& e = conexion.Errores();
    PonerErrorEjecucion(e.isEmpty() ? ErrorBaseDatos : e.first().Numero,
                        e.isEmpty() ? QString() : e.first().Descripcion);
  }
  return false;
}

QString VolumenActual(bool ComprobarLimite, bool* aviso) {
  bool ok = false;
  const QString valor = LeerParametro(ParNumeroVolumen, &ok);
  if (!ok) return {};
  qint32 n = 0;
  if (!NumeroVolumen(valor, &n)) return {};
  if (!ComprobarLimite) return NombreVolumen(n);

  const QString candidato = LocalizarVolumen(RutaVolumenes() + NombreVolumen(n));
  qint64 tamano = -1;
  if (bd::EsRutaServidor(candidato)) {
    // On the server the volume's size is its table's, with its large values and its key. A
    // server that cannot answer is told as such: the volume is not missing.
    bd::ConexionGuardada guardada = bd::TomarConexion(candidato);
    if (guardada.Valida()) tamano = guardada.Conexion().TamanoOcupado();
    if (tamano < 0 && (!guardada.Valida() || !guardada.Conexion().Errores().isEmpty())) {
      PonerErrorFichero(guardada.Conexion().Errores(),
                        guardada.Valida() ? bd::Apertura::Fallida : guardada.Resultado(),
                        candidato);
      return {};
    }
  } else {
    // The size comes from the file system: no database is touched until the limit is reached.
    const QFileInfo info(candidato);
    if (info.isFile()) tamano = info.size();
  }
  if (tamano < 0) {
    PonerErrorEjecucion(ErrorFicheroNoEncontrado,
                     TextoIdioma(QStringLiteral("No es troba el fitxer %1"),
                                 QStringLiteral("No se encuentra el fichero %1"))
                         .arg(Nativa(candidato)));
    return {};
  }
  const QString limite = LeerParametro(ParLongitudVolumen, &ok);
  if (!ok) return {};
  if (double(tamano) < ValorNumero(limite)) return NombreVolumen(n);
  return CambiarVolumen(n, aviso);
}

bool GrabarImagen(const QString& IdDocumento, QString& NombreBDD, bool Alta,
                  const QString& FicheroImagen, bool* aviso) {
  if (FicheroImagen.isEmpty()) {
    NombreBDD.clear();
    if (aviso) *aviso = false;
    return false;
  }
  return GrabarPaginas(IdDocumento, NombreBDD, Alta, {FicheroImagen}, aviso);
}

namespace {

void FalloLectura(const QFile& fichero, const QString& ruta) {
  PonerErrorEjecucion(fichero.exists() ? ErrorAccesoFichero : ErrorFicheroNoEncontrado,
                      TextoIdioma(QStringLiteral("No es pot llegir el fitxer %1"),
                                  QStringLiteral("No se puede leer el fichero %1"))
                          .arg(Nativa(ruta)));
}

// The whole file, or false with the failure recorded.
bool LeerFicheroPagina(const QString& ruta, QByteArray& datos) {
  QFile fichero(ruta);
  if (!fichero.open(QIODevice::ReadOnly)) {
    FalloLectura(fichero, ruta);
    return false;
  }
  datos = fichero.readAll();
  if (fichero.error() != QFileDevice::NoError) {
    FalloLectura(fichero, ruta);
    return false;
  }
  return true;
}


// The originals the document's pages in this volume refer to, by number: read inside the
// store's transaction, before its pages are written again. An original whose row is already
// there under the same number is not written again.
QHash<int, QByteArray> OriginalesPresentes(bd::Conexion& volumen, ModoValores modo,
                                           qlonglong codigo) {
  QHash<int, QByteArray> presentes;
  QList<QPair<qint64, QByteArray>> filas;
  {
    bd::Consulta c = volumen.Seleccionar(
        QStringLiteral("select idimagen, datos from imgpedidos where iddocumento=? and "
                       "idimagen>0 and length(datos)<=?"),
        {codigo, 8192});
    for (; c.Valida() && !c.Fin(); c.Siguiente())
      filas.append({c.Valor(0).toLongLong(), c.Valor(1).toByteArray()});
  }
  for (const auto& [pagina, guardado] : filas) {
    QByteArray claro = guardado;
    if (volumen.EsServidor() &&
        !AbrirValor(volumen, modo, ClaseValor::Imagen, codigo, pagina, guardado, claro))
      continue;
    ReferenciaOriginal r;
    if (LeerReferencia(claro, &r) && r.Numero > 0) presentes.insert(r.Numero, r.Original.Sha256);
  }
  volumen.LimpiarErrores();
  return presentes;
}

void FalloOriginal(const DatosOriginal& o, LecturaOriginal lectura) {
  PonerErrorEjecucion(lectura == LecturaOriginal::Danado ? ErrorImagenNoValida
                                                         : ErrorFicheroNoEncontrado,
                      Traduccion.SustMen(324, lectura == LecturaOriginal::Danado ? 2 : 1)
                          .arg(o.Nombre));
}

// Writes one row of the document's images: a page or an original. On a server it leaves sealed
// to its document and row, in one statement, so that it crosses the network once; in a file the
// row is changed in place when it is there.
bool EscribirFilaImagen(bd::Conexion& volumen, ModoValores modo, qlonglong codigo, qint64 fila,
                        const QByteArray& datos) {
  if (volumen.EsServidor()) {
    QByteArray guardado;
    return SellarValor(volumen, modo, ClaseValor::Imagen, codigo, fila, datos, guardado) &&
           volumen.Ejecutar(
               QStringLiteral("insert into imgpedidos(iddocumento, idimagen, datos) values "
                              "(?, ?, ?) on conflict (iddocumento, idimagen) do update set "
                              "datos = excluded.datos"),
               {codigo, fila, guardado});
  }
  qint64 filas = 0;
  bool ok = volumen.Ejecutar(
      QStringLiteral("update imgpedidos set datos=? where iddocumento=? and idimagen=?"),
      {datos, codigo, fila}, &filas);
  if (ok && filas == 0)
    ok = volumen.Ejecutar(
        QStringLiteral("insert into imgpedidos(iddocumento, idimagen, datos) values (?, ?, ?)"),
        {codigo, fila, datos});
  return ok;
}

}  // namespace

bool GrabarPaginas(const QString& IdDocumento, QString& NombreBDD, bool Alta,
                   const QStringList& FicherosPaginas, bool* aviso) {
  NombreBDD.clear();
  if (aviso) *aviso = false;
  if (FicherosPaginas.isEmpty() || FicherosPaginas.size() > PaginasMaximas) return false;

  // Every page is known to be readable before a volume is chosen: an unreadable file must not
  // roll the series over. A one-page document is read here once, as it always was; the pages of
  // a longer one are read one at a time while they are written, so that memory holds one page.
  QByteArray primera;
  if (!LeerFicheroPagina(FicherosPaginas.first(), primera)) return false;
  for (qsizetype i = 1; i < FicherosPaginas.size(); ++i) {
    QFile fichero(FicherosPaginas.at(i));
    if (!fichero.open(QIODevice::ReadOnly)) {
      FalloLectura(fichero, FicherosPaginas.at(i));
      return false;
    }
  }

  const QString nombre = VolumenActual(Alta, aviso);
  if (nombre.isEmpty()) return false;
  const QString ruta = LocalizarVolumen(RutaVolumenes() + nombre);
  // A connection of its own: a store writes new pages, which no cache helps with, and a large
  // cache only costs the memory it fills. The kept connection sees the change by the file's
  // data version.
  // On a server the kept connection serves: a new one would cost a connection to the server
  // for every document stored, and the server's cache is not this connection's.
  bd::Conexion propia;
  std::optional<bd::ConexionGuardada> guardada;
  bd::Apertura apertura = bd::Apertura::Fallida;
  if (bd::EsRutaServidor(ruta)) {
    guardada.emplace(bd::TomarConexion(ruta));
    apertura = guardada->Resultado();
  } else {
    apertura = propia.Abrir(ruta);
  }
  bd::Conexion& volumen = guardada ? guardada->Conexion() : propia;
  if (apertura != bd::Apertura::Abierta) {
    PonerErrorVolumen(volumen, apertura, ruta);
    return false;
  }
  // One transaction for every page: the rollback journal (or the server) gives back the
  // document's earlier rows, whole, when the store fails at any point (a full disk, a lost
  // network folder, a page file gone meanwhile). Rows above the new last page belonged to
  // pages the document no longer has.
  const qlonglong codigo = CodigoDocumento(IdDocumento);
  const bool servidor = volumen.EsServidor();
  // On a server every page leaves this workstation sealed to its document and page.
  const ModoValores modo = servidor ? ModoValoresArchivo(volumen) : ModoValores::Claro;
  bool ok = volumen.IniciarTransaccion();
  bool falloFichero = false;
  // The pages' hashes go into the main database: within the caller's save, before the volume's
  // commit, so that a failed store leaves them as they were; otherwise once the pages are in,
  // as far as the main database lets them.
  QStringList huellas;
  QList<DatosOriginal> originales;
  const QHash<int, QByteArray> presentes =
      ok ? OriginalesPresentes(volumen, modo, codigo) : QHash<int, QByteArray>();
  for (qsizetype i = 0; ok && i < FicherosPaginas.size(); ++i) {
    QByteArray leidos;
    if (i > 0 && !LeerFicheroPagina(FicherosPaginas.at(i), leidos)) {
      ok = false;
      falloFichero = true;
      break;
    }
    QByteArray datos = i == 0 ? primera : leidos;
    const qint64 pagina = i + 1;
    // A page of an original refers to it by the number it has in this document, given here in
    // the order the pages first name them.
    ReferenciaOriginal referencia;
    if (LeerReferencia(datos, &referencia)) {
      qsizetype k = 0;
      while (k < originales.size() && originales.at(k).Sha256 != referencia.Original.Sha256) ++k;
      if (k == originales.size()) originales.append(referencia.Original);
      referencia.Numero = int(k) + 1;
      datos = EscribirReferencia(referencia);
    }
    huellas << HuellaDe(datos);
    ok = EscribirFilaImagen(volumen, modo, codigo, pagina, datos);
  }
  // The originals, each whole, in the same transaction as the pages that refer to them: rows
  // -1 to -m. One already in its row is left as it is.
  for (qsizetype k = 0; ok && k < originales.size(); ++k) {
    const DatosOriginal& o = originales.at(k);
    const qint64 fila = -(k + 1);
    if (presentes.value(int(k) + 1) == o.Sha256) continue;
    QByteArray bytes;
    const LecturaOriginal lectura = LeerOriginal(o, bytes, true);
    if (lectura != LecturaOriginal::Leido) {
      FalloOriginal(o, lectura);
      ok = false;
      falloFichero = true;
      break;
    }
    const QByteArray valor = EnvolverOriginal(o, bytes);
    bytes.clear();
    ok = EscribirFilaImagen(volumen, modo, codigo, fila, valor);
  }
  if (ok)
    ok = volumen.Ejecutar(
        QStringLiteral("delete from imgpedidos where iddocumento=? and (idimagen>? or idimagen<?)"),
        {codigo, qint64(FicherosPaginas.size()), -qint64(originales.size())});
  const auto grabarHuellas = [&] {
    for (qsizetype i = 0; i < huellas.size(); ++i)
      if (!GrabarHuella(Conexion, codigo, i + 1, huellas.at(i))) return false;
    return BorrarHuellas(Conexion, codigo, huellas.size());
  };
  bool falloHuellas = false;
  const bool enGrabacion = Conexion.EnTransaccion();
  if (ok && enGrabacion && !grabarHuellas()) ok = false, falloHuellas = true;
  if (ok) ok = volumen.Confirmar();
  // Outside a save the pages are stored whatever the main database says: a hash it could not
  // take now (another workstation holding its lock) is one the check records later.
  if (ok && !enGrabacion && !grabarHuellas()) Conexion.LimpiarErrores();
  if (!ok) {
    if (falloHuellas)
      PonerErrorVolumen(Conexion, bd::Apertura::Fallida, Conexion.Ruta());
    else if (!falloFichero)
      PonerErrorVolumen(volumen, bd::Apertura::Fallida, ruta);
    volumen.Deshacer();
  }
  if (guardada) guardada->Escrito();
  if (!ok) return false;
  NombreBDD = nombre;
  return true;
}

int ContarPaginas(const QString& IdDocumento, const QString& NomBDD) {
  if (NomBDD.isEmpty()) return -1;
  bd::ConexionGuardada guardada = bd::TomarConexion(LocalizarVolumen(NomBDD));
  if (!guardada.Valida()) return -1;
  bool ok = false;
  const QVariant n = guardada.Conexion().Escalar(
      QStringLiteral("select count(*) from imgpedidos where iddocumento=? and idimagen>0"),
      {CodigoDocumento(IdDocumento)}, &ok);
  guardada.Conexion().LimpiarErrores();
  return ok ? int(qMin<qlonglong>(n.toLongLong(), PaginasMaximas)) : -1;
}

namespace {
LecturaImagen LeerFila(const QString& IdDocumento, const QString& NomBDD, QByteArray& datos,
                       bd::Sello* sello, int pagina);
}  // namespace

LecturaImagen LeerImagen(const QString& IdDocumento, const QString& NomBDD, QByteArray& datos,
                         bd::Sello* sello, int pagina) {
  const LecturaImagen r = LeerFila(IdDocumento, NomBDD, datos, sello, pagina);
  // A page of an original makes known where that original is, for whoever draws the page.
  ReferenciaOriginal referencia;
  if (r == LecturaImagen::Leida && pagina > 0 && LeerReferencia(datos, &referencia) &&
      referencia.Numero > 0)
    ConocerOriginalVolumen(referencia.Original, NomBDD, CodigoDocumento(IdDocumento),
                           referencia.Numero);
  return r;
}

namespace {
LecturaImagen LeerFila(const QString& IdDocumento, const QString& NomBDD, QByteArray& datos,
                       bd::Sello* sello, int pagina) {
  datos.clear();
  if (sello) *sello = {};
  if (NomBDD.isEmpty()) return LecturaImagen::NoDisponible;
  bd::ConexionGuardada guardada = bd::TomarConexion(LocalizarVolumen(NomBDD));
  if (!guardada.Valida()) return LecturaImagen::NoDisponible;
  bd::Conexion& volumen = guardada.Conexion();
  // A file of another archive opens with this archive's key all the same: its pages are
  // another archive's documents, never shown as this one's.
  if (!VolumenPropio(volumen)) return LecturaImagen::Ajena;
  if (volumen.EsServidor()) {
    // One statement reads the row whole, as the server holds it.
    bool hay = false;
    const qlonglong codigo = CodigoDocumento(IdDocumento);
    QByteArray guardado;
    if (!volumen.LeerValorBinario(QStringLiteral("select coalesce(datos, ''::bytea) from "
                                                 "imgpedidos where iddocumento=? and idimagen=?"),
                                  {codigo, pagina}, guardado, &hay))
      return LecturaImagen::NoDisponible;
    if (!hay) return LecturaImagen::SinFila;
    // What does not open where it is (moved, altered, of a key not known, or in the clear in
    // an archive with a key of its own) is no page of this document.
    if (!AbrirValor(volumen, ModoValoresArchivo(volumen), ClaseValor::Imagen, codigo, pagina,
                    guardado, datos)) {
      volumen.LimpiarErrores();
      return LecturaImagen::Danada;
    }
    if (sello) *sello = guardada.Sello();
    return LecturaImagen::Leida;
  }
  // The row is found and read under one read lock: nobody replaces it in between.
  if (!volumen.Ejecutar(QStringLiteral("BEGIN"))) return LecturaImagen::NoDisponible;
  LecturaImagen resultado = LecturaImagen::NoDisponible;
  {
    // The length comes from the row's header: the image itself is read once, below.
    bd::Consulta fila = volumen.Seleccionar(
        QStringLiteral("select rowid, length(datos) from imgpedidos where iddocumento=? and "
                       "idimagen=?"),
        {CodigoDocumento(IdDocumento), pagina});
    if (fila.Valida() && fila.Fin()) {
      resultado = LecturaImagen::SinFila;
    } else if (fila.Valida()) {
      const qint64 rowid = fila.Valor(0).toLongLong();
      const bool vacia = !fila.Valor(1).isValid() || fila.Valor(1).toLongLong() == 0;
      fila.Cerrar();
      // A page of the image that fails its check fails the read: no part of a damaged image is
      // ever handed on.
      if (vacia || volumen.LeerBinario(QStringLiteral("imgpedidos"), QStringLiteral("datos"),
                                       rowid, datos))
        resultado = LecturaImagen::Leida;
    }
  }
  volumen.Deshacer();
  if (resultado != LecturaImagen::Leida) datos.clear();
  if (sello && resultado == LecturaImagen::Leida) *sello = guardada.Sello();
  return resultado;
}

}  // namespace

bd::Sello SelloVolumen(const QString& NomBDD) {
  return NomBDD.isEmpty() ? bd::Sello() : bd::SelloFichero(LocalizarVolumen(NomBDD));
}

bool LoadImagen(const QString& IdDocumento, const QString& NomBDD, bool SinCargar,
                VisorImagen* visor, int pagina) {
  // A volume that cannot be read is no error to report: a CD-ROM not in its drive, a volume
  // of a folder no longer shared. The viewer says so in place of the image.
  const auto noDisponible = [visor] {
    if (visor) visor->TextoImagen(Traduccion.SustMen(101, 47));
    return false;
  };
  QByteArray datos;
  switch (LeerImagen(IdDocumento, NomBDD, datos, nullptr, pagina)) {
    case LecturaImagen::SinFila:
      return false;
    case LecturaImagen::NoDisponible:
      return noDisponible();
    case LecturaImagen::Danada:
      if (visor) visor->TextoImagen(Traduccion.SustMen(314, 3));
      return false;
    case LecturaImagen::Ajena:
      if (visor) visor->TextoImagen(Traduccion.SustMen(308, 42));
      return false;
    case LecturaImagen::Leida:
      break;
  }
  if (!EscribirTemporal(datos)) return noDisponible();
  if (!SinCargar && visor) visor->CargarImagen(FicheroImgTemp);
  return true;
}

bool BorrarImagenBDD(const QString& IdDocumento, const QString& NomBDD) {
  const QString ruta = LocalizarVolumen(NomBDD);
  bd::ConexionGuardada guardada = bd::TomarConexion(ruta);
  bd::Conexion& volumen = guardada.Conexion();
  if (!guardada.Valida()) {
    PonerErrorVolumen(volumen, guardada.Resultado(), ruta);
    return false;
  }
  const bool ok = volumen.Ejecutar(QStringLiteral("delete from imgpedidos where iddocumento=?"),
                                   {CodigoDocumento(IdDocumento)});
  if (!ok) PonerErrorVolumen(volumen, bd::Apertura::Fallida, ruta);
  guardada.Escrito();
  return ok;
}

void SoltarVolumenes() { bd::SoltarConexiones(); }

bool EscribirImagenTemporal(const QByteArray& datos) { return EscribirTemporal(datos); }

namespace {

// A batch of the sealing again: few enough rows that a stop comes soon, and a transaction
// that holds a bounded share of the volume.
constexpr qint64 FilasLoteResellado = 64;
constexpr qint64 BytesLoteResellado = qint64(64) << 20;

}  // namespace

bool ResellarVolumenServidor(bd::Conexion& volumen, const bd::cifrado::Llave& nueva,
                             const AvisoResellado& aviso, bool claroAdmitido, qint64* danados) {
  if (danados) *danados = 0;
  volumen.LimpiarErrores();
  if (!volumen.EsServidor() || nueva.Antigua() || !nueva.Valida()) {
    volumen.AnadirError(ErrorSinLlaveArchivo, Traduccion.SustMen(314, 2));
    return false;
  }
  // Values a run cut short already sealed under it open too.
  bd::cifrado::AnadirLlaveConocida(nueva);
  // The keys first (small), then each value on its own: a volume never has to fit in memory.
  QList<QPair<qint64, qint64>> claves;
  {
    bd::Consulta c = volumen.Seleccionar(QStringLiteral(
        "select iddocumento, idimagen from imgpedidos order by iddocumento, idimagen"));
    for (; c.Valida() && !c.Fin(); c.Siguiente())
      claves.append({c.Valor(0).toLongLong(), c.Valor(1).toLongLong()});
    if (!c.Valida()) return false;
  }
  const qint64 total = claves.size();
  const ModoValores lectura = claroAdmitido ? ModoValores::Claro : ModoValores::Sellado;
  if (aviso && !aviso(0, total)) return false;
  for (qint64 hechos = 0; hechos < total;) {
    if (!volumen.IniciarTransaccion()) return false;
    qint64 fin = hechos, bytes = 0;
    bool ok = true;
    for (; ok && fin < total && fin - hechos < FilasLoteResellado && bytes < BytesLoteResellado;
         ++fin) {
      const auto [documento, pagina] = claves.at(fin);
      QByteArray guardado, claro, nuevo;
      bool hay = false;
      ok = volumen.LeerValorBinario(QStringLiteral("select datos from imgpedidos where "
                                                   "iddocumento=? and idimagen=? for update"),
                                    {documento, pagina}, guardado, &hay);
      // Gone meanwhile, or a row without an image: nothing to seal.
      if (!ok || !hay || guardado.isEmpty()) continue;
      bytes += guardado.size();
      const QByteArray lugar = LugarValor(ClaseValor::Imagen, documento, pagina);
      if (bd::sellado::Abrir(guardado, lugar, nueva, claro)) continue;
      if (!AbrirValor(volumen, lectura, ClaseValor::Imagen, documento, pagina, guardado, claro)) {
        volumen.LimpiarErrores();
        if (danados) ++*danados;
        continue;
      }
      ok = SellarValor(volumen, ModoValores::Sellado, ClaseValor::Imagen, documento, pagina,
                       claro, nuevo, nueva) &&
           volumen.Ejecutar(QStringLiteral("update imgpedidos set datos=? where iddocumento=? "
                                           "and idimagen=?"),
                            {nuevo, documento, pagina});
    }
    if (ok) ok = volumen.Confirmar();
    if (!ok) {
      const QList<bd::ErrorMotor> errores = volumen.Errores();
      volumen.Deshacer();
      volumen.LimpiarErrores();
      for (const bd::ErrorMotor& e : errores) volumen.AnadirError(e.Numero, e.Descripcion);
      return false;
    }
    hechos = fin;
    if (aviso && !aviso(hechos, total)) return false;
  }
  return true;
}
