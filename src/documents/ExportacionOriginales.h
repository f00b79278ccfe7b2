#pragma once
// What printing and export make of pages that come from originals
// (volumes/OriginalesDocumento.h): the original itself, byte for byte; a picture of the page
// drawn at the resolution the use needs; or, for a document whose pages all come from PDF files,
// one PDF with those pages taken over as they are.
//
// Pages are files here, as printing and export have them: each file holds a page's stored bytes
// (a picture, or the reference to an original). Nothing here opens a window.

#include <QString>
#include <QStringList>

#include "volumes/OriginalesDocumento.h"

// The resolution pages of PDF originals are drawn at for printing and for a PDF of pictures.
constexpr double PppPaginasDibujadas = 300;

// Whether the file holds a page of an original, and which.
bool PaginaDeOriginal(const QString& fichero, ReferenciaOriginal* referencia = nullptr);

// Writes the original of the page, byte for byte, to `destino`, whole or not at all. False with
// the current run-time error set.
bool EscribirOriginal(const ReferenciaOriginal& referencia, const QString& destino);

// The extension an original is offered under: "pdf", "tif", "png" or "jpg".
QString ExtensionOriginal(const DatosOriginal& original);

// Replaces the file of a page of an original with a picture of that page drawn at
// PppPaginasDibujadas (a JPEG stating that resolution); a picture's file is left as it is.
// False with the current run-time error set when the page cannot be drawn.
bool DibujarPaginaEnFichero(const QString& fichero);

// The pages as pictures: each page of an original drawn into a new file of `carpeta`, the
// others as they are. Empty with the current run-time error set (naming the page) on failure.
QStringList PaginasDibujadas(const QStringList& ficheros, const QString& carpeta);

// Whether every page comes from a PDF original.
bool TodasDePdf(const QStringList& ficheros);
// Writes the PDF of the pages, each taken over from its PDF original as it is, to `destino`,
// whole or not at all. False with the current run-time error set.
bool UnirPaginasPdf(const QStringList& ficheros, const QString& destino);
