#pragma once
// What a document's image file must be before the program takes it: a whole JPEG file.

#include <QByteArray>

enum class EstadoJpeg {
  Completo,  // a JPEG file that ends with its end-of-image marker
  NoEsJpeg,  // does not start as a JPEG file (another picture format, or no picture)
  Truncado,  // a JPEG file that stops before its end: a copy cut short, a download broken off
  Danado,    // the JPEG's segments do not hold together
};

// Walks the file's segments from the start-of-image marker to the end-of-image marker. Data
// after the end marker is allowed (some cameras append their own); markers inside embedded
// thumbnails are skipped with the segments that carry them.
EstadoJpeg ComprobarJpeg(const QByteArray& datos);
