/*
 * Keeps the print destination and the printing font for the whole program, and holds the lookups
 * that fill them. The destination lives in one static that is filled on first reading and replaced
 * by PonerImpresoraActual. The font is kept only as an index, which FamiliaLetraImpresion turns
 * back into a name against a freshly read family list. Twip conversion and the wording of write
 * failures are here too.
 */
#include "printing/Impresora.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPrinterInfo>
#include <cmath>
#include <optional>

#include "ui/Mensajes.h"
#include "base/Registro.h"

qint16 IndiceLetra = -1;

namespace {

// Empty until the first read or assignment, so the system is not asked for its printers before a
// destination is needed.
std::optional<DestinoImpresion>& Actual() {
  static std::optional<DestinoImpresion> actual;
  return actual;
}

// A name no font carries: what the font configuration answers for it is its general fallback.
const QString LetraInexistente = QStringLiteral("Karvolenta Sin Letra Alguna");

// The family the font configuration serves for the name, "" when it only falls back.
QString FamiliaServida(const QString& nombre) {
  const QString servida = QFontInfo(QFont(nombre)).family();
  const QString general = QFontInfo(QFont(LetraInexistente)).family();
  // A font that is itself the general fallback also gives "" here; BuscarLetra finds such a family
  // by its listed name before it asks.
  if (servida.isEmpty() || servida.compare(general, Qt::CaseInsensitive) == 0) return {};
  return servida;
}

}  // namespace

// The reference is to the shared static, so a later PonerImpresoraActual changes what its holder
// sees.
const DestinoImpresion& ImpresoraActual() {
  auto& actual = Actual();
  if (!actual) {
    DestinoImpresion d;
    d.Nombre = QPrinterInfo::defaultPrinterName();
    if (d.Nombre.isEmpty()) {
      const QStringList todas = ImpresorasSistema();
      if (!todas.isEmpty()) d.Nombre = todas.first();
    }
    // This default has no FicheroPdf, and Trabajo::Abrir refuses an empty path: a destination with
    // a path must be set before printing to PDF.
    d.Pdf = d.Nombre.isEmpty();
    actual = d;
  }
  return *actual;
}

void PonerImpresoraActual(const DestinoImpresion& destino) { Actual() = destino; }

QStringList ImpresorasSistema() { return QPrinterInfo::availablePrinterNames(); }

int ElegirImpresora(const QStringList& impresoras, const QString& texto) {
  int elegida = -1;
  // Empty names are skipped because every text contains the empty string.
  for (int i = 0; i < impresoras.size(); ++i)
    if (!impresoras.at(i).isEmpty() && texto.contains(impresoras.at(i))) elegida = i;
  return elegida;
}

QStringList TextosImpresoras(const QStringList& impresoras, const QString& actual) {
  QStringList textos;
  textos.reserve(impresoras.size());
  for (const QString& nombre : impresoras)
    textos.append(nombre == actual ? nombre + MarcaPredeterminada : nombre);
  return textos;
}

QString NombreLetraImpresion() {
  const QString nombre = LeerClaveReg(QStringLiteral("LetraImpresion")).trimmed();
  if (nombre.isEmpty() || nombre == QLatin1String("-1")) return QStringLiteral("Arial");
  return nombre;
}

QStringList LetrasImpresora() { return QFontDatabase::families(); }

qint16 BuscarLetra(const QString& Nombre, const QString& Texto, const QStringList& letras) {
  // The bound keeps the position within qint16, so the cast cannot wrap into a negative index.
  for (int i = 0; i < letras.size() && i <= 32767; ++i) {
    const QString letra = letras.at(i).trimmed();
    // An empty Nombre is a prefix of every family, so Texto alone decides then.
    if (!letra.startsWith(Nombre.trimmed(), Qt::CaseInsensitive)) continue;
    if (!Texto.isEmpty() && !letra.contains(Texto, Qt::CaseInsensitive)) continue;
    return qint16(i);
  }
  return -1;
}

qint16 BuscarLetra(const QString& Nombre, const QString& Texto) {
  const QStringList letras = LetrasImpresora();
  const qint16 propia = BuscarLetra(Nombre, Texto, letras);
  if (propia >= 0 || Nombre.trimmed().isEmpty()) return propia;
  // Fonts of another system are served by metric-compatible families of this one.
  const QString servida = FamiliaServida(Nombre.trimmed());
  if (servida.isEmpty()) return -1;
  if (!Texto.isEmpty() && !servida.contains(Texto, Qt::CaseInsensitive)) return -1;
  // The list names a family of several foundries as "Family [foundry]".
  for (int i = 0; i < letras.size() && i <= 32767; ++i) {
    const QString& letra = letras.at(i);
    // The whole name or " [" must follow: "Liberation Sans" accepts "Liberation Sans [x]" but not
    // "Liberation Sans Narrow".
    if (letra.compare(servida, Qt::CaseInsensitive) == 0 ||
        letra.startsWith(servida + QStringLiteral(" ["), Qt::CaseInsensitive))
      return qint16(i);
  }
  return -1;
}

QString FamiliaLetraImpresion() {
  const QStringList letras = LetrasImpresora();
  // The list may have shrunk since the index was stored, so both ends are checked.
  if (IndiceLetra < 0 || IndiceLetra >= letras.size()) return {};
  return letras.at(IndiceLetra);
}

qint32 CmATwips(double cm) {
  // The default rounding mode takes halves to the even neighbour.
  return qint32(std::nearbyint(cm * 567.0));
}

// Tests from the general cause to the particular: folder missing, folder not writable, then the
// file itself.
QString TextoFicheroNoEscribible(const QString& ruta) {
  const QFileInfo carpeta(QFileInfo(ruta).absolutePath());
  if (!carpeta.isDir())
    return TextoIdioma(QStringLiteral("No existeix la carpeta %1"),
                       QStringLiteral("No existe la carpeta %1"))
        .arg(QDir::toNativeSeparators(carpeta.filePath()));
  if (!carpeta.isWritable())
    return TextoIdioma(QStringLiteral("No hi ha permís per escriure a la carpeta %1"),
                       QStringLiteral("No hay permiso para escribir en la carpeta %1"))
        .arg(QDir::toNativeSeparators(carpeta.filePath()));
  return TextoIdioma(QStringLiteral("No es pot escriure el fitxer %1"),
                     QStringLiteral("No se puede escribir el fichero %1"))
      .arg(QDir::toNativeSeparators(ruta));
}
