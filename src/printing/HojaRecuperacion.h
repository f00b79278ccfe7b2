#pragma once
// The recovery sheet of an archive's key: one page with the key, the archive's name and
// identity, the date, and what to do with the sheet. It is the office's way back into the
// archive when no workstation remembers the key, so it is offered when the archive is made.
//
// The page's layout (its blocks of text and where each goes) is ComponerHoja's, with no window
// in it; ImprimirHojaRecuperacion draws those blocks on the printer or into a PDF file.

#include <QDate>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>

#include "printing/Impresora.h"

class QPaintDevice;

struct DatosHoja {
  QString Frase;      // the key, as it is typed when asked for
  QString Archivo;    // the main database's path, or the server's description
  QString Identidad;  // bd::cifrado::TextoSal of the archive's salt
  QDate Fecha;
};

// One block of text on the page, in the device's pixels from the page's printable top left.
struct BloqueHoja {
  enum Clase { Titulo, Etiqueta, Valor, Clave, Encabezado, Parrafo };
  Clase Tipo = Parrafo;
  QString Texto;
  QRectF Caja;
  QFont Letra;
  int Banderas = 0;  // Qt::AlignmentFlag | Qt::TextFlag for QPainter::drawText
  bool Marco = false;  // drawn inside a frame (the key)
};

// The sheet's blocks for this device, within `area` (the printable area in the device's
// pixels), in reading order. The key is broken into lines only before a '-' or after a space, or
// anywhere within a piece too long for a line, never changed: what is read off the sheet is
// what is typed. The texts are in the program's language.
QList<BloqueHoja> ComponerHoja(const DatosHoja& datos, const QRectF& area,
                               QPaintDevice* dispositivo);

// The key's lines, each at most `ancho` wide in these metrics, as ComponerHoja breaks them.
QStringList LineasClave(const QString& frase, const QFont& letra, QPaintDevice* dispositivo,
                        double ancho);

// Prints the sheet on the destination: a system printer, or a PDF file (readable by its owner
// only, since it holds the key). False with the error recorded for MostrarErrores; a PDF file
// that could not be finished is removed.
bool ImprimirHojaRecuperacion(const DatosHoja& datos, const DestinoImpresion& destino);
