#pragma once
// The utilities that start-up and the main window's menu run with the user: placing the main
// database and starting a new series of image volumes. They ask, choose the folder and pass it
// down to the storage that does the work, and show what it reports.

#include <QtGlobal>

// Lets the user choose the main database's folder and creates the database there when none
// exists. True when a main database exists afterwards where "DirBDD" says.
bool LocalizarBDD();

// Empties the documents, lets the user choose the image folder, creates volume 0 there and
// restarts the numbering of documents. The argument (0 from the menu, -1 at start-up) does
// not change what it does.
// Tells which archive the program is on: its files, or its server with the server's version
// and whether the connection is ciphered.
void MostrarArchivoEnUso();
// The same, as the text the box shows; with the warning of AvisoTlsServidor when there is one.
QString TextoArchivoEnUso();
// The warning for a server's URI that asks for less than sslmode=verify-full over a network
// (platform/db/UriServidor.h), in the user's language; empty when there is nothing to warn of.
QString AvisoTlsServidor(const QString& uri);

void IniciarVolumenes(qint32 operacion);
