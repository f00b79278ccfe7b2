#pragma once
// Folders and drives of the system: the folder browser and the list of mounted file systems.

#include <QString>
#include <QStringList>

class QWidget;

// The system's folder browser over the window, with the title as its instruction. The chosen
// folder without a trailing separator, or "" when the user cancels.
QString ElegirCarpeta(QWidget* ventana, const QString& titulo);

// Fills `unidades` (positions 1 to `cuenta`; position 0 is left empty) with the root paths of
// the mounted file systems in the system's order. Returns the position of the last optical
// drive (iso9660/udf, or a /dev/sr* device), 0 when there is none, -1 on failure.
qint16 ListarUnidades(qint16& cuenta, QStringList& unidades);
