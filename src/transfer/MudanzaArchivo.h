#pragma once
// The move of a whole archive between the engines: from its files to an empty database on a
// server, or from the server back to files in an empty folder.
//
// The source is only read. Before anything is written every source database is opened and its
// integrity checked, and every volume a document names must be there: a damaged or missing
// volume refuses the move at once. Then the main database's rows are copied in one transaction
// and each volume's rows in one of their own, and the copy is checked as a reader would find
// it: the same rows in every table, every image byte for byte (SHA-256 of what was read from the
// source against what is read back from the copy), every document's volume holding its image.
// A failure or a stop at any point removes what the move wrote, leaving the destination as
// empty as it was found.
//
// Storage work: it reports, never shows. What went wrong is in the answer's text.

#include <QString>
#include <QStringList>
#include <functional>

// An archive as the move sees it: where its main database is and how its volumes are named.
struct UbicacionArchivo {
  // Empty: files in Carpeta (the main database) and CarpetaVolumenes (the volumes). Otherwise
  // a server's connection URI, which holds both.
  QString Servidor;
  QString Carpeta;
  QString CarpetaVolumenes;

  QString RutaPrincipal() const;
  QString RutaVolumen(int numero) const;
  QString Describir() const;
};

enum class FaseMudanza { Comprobando, Principal, Volumenes, Verificando, Deshaciendo };

struct ResultadoMudanza {
  bool Hecha = false;
  bool Parada = false;   // stopped by the caller; the destination was emptied again
  QString Informe;       // why it failed, in the user's language
  int Documentos = 0;
  int Volumenes = 0;
  qint64 Bytes = 0;      // bytes of images copied
};

// Called now and then with the phase, the share done (0-100, or -1 when not known) and what is
// being done; false stops the move. Runs on the caller's thread.
using AvisoMudanza = std::function<bool(FaseMudanza fase, int porcentaje, const QString& detalle)>;

// Moves the archive at `origen` to `destino`. One of them must be on a server and the other in
// files. The process's server setting is used for the server side while the move runs and is
// given back as it was.
ResultadoMudanza MoverArchivo(const UbicacionArchivo& origen, const UbicacionArchivo& destino,
                              const AvisoMudanza& avisar = {});

// The archive the program is on now, as its settings say.
UbicacionArchivo ArchivoActual();
