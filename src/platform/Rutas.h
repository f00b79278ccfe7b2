#pragma once
// Paths as the program writes them.

#include <QString>

// A folder path with the platform's separator at its end; "" stays "".
QString PonerBarra(const QString& Texto);

// A name that stays inside its folder: no separator, not "." or "..", not empty. The names the
// program gives its volumes and transfer files never carry a folder; a stored name that does
// must not lead anywhere else.
bool EsNombreFichero(const QString& nombre);
