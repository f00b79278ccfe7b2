#pragma once
// The program's current printer, its printing font and its paper: what the printer dialog
// chooses and document printing uses.
//
// The current printer is a printer of the system (CUPS on Linux) by its device name, or the
// PDF entry, which prints into a file the user names when accepting the dialog, so that a
// computer without printers can still print. The choice lasts until the program ends.

#include <QString>
#include <QStringList>

// Position of the printing font in the current printer's font list; -1 when it has none.
extern qint16 IndiceLetra;

// Where the next print goes.
struct DestinoImpresion {
  bool Pdf = false;     // true: a PDF file; false: the system printer Nombre
  QString Nombre;       // device name of the system printer; "" for PDF
  QString FicheroPdf;   // full path of the PDF file to write; only with Pdf
  bool PapelA4 = true;  // false when the printer refused A4 and keeps its own paper
};

// The current printer. At first the system's default printer, or PDF when the system has none.
const DestinoImpresion& ImpresoraActual();
void PonerImpresoraActual(const DestinoImpresion& destino);

// The system's printers by device name, in the system's order.
QStringList ImpresorasSistema();

// Index in `impresoras` of the printer chosen by the list text: every printer whose name
// occurs inside the text is taken in turn, so the last one that occurs wins; -1 for none.
// Searching by containment lets the "(Predeterminada)" mark stay on the text.
int ElegirImpresora(const QStringList& impresoras, const QString& texto);

// The texts of the printer list: each name, with "(Predeterminada)" stuck to the current one.
QStringList TextosImpresoras(const QStringList& impresoras, const QString& actual);
inline const QString MarcaPredeterminada = QStringLiteral("(Predeterminada)");

// The name of the printing font: the setting "LetraImpresion", "Arial" when it is missing.
QString NombreLetraImpresion();

// The font list of the current printer: the families the system's font configuration offers.
QStringList LetrasImpresora();

// Position (from 0) of the first font of the list whose name, trimmed and without regard to
// letter case, begins with Nombre and, when Texto is not empty, also contains Texto; -1 when
// none does.
qint16 BuscarLetra(const QString& Nombre, const QString& Texto, const QStringList& letras);

// BuscarLetra over LetrasImpresora(). A name no family of the list begins with is looked up
// through the font configuration's aliases: "Arial" is served by the metric-compatible
// "Liberation Sans", and the position is that family's. A name that the configuration only
// answers with its general fallback font counts as missing.
qint16 BuscarLetra(const QString& Nombre, const QString& Texto = QString());

// The family of the printing font at IndiceLetra; "" when IndiceLetra names none.
QString FamiliaLetraImpresion();

// Why a file cannot be written at that path, in the user's words.
QString TextoFicheroNoEscribible(const QString& ruta);

// The screen's design unit: twips, 15 to a pixel.
constexpr int TwipsPorPixel = 15;

// cm as twips: cm x 567, halves to the even neighbour (0.5 cm is 284, 1.5 cm is 850).
qint32 CmATwips(double cm);
