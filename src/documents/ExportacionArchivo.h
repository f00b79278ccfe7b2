#pragma once
// The export of the archive to a folder: the office's way out of the program.
//
// Each selected document becomes a file named by its code and description (NombreExportacion),
// and the folder gets one index.csv and one index.json listing every document with every field
// of its record, where its image was, what became of it and each file written with its SHA-256.
// A document on a transfer medium that is not at hand, or whose volume cannot be read, is
// listed as absent; one without an image is listed without files.
//
// What a document's pages become is decided in one place (FicherosDocumento): the files it was
// imported from, byte for byte, when every page comes from one (documents/ExportacionOriginales.h);
// otherwise a PDF of all its pages (those of imported files drawn) with their recognised text
// laid unseen over them, so that the file can be searched.
//
// The archive is only read. Every file is written whole or not at all (a full disk leaves no
// half file); the export stops at the first file it cannot write and says which. At the end the
// folder is read back: every file listed must be there with the size and SHA-256 the index
// gives, and the index must list every document selected.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// Which documents go out; a bound left at its default does not limit.
struct FiltroExportacion {
  qint64 CodigoDesde = -1, CodigoHasta = -1;
  qint64 Categoria = -1;
  QDate FechaDesde, FechaHasta;  // the document's date (FechaDocumento), both inclusive
};

// Reads "A-B", "A-", "-B" or "A" as a range of codes; false for anything else.
bool LeerRangoCodigos(const QString& texto, qint64& desde, qint64& hasta);

// A file name made of the document's code and description that every common file system takes:
// no path separators or control characters, the characters Windows refuses replaced by "_", no
// blank or dot at the end, at most LongitudNombreExportacion characters before the extension.
// `usados` holds the names already given in the folder (letter case aside, as FAT and NTFS
// compare them); a name taken gets " (2)", " (3)"... before its extension, and is added.
constexpr int LongitudNombreExportacion = 120;
QString NombreExportacion(qint64 codigo, const QString& descripcion, const QString& extension,
                          QStringList& usados);

// What became of a document.
enum class EstadoDocumentoExportado {
  Exportado,
  SinImagen,  // its record has no image
  Ausente,    // its image is on a medium not at hand, or its volume cannot be read now
};

struct FicheroExportado {
  QString Nombre;      // in the export folder
  QByteArray Sha256;   // hexadecimal, small letters
  qint64 Tamano = 0;   // bytes
  int Paginas = 0;     // the document's pages it holds
};

struct DocumentoExportado {
  qint64 IdDocumento = 0;
  QString Descripcion;
  qint64 IdCategoria = 0;
  QString Categoria;  // the category's name, "" when it no longer exists
  QDate FechaDocumento;
  QString Fecha;      // the date of the last save, as stored
  qint64 Usuario = 0;
  QString BaseDocumento;
  EstadoDocumentoExportado Estado = EstadoDocumentoExportado::Exportado;
  int Paginas = 0;
  QList<FicheroExportado> Ficheros;
};

enum class EstadoExportacion {
  Completa,     // every document selected is in the index, and the folder checks out
  Parada,       // the user stopped it
  SinEspacio,   // a file could not be written (a full disk, a medium taken out): see Fallo
  Error,        // the folder could not be used, the archive could not be read, or the check
                // at the end found a file missing or different: see Detalle
};

// Why an export ended with Error or before its first document.
enum class MotivoExportacion {
  Ninguno,
  CarpetaNoVacia,   // the folder holds files already: nothing was written
  CarpetaNoCreada,  // the folder could not be made
  Lectura,          // the archive's documents could not be read
  Comprobacion,     // the folder read back does not match the index
};

struct ResultadoExportacion {
  EstadoExportacion Estado = EstadoExportacion::Error;
  MotivoExportacion Motivo = MotivoExportacion::Ninguno;
  QList<DocumentoExportado> Documentos;  // those handled, in code order
  int Seleccionados = 0;                 // documents that meet the filter
  int Exportados = 0, SinImagen = 0, Ausentes = 0, Ficheros = 0;
  qint64 Fallido = 0;     // the document being written when it stopped
  QString FicheroFallido; // the file that could not be written (full path)
  QString Detalle;        // the system's or the engine's words, for the user
};

// Called before each document (from 0) with its code; false stops the export after the files
// already written (the index is still written for them).
using AvisoExportacion = std::function<bool(int hechos, int total, qint64 IdDocumento)>;

// Exports the documents that meet the filter into `carpeta`, which is created when missing and
// must otherwise be empty. Reads the archive on the shared connection.
ResultadoExportacion ExportarArchivo(const QString& carpeta, const FiltroExportacion& filtro,
                                     const AvisoExportacion& aviso = {});

// The pages of a document as the files the export writes for it, into `carpeta`: its original
// files when every page comes from one, else one PDF of its pages with their text. `ruta` is the database that holds its pages. False with `Detalle` set
// when a page cannot be read (the document then counts as absent) and with `sinEspacio` when the
// file cannot be written.
bool FicherosDocumento(const DocumentoExportado& documento, const QString& ruta,
                       const QString& carpeta, QStringList& usados,
                       QList<FicheroExportado>& ficheros, bool& sinEspacio, QString& detalle);
