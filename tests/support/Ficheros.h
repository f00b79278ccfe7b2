#pragma once
// Small file helpers the storage tests share.

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QMap>
#include <QString>

#include "platform/db/Conexion.h"
#include "support/ValoresPrueba.h"

// Bytes that do not compress and differ by seed: an image stand-in of any size.
inline QByteArray Bytes(qsizetype tamano, quint32 semilla) {
  QByteArray b(tamano, '\0');
  QRandomGenerator g(semilla);
  g.fillRange(reinterpret_cast<quint32*>(b.data()), tamano / 4);
  for (qsizetype i = tamano / 4 * 4; i < tamano; ++i) b[i] = char(g.bounded(256));
  return b;
}

// The whole file; empty when it cannot be read.
inline QByteArray Leer(const QString& ruta) {
  QFile f(ruta);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool Escribir(const QString& ruta, const QByteArray& bytes) {
  QFile f(ruta);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The rows of an image database as code -> image (opened where a server seals it).
inline QMap<qint64, QByteArray> Filas(const QString& ruta) {
  QMap<qint64, QByteArray> filas;
  bd::Conexion v;
  if (v.Abrir(ruta) != bd::Apertura::Abierta) return filas;
  bd::Consulta c =
      v.Seleccionar(QStringLiteral("select iddocumento, idimagen, datos from imgpedidos"));
  for (; c.Valida() && !c.Fin(); c.Siguiente())
    filas.insert(c.Valor(0).toLongLong(),
                 ImagenAbierta(v, c.Valor(0).toLongLong(), c.Valor(1).toLongLong(),
                               c.Valor(2).toByteArray()));
  return filas;
}
