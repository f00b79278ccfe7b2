#pragma once
// Paths as the program writes them.

#include <QString>

// A folder path with the platform's separator at its end; "" stays "".
QString PonerBarra(const QString& Texto);
