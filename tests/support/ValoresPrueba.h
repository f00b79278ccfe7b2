#pragma once
// What a test writes into a volume's rows or reads out of them with its own statements, in the
// form the program keeps there: on a server archive with a key of its own, sealed to the row's
// document and page (data/ValoresSellados.h); on files, as it is.

#include <QByteArray>

#include "data/ValoresSellados.h"
#include "platform/db/Conexion.h"

// The bytes a row of the volume `v` stores for this image of the document's page.
inline QByteArray ImagenGuardada(bd::Conexion& v, qint64 documento, qint64 pagina,
                                 const QByteArray& imagen) {
  QByteArray guardado;
  SellarValor(v, ModoValoresArchivo(v), ClaseValor::Imagen, documento, pagina, imagen, guardado);
  return guardado;
}

// The image a stored value of the volume `v` is, for the document's page; empty when it does
// not open there.
inline QByteArray ImagenAbierta(bd::Conexion& v, qint64 documento, qint64 pagina,
                                const QByteArray& guardado) {
  QByteArray imagen;
  if (!AbrirValor(v, ModoValoresArchivo(v), ClaseValor::Imagen, documento, pagina, guardado,
                  imagen))
    v.LimpiarErrores();
  return imagen;
}
